/*
 * Builds the part of the pane that shows a request's changed files: a row for each file, a preview
 * of the active one and a note. diffAreaViews() runs for each build and keeps the preview widget
 * while its change stays equal. Since a Qt widget is deleted with its parent, detachDiffView()
 * moves the preview to the pane so that it can outlive its old container. Height follows the mode:
 * compactHeight() goes by the text, fitExpandedDiff() by the room in the body.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "GlimCore/Paths/RelativeDisplayPath.hpp"
#include "GlimCore/Queue/QueueItemFiles.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"
#include "Tinyquarter/ApprovalFileViews/ApprovalFileRowView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/DecisionCardView.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QPointer>
#include <QScrollArea>

namespace glim::app {
namespace {

constexpr int previewLineHeight = 16;
constexpr int previewChrome = 44;
constexpr int compactFloor = 88;
constexpr int compactCeiling = 200;
constexpr int expandedMargin = 50;

// Needs a change with a preview. Three line feeds count as 4 lines and give 16 * 4 + 44 = 108. One
// line gives 60 and is raised to 88; 20 lines give 364 and are cut to 200.
int compactHeight(const ApprovalFileChange& change) {
    const auto lines = std::count(change.preview->begin(), change.preview->end(), '\n') + 1;
    return static_cast<int>(std::clamp<long>(previewLineHeight * lines + previewChrome, compactFloor, compactCeiling));
}

// Red marks a file whose finding takes one-tap approval away; where a read goes is told above.
bool isFlagged(const QueueItem& item, const ApprovalFileChange& change) {
    // A finding alone does not mark its file: unless the whole request is rated destructive, no
    // row is flagged.
    if (!item.files.fileRiskFindings || item.risk != OperationRisk::destructive) return false;
    return std::any_of(item.files.fileRiskFindings->begin(), item.files.fileRiskFindings->end(),
                       [&](const RiskClassifier::Finding& finding) { return finding.filePath == change.path; });
}

}  // namespace

std::vector<QWidget*> SessionPaneView::diffAreaViews(const QueueItem& item) {
    const std::vector<ApprovalFileChange> changes = item.fileChanges();
    if (changes.empty()) return {};
    const auto count = static_cast<int>(changes.size());
    // Wraps in both directions, so selectFile() may be given an index past either end. With 3
    // files, 3 becomes 0 and -1 becomes 2; the added count is needed because % keeps the sign in
    // C++. It also brings an index left from a longer list into range.
    activeFileIndex_ = ((activeFileIndex_ % count) + count) % count;
    const bool selectable =
        count >= 2 && std::any_of(changes.begin(), changes.end(), [](const auto& change) { return change.preview; });

    std::optional<sys::Url> workingDirectory;
    std::optional<sys::Url> root;
    // The card's directories win. Without a card the request supplies at most a working directory,
    // and the root stays empty.
    if (card_) {
        workingDirectory = card_->workingDirectory;
        root = card_->repositoryRoot;
    } else if (item.request.whereToGo()) {
        workingDirectory = item.request.whereToGo()->workingDirectory;
    }

    std::vector<QWidget*> views;
    QPointer<SessionPaneView> self(this);
    for (int index = 0; index < count; ++index) {
        // The expanded diff keeps only the active file's row, leaving the height to the preview.
        if (isDiffExpanded_ && index != activeFileIndex_) continue;
        const ApprovalFileChange& change = changes[static_cast<std::size_t>(index)];
        // Escaped, line feeds included, so that a file name cannot break its row into several
        // lines.
        const std::string name = escapeControlCharacters(relativeDisplayPath(change.path, workingDirectory, root),
                                                         TabsAndLineFeeds::escape);
        auto* row = new ApprovalFileRowView(name, change, selectable && index == activeFileIndex_,
                                            isFlagged(item, change));
        if (selectable) {
            row->setOnSelect([self, index] {
                if (self) self->selectFile(index);
            });
        }
        views.push_back(row);
    }

    const ApprovalFileChange& active = changes[static_cast<std::size_t>(activeFileIndex_)];
    if (active.preview) {
        // An equal change keeps the existing widget over rebuilds; a different one needs a new
        // view, as the change is given at construction.
        if (!diffView_ || diffView_->change() != active) {
            delete diffView_;
            diffView_ = new ApprovalDiffView(active);
            diffView_->setObjectName(QStringLiteral("paneDiff"));
        }
        diffView_->updateFooter(isDiffExpanded_);
        if (!isDiffExpanded_) diffView_->setFixedHeight(compactHeight(active));
        views.push_back(diffView_);
    } else {
        delete diffView_;
    }

    // The note is left out when a preview and both counts already tell the change, unless the
    // findings hide the file's values.
    const bool countsSayIt = active.preview && active.additions && active.deletions &&
                             !hidesFileValues(item.files.fileRiskFindings);
    if (active.note && !countsSayIt) {
        TextLabel* note = noteLabel(*active.note);
        TextLabel::Style style = note->style();
        style.points = 10.5;
        style.lines.lineCap = 0;
        note->setStyle(style);
        note->setObjectName(QStringLiteral("paneDiffNote"));
        views.push_back(note);
        diffNote_ = note;
    } else {
        diffNote_ = nullptr;
    }
    // Comes after diffNote_ is settled, because the note's height is taken from the preview's.
    fitExpandedDiff();
    return views;
}

ApprovalDiffView* SessionPaneView::diffView() const { return diffView_; }

void SessionPaneView::detachDiffView() {
    if (!diffView_ || diffView_->parentWidget() == this) return;
    // Reparenting hides it without marking it hidden, so the layout it joins next shows it.
    diffView_->setParent(this);
}

void SessionPaneView::fitExpandedDiff() {
    if (!diffView_ || !isDiffExpanded_) return;
    // The note under the preview stays in sight: it says what the preview cannot show. It is as
    // wide as the preview.
    const int note = diffNote_ ? diffNote_->heightForWidth(diffView_->width()) + decisionCardSpacing : 0;
    // A body 400 high without a note leaves 350 for the preview; a body under 50 gives 0, not a
    // negative height.
    diffView_->setFixedHeight(std::max(0, bodyScroll_->height() - expandedMargin - note));
}

}  // namespace glim::app
