/*
 * Lays out one Watch letter and keeps what its buttons need afterwards. The constructor does
 * nearly all the work in one pass: it collects the meta line, builds the paper finding by finding,
 * and gathers the plain-text notes alongside, so the screen and the copied text come from the same
 * strings. Findings whose file may be shown get a source view, recorded by number in `sources_`,
 * which `showSource` and the show button look up later. The mode decides whether the paper scrolls
 * and how sources are opened. `handoffLetterViews` wraps the same view for hand-off cards.
 */
#include "Tinyquarter/Watch/WatchLetterView.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Watch/WatchFindingSource.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PixelSymbol.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <filesystem>

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// Gives the folder's own name for the meta line, so "/work/project" yields "project". A missing
// URL, one that is not a file URL, and a path with no final name, such as "/", all give none.
std::optional<std::string> lastComponent(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const std::optional<std::string> path = sys::pathFromFileURL(*url);
    if (!path) return std::nullopt;
    const std::string name = std::filesystem::path(*path).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

bool isDirectory(const std::optional<std::string>& url) {
    if (!url) return false;
    const std::optional<std::string> path = sys::pathFromFileURL(*url);
    std::error_code error;
    // The overload with an error code reports failure as false instead of throwing, so an
    // unreadable or vanished folder simply counts as no directory.
    return path && std::filesystem::is_directory(*path, error);
}

std::string locationLine(const WatchLetter::Location& location) {
    std::string line = escapeControlCharacters(location.path, TabsAndLineFeeds::escape);
    for (const std::int64_t number : location.lines) line += " · L" + std::to_string(number);
    return line;
}

QWidget* numberBadge(int number) {
    auto* text = makeWrappingLabel(std::to_string(number), 10, QFont::DemiBold, watchColours::white(), 0,
                                   true, Qt::AlignHCenter);
    QWidget* box = makeTintedBox(text, watchColours::indigo(), 1, nullptr, 1, 3);
    // The fixed width keeps the text of the findings aligned; with an inset of 3 on each side, 13
    // are left for the digits.
    box->setFixedWidth(19);
    return box;
}

}  // namespace

// `handoff` is none for a letter shown without a hand-off record. `canMarkRead` alone decides
// whether an unread letter gets its button, not whether `markRead` is set, because `onMarkRead`
// may be assigned after construction.
WatchLetterView::WatchLetterView(const WatchLetter& letter, const std::optional<AwayHandoff>& handoff,
                                 Mode mode, bool canMarkRead, std::function<void(const std::string&)> onCopy,
                                 std::function<void()> markRead, QWidget* parent)
    : QWidget(parent), onMarkRead(std::move(markRead)), mode_(mode) {
    setObjectName(QStringLiteral("watch-letter"));
    const bool reader = mode == Mode::reader;
    const std::string heading = "A letter from " + letter.watcher.displayName;
    // The folder named in the meta line is the hand-off's repository when there is a record, while
    // sources are looked up in the letter's own working directory first. The two can differ, and
    // finding paths are resolved against the second.
    const std::optional<std::string> folder =
        handoff ? std::optional(handoff->repository) : letter.workingDirectory;
    const std::optional<std::string> sourceDirectory =
        letter.workingDirectory ? letter.workingDirectory : folder;

    // The title comes from the hand-off, then from the letter, and last from the session's native
    // identifier, so the meta line has a first part even for an untitled session.
    std::vector<std::string> meta{handoff && handoff->title ? *handoff->title
                                  : letter.sessionTitle     ? *letter.sessionTitle
                                                            : letter.session.native};
    meta.push_back(handoff                    ? handoff->harness.displayName
                   : letter.sourceHarnessName ? *letter.sourceHarnessName
                                              : letter.session.harness.rawValue);
    if (const auto name = lastComponent(folder)) meta.push_back(*name);
    if (const std::string date = watchDateText(letter.completedAt); !date.empty()) meta.push_back(date);
    for (const std::string& part : meta) meta_ += (meta_.empty() ? "" : " · ") + part;
    // Read state is kept on the hand-off record, so a letter without one counts as unread.
    const bool unread = !handoff || !handoff->watchLetterReadAt;
    std::vector<std::string> notes{heading};

    auto* envelope = new PixelSymbolView("envelope.fill", palette::accent());
    envelope->setFixedSize(21, 21);
    QWidget* titles =
        makeFullWidthColumn({makeWrappingLabel(heading, 14, QFont::DemiBold, palette::label()),
                             makeWrappingLabel(meta_, 11, QFont::Normal, palette::secondaryLabel())},
                            3);
    titles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* state = new TextLabel(unread ? "UNREAD" : "READ",
                                {.points = 10, .weight = QFont::DemiBold, .colour = &palette::accent()});
    state->setObjectName(QStringLiteral("watch-letter-state"));
    state->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QWidget* header = makeRowStack({envelope, titles, state});

    std::vector<QWidget*> paper;
    // A start later than the completion would give a negative duration, so the sentence is left
    // out then, as it is when no start was recorded. Equal times still pass.
    if (letter.watchedSince &&
        letter.watchedSince->secondsSinceReferenceDate <= letter.completedAt.secondsSinceReferenceDate) {
        paper.push_back(makeWrappingLabel("I watched this session for " +
                                              briefDuration(letter.completedAt.secondsSinceReferenceDate -
                                                            letter.watchedSince->secondsSinceReferenceDate) +
                                              ".",
                                          12, QFont::Normal, watchColours::letterInk()));
    }
    if (letter.findings.empty())
        paper.push_back(makeWrappingLabel("The watcher left no findings in this letter.", 12, QFont::Normal,
                                          watchColours::letterInk()));
    // Checked once, before the loop, since all findings share the one folder. It also guards the
    // later `*sourceDirectory`: an absent directory gives false here.
    const bool hasSources = isDirectory(sourceDirectory);
    for (std::size_t index = 0; index < letter.findings.size(); ++index) {
        const WatchLetter::Finding& finding = letter.findings[index];
        // Finding numbers start at 1 and are used for the badge, the notes and the keys of
        // `sources_`, so `showSource(1)` means `findings[0]`.
        const int number = static_cast<int>(index) + 1;
        std::string title = finding.title;
        if (finding.teammate)
            title +=
                " · " + escapeControlCharacters(*finding.teammate, TabsAndLineFeeds::escape) + ", subagent";
        std::vector<QWidget*> parts{
            makeWrappingLabel(title, 12, QFont::DemiBold, watchColours::letterInk()),
            makeWrappingLabel(finding.why, 12, QFont::Normal, watchColours::letterInk())};
        // The notes repeat each finding as numbered title, reason and location, in the order shown
        // on paper. The watch duration and the sentence for a letter without findings appear only
        // on screen.
        notes.push_back(std::to_string(number) + ". " + title);
        notes.push_back(finding.why);
        if (finding.location) {
            const std::string line = locationLine(*finding.location);
            parts.push_back(
                makeWrappingLabel(line, 10.5, QFont::Normal, watchColours::letterFadedInk(), 0, true));
            notes.push_back(line);
            // A relative path reported by a subagent gets no preview, only its location line; an
            // absolute path from one does, since it does not depend on the folder it is resolved
            // in.
            if (hasSources && (!finding.teammate || finding.location->path.starts_with("/"))) {
                // Outside reader mode the source has its own toggle button. In reader mode it has
                // none and starts hidden, so it is opened through `showSource`.
                auto* source =
                    new WatchFindingSource(number, finding.location->path, finding.location->lines,
                                           *sourceDirectory, !reader, watchColours::letterFadedInk());
                sources_.emplace(number, source);
                parts.push_back(source);
            }
        }
        QWidget* column = makeFullWidthColumn(parts, 3);
        column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(numberBadge(number), 0, Qt::AlignTop);
        rowLayout->addWidget(column, 1);
        paper.push_back(row);
    }
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    // The red, green and blue values are those of `letterInk`, 0x28231D, with an alpha of 60 out
    // of 255, roughly a quarter opaque.
    separator->setStyleSheet(QStringLiteral("color: rgba(40, 35, 29, 60);"));
    paper.push_back(separator);
    // The evidence limits come first and the caveat last, so the caveat is present even when the
    // letter states no limits. On paper the parts are joined into one paragraph; in the notes each
    // has its own line.
    std::vector<std::string> footnote = letter.evidenceLimits.value_or(std::vector<std::string>{});
    footnote.emplace_back(WatchLetter::caveat);
    std::string footnoteText;
    for (const std::string& part : footnote) footnoteText += (footnoteText.empty() ? "" : " ") + part;
    paper.push_back(makeWrappingLabel(footnoteText, 11, QFont::Normal, watchColours::letterFadedInk()));
    paper.push_back(makeWrappingLabel("— " + letter.watcher.displayName, 12, QFont::DemiBold,
                                      watchColours::letterInk(), 0, false, Qt::AlignRight));
    QWidget* sheet = makeTintedBox(makeFullWidthColumn(paper, 10), watchColours::letterPaper(), 1,
                                   &watchColours::indigo(), 1, 14);
    // Paper is light whatever the dialog around it.
    desktop::forceLightAppearance(*sheet);
    QWidget* written = makeWrappingLabel(
        "Written by " + letter.model.value_or(letter.watcher.displayName) + " · 1 letter attempt · " +
            (handoff ? "Part of this session’s handoff" : "Kept in Watch letters until read"),
        11, QFont::Normal, palette::secondaryLabel());
    QWidget* paperColumn = makeFullWidthColumn({sheet, written}, 8);

    // The button handlers hold this guarded pointer, which turns null once the view is destroyed,
    // and test it before touching the view.
    const QPointer<WatchLetterView> self(this);
    std::vector<QWidget*> buttons;
    if (reader && !sources_.empty()) {
        // The map is ordered by number, so this is the lowest-numbered finding with a source, not
        // necessarily finding 1: if only findings 2 and 3 have one, the button reads "Show 2".
        const int first = sources_.begin()->first;
        auto* show = new PaneButton(QString::fromStdString("Show " + std::to_string(first) + "  1–3"),
                                    PaneButton::Size::regular);
        show->setObjectName(QStringLiteral("watch-letter-show"));
        show->setTone(PaneButton::Tone::watch);
        show->onPress = [self, first] {
            if (self) self->showSource(first);
        };
        buttons.push_back(show);
    }
    if (unread && canMarkRead) {
        auto* mark =
            new PaneButton(reader ? QStringLiteral("Mark read  ↩") : QStringLiteral("Mark letter read"),
                           PaneButton::Size::regular);
        mark->setObjectName(QStringLiteral("watch-letter-mark-read"));
        mark->onPress = [self] {
            // Read when the button is pressed, so a handler assigned after construction is the one
            // that runs, and an unset one does nothing.
            if (self && self->onMarkRead) self->onMarkRead();
        };
        buttons.push_back(mark);
    }
    for (const std::string& part : footnote) notes.push_back(part);
    // Joined only after the last part has been added; the copy handler reads `notes_` at the
    // moment of the press.
    for (const std::string& line : notes) notes_ += (notes_.empty() ? "" : "\n") + line;
    auto* copy = new PaneButton(reader ? QStringLiteral("Copy notes  c") : QStringLiteral("Copy notes"),
                                PaneButton::Size::regular);
    copy->setObjectName(QStringLiteral("watch-letter-copy"));
    copy->onPress = [self, onCopy] {
        if (self && onCopy) onCopy(self->notes_);
    };
    if (reader) copy->setShortcut(QKeySequence(Qt::Key_C));
    buttons.push_back(copy);
    QWidget* buttonRow = makeEqualButtonRow(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(header);
    // In reader mode the paper scrolls and takes the spare height, leaving the header and buttons
    // in place. A card shows it at full height, with no scroll area of its own.
    layout->addWidget(reader ? makeVerticalScrollView(paperColumn) : paperColumn, reader ? 1 : 0);
    layout->addWidget(buttonRow);
}

bool WatchLetterView::showSource(int number) {
    if (mode_ != Mode::reader) return false;
    const auto found = sources_.find(number);
    if (found == sources_.end()) return false;
    found->second->reveal();
    // `findChild` searches the nested children and finds the scroll area wrapped around the paper,
    // which reader mode alone creates. Revealing a source that is already open still scrolls to it
    // and returns true.
    if (auto* scroll = findChild<QScrollArea*>()) scroll->ensureWidgetVisible(found->second);
    return true;
}

HandoffLetterViewFactory handoffLetterViews() {
    return
        [](const WatchLetter& letter, const AwayHandoff& record, bool hasLetterAction,
           std::function<void(const std::string&)> copyText, std::function<void()> letterAction) -> QWidget* {
            // The presence of a card action becomes `canMarkRead`, so a card without one shows no
            // mark-read button and gets an empty handler. The view is created without a parent, so
            // whoever calls the factory must place it.
            return new WatchLetterView(letter, record, WatchLetterView::Mode::card, hasLetterAction,
                                       std::move(copyText),
                                       hasLetterAction ? std::move(letterAction) : std::function<void()>{});
        };
}

}  // namespace glim::app
