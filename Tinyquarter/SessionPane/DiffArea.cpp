/*
 * Turns a request's file changes into widgets: rows for the files, then the active file's preview
 * box and its note. toggle and select change only the expanded flag and the active index, which
 * take effect at the next call to views. That call makes new rows and a new note but reuses the
 * box if its change is equal, so detach must move the box to the keeper before the old bands are
 * emptied. fitExpanded sizes an open box, and has to run again when the body's height changes.
 */
#include "Tinyquarter/SessionPane/DiffArea.hpp"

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

namespace glim::app {
namespace {

constexpr int previewLineHeight = 16;
constexpr int previewChrome = 44;
constexpr int compactFloor = 88;
constexpr int compactCeiling = 200;
constexpr int expandedMargin = 50;

// The preview must be present. One line gives 16 + 44 = 60, raised to 88; five give 124; twenty
// give 364, cut to 200. A closing line feed counts as one more line.
int compactHeight(const ApprovalFileChange& change) {
    const auto lines = std::count(change.preview->begin(), change.preview->end(), '\n') + 1;
    return static_cast<int>(
        std::clamp<long>(previewLineHeight * lines + previewChrome, compactFloor, compactCeiling));
}

// Red marks a file whose finding takes one-tap approval away; where a read goes is told above.
bool isFlagged(const QueueItem& item, const ApprovalFileChange& change) {
    if (!item.files.fileRiskFindings || item.risk != OperationRisk::destructive) return false;
    return std::any_of(
        item.files.fileRiskFindings->begin(), item.files.fileRiskFindings->end(),
        [&](const RiskClassifier::Finding& finding) { return finding.filePath == change.path; });
}

bool hasPreview(const ApprovalFileChange& file) {
    return file.preview.has_value();
}

// The second remainder brings negative indexes into range: -1 of 3 gives -1, then 2. The count
// must not be zero.
int wrapped(int index, int count) {
    return ((index % count) + count) % count;
}

}  // namespace

DiffArea::DiffArea(QWidget& keeper, const QWidget& body) : keeper_(keeper), body_(body) {}

ApprovalDiffView* DiffArea::view() const {
    return view_;
}

void DiffArea::reset() {
    isExpanded_ = false;
    activeFileIndex_ = 0;
}

bool DiffArea::toggle(const std::vector<ApprovalFileChange>& files) {
    // Also rules out an empty list, so the wrap below has a count above zero and the search for a
    // preview finds one.
    if (std::none_of(files.begin(), files.end(), hasPreview)) return false;
    if (!isExpanded_) {
        // Only opening moves the active index, and only off a file without a preview; compacting
        // leaves it alone.
        const int active = wrapped(activeFileIndex_, static_cast<int>(files.size()));
        if (!hasPreview(files[static_cast<std::size_t>(active)]))
            activeFileIndex_ =
                static_cast<int>(std::find_if(files.begin(), files.end(), hasPreview) - files.begin());
    }
    isExpanded_ = !isExpanded_;
    return true;
}

bool DiffArea::select(int index, const std::vector<ApprovalFileChange>& files) {
    if (files.empty()) return false;
    activeFileIndex_ = wrapped(index, static_cast<int>(files.size()));
    return true;
}

std::vector<QWidget*> DiffArea::views(const QueueItem& item, const std::optional<SessionCard>& card) {
    const std::vector<ApprovalFileChange> changes = item.fileChanges();
    if (changes.empty()) return {};
    const auto count = static_cast<int>(changes.size());
    // The list may have shrunk since the last call: index 4 of 3 files becomes 1.
    activeFileIndex_ = wrapped(activeFileIndex_, count);
    const bool selectable = count >= 2 && std::any_of(changes.begin(), changes.end(),
                                                      [](const auto& change) { return change.preview; });

    std::optional<sys::Url> workingDirectory;
    std::optional<sys::Url> root;
    if (card) {
        workingDirectory = card->workingDirectory;
        root = card->repositoryRoot;
    } else if (item.request.whereToGo()) {
        workingDirectory = item.request.whereToGo()->workingDirectory;
    }

    std::vector<QWidget*> views;
    QPointer<DiffArea> self(this);
    for (int index = 0; index < count; ++index) {
        // An expanded area keeps only the active file's row, leaving the height to the box.
        if (isExpanded_ && index != activeFileIndex_) continue;
        const ApprovalFileChange& change = changes[static_cast<std::size_t>(index)];
        // Tabs and line feeds are escaped too, so a path holding a line break cannot split its
        // row.
        const std::string name = escapeControlCharacters(
            relativeDisplayPath(change.path, workingDirectory, root), TabsAndLineFeeds::escape);
        auto* row = new ApprovalFileRowView(name, change, selectable && index == activeFileIndex_,
                                            isFlagged(item, change));
        if (selectable) {
            row->setOnSelect([self, index] {
                if (self && self->onSelectFile) self->onSelectFile(index);
            });
        }
        views.push_back(row);
    }

    const ApprovalFileChange& active = changes[static_cast<std::size_t>(activeFileIndex_)];
    if (active.preview) {
        // Deleting the box empties the guarded pointer, so view_ does not dangle here or in the
        // branch without a preview.
        if (!view_ || view_->change() != active) {
            delete view_;
            view_ = new ApprovalDiffView(active);
            view_->setObjectName(QStringLiteral("paneDiff"));
        }
        view_->updateFooter(isExpanded_);
        if (!isExpanded_) view_->setFixedHeight(compactHeight(active));
        views.push_back(view_);
    } else {
        delete view_;
    }

    // With a preview and both counts on show the note is left out, unless the findings hide file
    // values.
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
        note_ = note;
    } else {
        note_ = nullptr;
    }
    // Runs last because it needs the new box and note_ to be settled; an expanded box gets its
    // height only here.
    fitExpanded();
    return views;
}

// A box already with the keeper is left alone, so repeated calls do no harm.
void DiffArea::detach() {
    if (!view_ || view_->parentWidget() == &keeper_) return;
    // Reparenting hides it without marking it hidden, so the layout it joins next shows it.
    view_->setParent(&keeper_);
}

void DiffArea::fitExpanded() {
    if (!view_ || !isExpanded_) return;
    // The note under the preview stays in sight: it says what the preview cannot show. It is as
    // wide as the preview.
    const int note = note_ ? note_->heightForWidth(view_->width()) + decisionCardSpacing : 0;
    // A body 400 high gives 350 without a note, and 400 - 50 - 27 = 323 with one 20 high. A body
    // under 50 gives 0 rather than a negative height.
    view_->setFixedHeight(std::max(0, body_.height() - expandedMargin - note));
}

}  // namespace glim::app
