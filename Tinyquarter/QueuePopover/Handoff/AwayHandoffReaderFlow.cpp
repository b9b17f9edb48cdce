/*
 * Runs the hand-off reader for the queue surface: builds its widgets, feeds it snapshots, sizes
 * it, and turns keys and clicks into calls on the reader, the rail and the closures in Setup. A
 * snapshot enters through apply, which may open the reader; render then lets the reader work out
 * its records and fills the HUD's entry or the list from the result; fitToContent measures what
 * was rendered. makeReader has to run before these, since they use reader_ unchecked.
 * queueHasFocus_ settles, through isReading, whose the keys are, and in routeKey an open clearing
 * request comes before the other keys.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderFlow.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailRail.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffListView.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffOrder.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PlainScrollArea.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <vector>

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr int readerScrollStep = 48;
// Floor for the scrolling card on a small screen: a contentCap of 120 leaves 120 - 90 = 30, which
// fitToContent raises to 60.
constexpr int readerMinimumHeight = 60;
// The reader's header row, the mode switch and the margins around the scrolling card.
constexpr int readerFixedHeight = 90;

// Whether the period closed last is one the owner has already read, perhaps before a restart.
bool latestPeriodRead(const AwayHandoffSnapshot& handoffs, const UUID& latest) {
    // Without a read mark no period counts as read. With a mark at 10:00, a period closed at 10:00
    // is read and one closed at 10:01 is not.
    return handoffs.readThrough &&
           std::any_of(handoffs.records.begin(), handoffs.records.end(), [&](const AwayHandoff& record) {
               return record.episodeID == latest && record.episodeClosedAt &&
                      *record.episodeClosedAt <= *handoffs.readThrough;
           });
}

}  // namespace

// Only stores the closures. The rail is made after the reader, so setup_.rail() must not be called
// here or in makeReader.
AwayHandoffReaderFlow::AwayHandoffReaderFlow(Setup setup) : setup_(std::move(setup)) {}

// Builds the header and the scrolled reader in a widget without a parent, so the caller has to
// place it in one that owns it.
QWidget* AwayHandoffReaderFlow::makeReader() {
    // The widgets are not children of this object and may outlive it. The closures below therefore
    // hold a QPointer, which turns null with the flow, and do nothing once it has.
    const QPointer<AwayHandoffReaderFlow> guard(this);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("awayHandoffContent"));
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new TextLabel(
        "WHILE YOU WERE AWAY", {.points = 11, .weight = QFont::Bold, .colour = &palette::handoffText()}));
    header->addStretch(1);
    auto* close = new PaneButton("Close", PaneButton::Size::small);
    close->setObjectName(QStringLiteral("awayHandoffClose"));
    // Without a focus policy a click leaves keyboard focus where it was, so the surface goes on
    // receiving keys.
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Close the reader and keep the handoffs"));
    close->setAccessibleName(QStringLiteral("Close handoff reader"));
    close->onPress = [guard] {
        if (guard) guard->close();
    };
    header->addWidget(close);
    stack->addLayout(header);

    reader_ = new AwayHandoffReaderView(
        setup_.store, {.showMessage =
                           [guard](std::vector<TextLabel::Run> runs) {
                               if (!guard || runs.empty()) return;
                               std::string text;
                               for (const TextLabel::Run& run : runs) text += run.text;
                               // The surface's message takes one colour, so the joined text gets
                               // that of the first run, or the label colour if that run has none.
                               guard->setup_.showMessage(
                                   text, runs.front().colour ? *runs.front().colour : palette::label());
                           },
                       .copyToPasteboard =
                           [guard](const std::string& text) {
                               if (guard) guard->setup_.copy(text);
                           },
                       .openFolder = {},
                       .rerender =
                           [guard] {
                               if (guard) guard->setup_.rerender();
                           },
                       .sessionsOwingWork = [guard]() -> std::size_t {
                           // With the flow gone or no snapshot at hand, the count is 0.
                           const Snapshot* snapshot = guard ? guard->setup_.snapshot() : nullptr;
                           return snapshot ? snapshot->agentsWithOwedWork().size() : 0;
                       },
                       .leaveQueueFocus =
                           [guard] {
                               if (guard) guard->queueHasFocus_ = false;
                           },
                       .letterView = setup_.letterView,
                       .now = [clock = setup_.clock] { return clock->now(); }});
    scroll_ = plainScrollArea("awayHandoffScroll", reader_);
    stack->addWidget(scroll_);
    // Stays hidden until the surface calls setVisible, and fitToContent skips it for as long.
    content_->hide();
    return content_;
}

QWidget* AwayHandoffReaderFlow::makeList() {
    list_ = new AwayHandoffListView;
    list_->onShowHandoff = [guard = QPointer<AwayHandoffReaderFlow>(this)](const std::optional<UUID>& id) {
        if (guard) guard->showHandoff(id);
    };
    // Hidden until render finds an entry to show.
    list_->hide();
    return list_;
}

PaneButton* AwayHandoffReaderFlow::makeHudEntry() {
    hudEntry_ = new PaneButton("", PaneButton::Size::regular);
    hudEntry_->setObjectName(QStringLiteral("hudAwayEntry"));
    hudEntry_->setFocusPolicy(Qt::NoFocus);
    hudEntry_->setWrapping(true);
    hudEntry_->onPress = [guard = QPointer<AwayHandoffReaderFlow>(this)] {
        // With no id the reader keeps the selection it had.
        if (guard) guard->showHandoff(std::nullopt);
    };
    hudEntry_->hide();
    return hudEntry_;
}

// Compares the new snapshot with the one held so far to learn whether a period has just closed. It
// asks for no render through setup_.rerender; the caller has to see to that.
void AwayHandoffReaderFlow::apply(const AwayHandoffSnapshot& handoffs) {
    const std::optional<UUID> latest = handoffs.latestClosedEpisodeID();
    // A period is new if the old snapshot does not hold it as closed. One whose records were known
    // while it was still open thus becomes new on closing, and with no old records the latest
    // period is new too.
    const bool unseenPeriod =
        latest &&
        std::none_of(handoffs_.records.begin(), handoffs_.records.end(), [&](const AwayHandoff& record) {
            return record.episodeID == *latest && record.episodeClosedAt;
        });
    const bool popover = setup_.presentation == SurfacePresentation::popover;
    // Replaced only after the comparison above: done earlier, the latest period would be found
    // among the records and the reader would not open.
    handoffs_ = handoffs;
    reader_->applyAwayHandoffs(handoffs);
    if (unseenPeriod && latestPeriodRead(handoffs, *latest)) {
        // Read before a restart: the reader waits to be asked.
        if (popover) setup_.rail().collapseReader();
    } else if (unseenPeriod) {
        // Both surfaces drop the old selection and deferral, but only the popover opens its reader
        // unasked; the HUD waits for a press on its entry.
        reader_->newPeriodClosed();
        if (popover && hasHandoffsToShow()) showAwayHandoffs();
    }
}

void AwayHandoffReaderFlow::render(Date now) {
    const Snapshot* snapshot = setup_.snapshot();
    // Comes first, because the entry, the records and the selection read below are the outcome of
    // this call.
    reader_->render({.snapshot = snapshot,
                     .focusedApproval = setup_.focusedApproval,
                     .watchEnabled = setup_.watchEnabled,
                     .now = now});
    const AwayHandoffReaderView::Entry& entry = reader_->entry();
    // Null unless makeHudEntry was called; list_ below likewise depends on makeList.
    if (hudEntry_) {
        hudEntry_->setTitle(QString::fromStdString(entry.title));
        setup_.fitEntry(*hudEntry_);
        hudEntry_->setAccessibleName(QString::fromStdString(entry.title));
        hudEntry_->setVisible(!entry.hidden);
    }
    if (!list_) return;
    const std::vector<AwayHandoff>& records = reader_->readerRecords();
    const bool ownerAway = snapshot && snapshot->ownerStatus == OwnerStatus::away;
    // A hidden entry passes no lines, which clears the list. With nothing selected the index is
    // the record count, one past the end: 3 records give 3, which matches no row. A period held
    // back does not count as such while the owner is away.
    list_->render(entry.hidden ? std::vector<handoffs::ListLine>{}
                               : handoffs::overviewLines({
                                     .records = &records,
                                     .selectedIndex = selectedHandoffIndex().value_or(records.size()),
                                     .deferred = reader_->deferredEpisodeID().has_value() && !ownerAway,
                                     .readerCollapsed = setup_.rail().readerCollapsed(),
                                     .handoffs = &handoffs_,
                                 }),
                  now);
    list_->setVisible(!entry.hidden);
}

// Has to follow render, as it measures the widgets that render put in the reader.
void AwayHandoffReaderFlow::fitToContent(int railWidth) {
    if (content_->isHidden()) return;
    // The rows a render just added are measured only once their own layouts have run, and
    // once shown: added to a shown reader, they show only at the next turn of the event loop and
    // would count for nothing until then.
    for (QWidget* child : reader_->findChildren<QWidget*>()) {
        // Only children nobody has shown or hidden on purpose are shown here. One hidden
        // explicitly, such as the reader's clear button, keeps its state and takes no room.
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
        if (child->layout()) child->layout()->activate();
    }
    QLayout* layout = reader_->layout();
    const int width = railWidth - 24;
    // Wrapped text grows taller as the rail narrows, so the height is asked for at this width
    // where the layout supports it.
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // With a contentCap of 400 the room is 310: a record 200 high gets 200 and no bar, one 500
    // high gets 310 and may scroll.
    const int room = std::max(setup_.contentCap() - readerFixedHeight, readerMinimumHeight);
    const int needed = std::max(height, 20);
    // A record that fits whole takes no scroll bar. Left to the scroll view, a bar shown for a
    // taller record stays, and the record, rewrapped narrower beside it, no longer fits.
    scroll_->setVerticalScrollBarPolicy(needed <= room ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scroll_->setFixedHeight(std::min(room, needed));
}

void AwayHandoffReaderFlow::setVisible(bool visible) {
    content_->setVisible(visible);
}

// Leaves out the deferred flag on purpose: a period held back still counts, because opening the
// reader through showAwayHandoffs ends the deferral.
bool AwayHandoffReaderFlow::hasHandoffsToShow() const {
    const Snapshot* snapshot = setup_.snapshot();
    const bool ownerAway = snapshot && snapshot->ownerStatus == OwnerStatus::away;
    return !handoffs::visible(handoffs_, {.ownerAway = ownerAway, .focusedApproval = setup_.focusedApproval})
                .empty();
}

bool AwayHandoffReaderFlow::isReading() const {
    return setup_.rail().content() == RailContent::handoffs && !queueHasFocus_;
}

// Does nothing while the rail shows something else. Otherwise isReading turns false though the
// reader stays in view, and an asked clear is dropped so that no confirmation waits for keys it
// won't get.
void AwayHandoffReaderFlow::takeQueueFocus() {
    if (setup_.rail().content() != RailContent::handoffs) return;
    queueHasFocus_ = true;
    reader_->clearing().dropUnlessSaving();
}

// Asks for no render itself: showHandoff does so afterwards, and apply leaves it to its caller.
void AwayHandoffReaderFlow::showAwayHandoffs() {
    reader_->showAwayHandoffs();
    setup_.rail().showHandoffs();
    queueHasFocus_ = false;
}

void AwayHandoffReaderFlow::showHandoff(const std::optional<UUID>& id) {
    // Ends a deferral before the rerender below; otherwise the reader would still be given no
    // records and could not show the id.
    showAwayHandoffs();
    if (id) reader_->selectHandoff(*id);
    setup_.interacted();
    setup_.rerender();
    setup_.takeKeys();
}

void AwayHandoffReaderFlow::close() {
    reader_->clearing().dropUnlessSaving();
    // The HUD goes back to its overview, which needs none of the steps below. The popover stays
    // open with only its reader collapsed, so it has to be rendered again and take the keys back.
    if (setup_.presentation == SurfacePresentation::hud) {
        setup_.returnToOverview();
        return;
    }
    setup_.rail().collapseReader();
    setup_.rerender();
    setup_.takeKeys();
}

void AwayHandoffReaderFlow::moveHandoff(int step) {
    const std::vector<AwayHandoff>& records = reader_->readerRecords();
    const std::optional<std::size_t> current = selectedHandoffIndex();
    if (!current) return;
    // Signed, so that a step back from the first record gives -1 and not a huge index. The ends do
    // not wrap: with 3 records, a step on from index 2 gives 3 and is ignored.
    const auto index = static_cast<std::ptrdiff_t>(*current) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(records.size())) return;
    // The id is copied into the optional made for this call, so it stays valid when the rerender
    // replaces the records it came from.
    showHandoff(records[static_cast<std::size_t>(index)].id);
}

void AwayHandoffReaderFlow::modeChosen() {
    // Runs before the rerender, so that the new mode isn't drawn with a confirmation still open.
    leave();
    setup_.rerender();
    setup_.takeKeys();
}

void AwayHandoffReaderFlow::leave() {
    queueHasFocus_ = false;
    reader_->clearing().dropUnlessSaving();
}

// Looks the selection up by id, as places shift when records come and go. Empty when nothing is
// selected or the selected record is no longer listed.
std::optional<std::size_t> AwayHandoffReaderFlow::selectedHandoffIndex() const {
    const std::vector<AwayHandoff>& records = reader_->readerRecords();
    const auto found = std::find_if(records.begin(), records.end(), [&](const AwayHandoff& record) {
        return record.id == reader_->selectedHandoffID();
    });
    if (found == records.end()) return std::nullopt;
    return static_cast<std::size_t>(found - records.begin());
}

// Returns a copy, which callers can keep while a rerender replaces the reader's records.
std::optional<AwayHandoff> AwayHandoffReaderFlow::selectedHandoff() const {
    const std::optional<std::size_t> index = selectedHandoffIndex();
    if (!index) return std::nullopt;
    return reader_->readerRecords()[*index];
}

void AwayHandoffReaderFlow::markShownRead(const std::function<void(Date closedAt)>& read) {
    const std::optional<AwayHandoff> shown = selectedHandoff();
    if (!shown || !shown->episodeClosedAt) return;
    // Told on each call, even if the period was marked before; only the store's mark below depends
    // on the comparison.
    if (read) read(*shown->episodeClosedAt);
    // The mark only moves forward. After reading up to 10:00, showing a period closed at 9:00
    // changes nothing, while one closed at 11:00 moves it. An empty mark compares less than a
    // date, so the first period shown sets it.
    if (handoffs_.readThrough < shown->episodeClosedAt)
        reader_->clearing().markPeriodRead(*shown->episodeClosedAt);
}

void AwayHandoffReaderFlow::surfaceOpened() {
    reader_->surfaceOpened();
}

void AwayHandoffReaderFlow::surfaceClosed() {
    // The reader has the keys again when the surface next shows it.
    queueHasFocus_ = false;
    reader_->surfaceClosed();
}

// An open clearing request is answered first; without one, keys scroll, step through the
// hand-offs, act on the selected one or go to the popover's list.
void AwayHandoffReaderFlow::routeKey(Key key) {
    AwayHandoffClearing& clearing = reader_->clearing();
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    // In the popover the close key asks the host to close the whole surface, unlike the Close
    // button, which only collapses the reader.
    const auto leaveReader = [&] {
        if (hud)
            close();
        else
            setup_.requestClose();
    };
    if (const auto& request = clearing.request()) {
        // A confirmation takes only its answer; a save in progress lets the reader go, nothing else.
        if (request->stage == AwayHandoffClearing::Stage::saving) {
            if (key.command == KeyCommand::close) leaveReader();
        } else if (key.command == KeyCommand::close) {
            // The close key answers the confirmation and leaves the reader open; a second press
            // then leaves it.
            clearing.cancelClear();
        } else if (key.command == KeyCommand::commit) {
            // Copied because request refers to state inside clearing, which performClear may
            // change while it works through the records.
            const std::vector<AwayHandoff> records = request->records;
            clearing.performClear(records);
        }
        // Other keys end here, so the selection can't move beneath an open confirmation.
        return;
    }
    switch (key.command) {
        case KeyCommand::up:
        case KeyCommand::down: {
            // Beside the popover's list the keys move its selection; only an empty list lends them.
            if (!hud && setup_.listHasSelection()) {
                setup_.listKey(key);
                return;
            }
            QScrollBar* bar = scroll_->verticalScrollBar();
            // The scroll bar limits the value to its range: up at the top asks for -48 and stays
            // at 0.
            bar->setValue(bar->value() +
                          (key.command == KeyCommand::down ? readerScrollStep : -readerScrollStep));
            return;
        }
        case KeyCommand::close:
            leaveReader();
            return;
        case KeyCommand::nextCharacter:
            setup_.cycleRoster(+1);
            return;
        case KeyCommand::previousCharacter:
            setup_.cycleRoster(-1);
            return;
        case KeyCommand::previousHandoff:
            moveHandoff(-1);
            return;
        case KeyCommand::nextHandoff:
            moveHandoff(+1);
            return;
        case KeyCommand::clearHandoff:
            // Asks for the selected record alone, not its whole period.
            if (const std::optional<AwayHandoff> selected = selectedHandoff())
                clearing.requestClear({*selected}, true);
            return;
        case KeyCommand::copyResume:
            // Without a resume command the key does nothing and the clipboard keeps its content.
            if (const std::optional<AwayHandoff> selected = selectedHandoff(); selected && selected->resume)
                setup_.copy(selected->resume->shellCommand());
            return;
        default:
            // The popover's list keeps its keys for the selected request; the HUD's reader fills
            // the card and leaves the list alone.
            if (!hud) setup_.listKey(key);
            return;
    }
}

}  // namespace glim::app
