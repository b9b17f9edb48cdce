/*
 * Draws the selected away hand-off with its title, pager, body and footer, and rebuilds the parts
 * that change on each render. render filters the stored snapshot through handoffs::visible, and
 * fill settles the selection and hands the record to addBody and addFooter. Presses go to the
 * clearing object or to the Actions closures; stepping through records changes the selection first
 * and then asks for a rerender. The clearing object shares state with the view: it can replace the
 * snapshot, set the deferred period, and its request decides what the footer shows.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"

#include "GlimCore/Opening/DesktopOperations.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Handoff/AwayHandoffText.hpp"
#include "Tinyquarter/Handoff/HandoffText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffOrder.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffSelection.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace glim::app {

namespace {

using Stage = AwayHandoffClearing::Stage;

TextLabel* label(const std::string& text, double points, const Colour* colour,
                 QFont::Weight weight = QFont::Normal, int lineCap = 1) {
    TextLabel::Style style{.points = points, .weight = weight, .colour = colour};
    style.lines.lineCap = lineCap;
    auto* made = new TextLabel(text, style);
    // Text of several lines gives up its width hint, so that a long one wraps in the room there is
    // and does not widen the reader.
    if (lineCap != 1) made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return made;
}

QHBoxLayout* row(QWidget* host) {
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

// Takes the items out one by one until none is left. Widgets are hidden at once, so the old ones
// don't show beside their successors until the event loop deletes them.
void empty(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A button among them may be running its own click.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete its widget.
        delete item;
    }
}

}  // namespace

AwayHandoffReaderView::AwayHandoffReaderView(std::shared_ptr<AwayHandoffStore> store, Actions actions,
                                             QWidget* parent)
    : QWidget(parent), store_(std::move(store)), actions_(std::move(actions)) {
    // The clearing object reaches the view through these closures. rerender and showMessage are
    // called unchecked, so the view's owner must supply both; sessionsOwingWork and
    // leaveQueueFocus may be empty.
    clearing_ = new AwayHandoffClearing(
        store_,
        {.rerender = [this] { actions_.rerender(); },
         .showMessage = [this](std::vector<TextLabel::Run> runs) { actions_.showMessage(std::move(runs)); },
         .adopt = [this](const AwayHandoffSnapshot& handoffs) { awayHandoffs_ = handoffs; },
         .defer = [this](const UUID& episode) { deferredEpisodeID_ = episode; },
         .sessionsOwingWork =
             [this] { return actions_.sessionsOwingWork ? actions_.sessionsOwingWork() : 0; },
         .leaveQueueFocus =
             [this] {
                 if (actions_.leaveQueueFocus) actions_.leaveQueueFocus();
             }},
        this);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto* header = new QWidget;
    auto* headerRow = row(header);
    title_ = label("", 12, &palette::secondaryLabel(), QFont::DemiBold);
    title_->setObjectName("awayHandoffTitle");
    headerRow->addWidget(title_, 1);
    clearButton_ = new PaneButton("", PaneButton::Size::small);
    clearButton_->setObjectName("clearHandoffsButton");
    headerRow->addWidget(clearButton_);
    stack->addWidget(header);
    navigation_ = new QWidget;
    navigation_->setObjectName("awayNavigation");
    row(navigation_);
    stack->addWidget(navigation_);
    auto* section = new QWidget;
    section->setObjectName("awayHandoffSection");
    section_ = new QVBoxLayout(section);
    section_->setContentsMargins(0, 0, 0, 0);
    section_->setSpacing(6);
    stack->addWidget(section);
    footer_ = new QWidget;
    footer_->setObjectName("awayFooter");
    row(footer_);
    stack->addWidget(footer_);
}

// Only stores the snapshot; the records and the selection follow at the next render.
void AwayHandoffReaderView::applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) {
    awayHandoffs_ = handoffs;
}

void AwayHandoffReaderView::showAwayHandoffs() {
    // With the deferral gone, the next render is given the closed periods' records again.
    deferredEpisodeID_.reset();
    clearing_->dropUnlessSaving();
}

// Serves the pager's buttons. It stops at both ends without wrapping: with 3 records, a step of +1
// from index 2 is ignored, as is -1 from index 0.
void AwayHandoffReaderView::moveHandoff(int step) {
    const auto current = std::find_if(readerRecords_.begin(), readerRecords_.end(), [&](const auto& r) {
        return selectedHandoffID_ && r.id == *selectedHandoffID_;
    });
    if (current == readerRecords_.end()) return;
    const auto index = (current - readerRecords_.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(readerRecords_.size())) return;
    selectedHandoffID_ = readerRecords_[static_cast<std::size_t>(index)].id;
    actions_.rerender();
}

void AwayHandoffReaderView::surfaceOpened() {
    clearing_->surfaceOpened();
}

void AwayHandoffReaderView::surfaceClosed() {
    clearing_->surfaceClosed();
    // A period is held back only while the surface stays open; the next opening offers it again.
    deferredEpisodeID_.reset();
}

void AwayHandoffReaderView::newPeriodClosed() {
    deferredEpisodeID_.reset();
    // Without a selected id, selectionIndex picks the record afresh for the new period instead of
    // following the old one.
    selectedHandoffID_.reset();
}

void AwayHandoffReaderView::render(const Inputs& inputs) {
    const bool ownerAway = inputs.snapshot != nullptr && inputs.snapshot->ownerStatus == OwnerStatus::away;
    // While the owner is away, a period is held back or one approval has the surface, this is
    // empty and fill clears the view.
    const auto records = handoffs::visible(awayHandoffs_, {.ownerAway = ownerAway,
                                                           .deferred = deferredEpisodeID_.has_value(),
                                                           .focusedApproval = inputs.focusedApproval});
    fill(records, inputs);
}

// Must not be given readerRecords_ itself, which is moved from before records is copied into it.
void AwayHandoffReaderView::fill(const std::vector<AwayHandoff>& records, const Inputs& inputs) {
    const bool ownerAway = inputs.snapshot != nullptr && inputs.snapshot->ownerStatus == OwnerStatus::away;
    const bool deferred = deferredEpisodeID_.has_value() && !ownerAway;
    // Comparing the two ends is enough only as long as the reader order keeps a period's records
    // together. No records count as a single period.
    const bool singlePeriod = records.empty() || records.front().episodeID == records.back().episodeID;
    // The entry hides only when there is nothing to show and nothing held back; a deferred period
    // keeps it as the way back.
    entry_ = {handoffs::entryTitle(records.size(), deferred, singlePeriod), records.empty() && !deferred};

    // Kept for selectionIndex, which gets the old list beside the new one and the selected id.
    const std::vector<AwayHandoff> previous = std::move(readerRecords_);
    readerRecords_ = records;
    empty(navigation_->layout());
    empty(footer_->layout());
    empty(section_);
    // Returns before records[sel], which needs at least one record.
    if (records.empty()) {
        selectedHandoffID_.reset();
        clearing_->dropUnlessSaving();
        title_->setText("");
        clearButton_->hide();
        navigation_->hide();
        return;
    }
    const std::size_t sel = handoffs::selectionIndex(previous, selectedHandoffID_, records);
    const AwayHandoff& selected = records[sel];
    selectedHandoffID_ = selected.id;
    // Both lists cover the selected record's period only. If 2 of its 3 records are ready for the
    // owner, period holds 3 and clearable 2, and the clear button offers those 2.
    std::vector<AwayHandoff> period;
    std::vector<AwayHandoff> clearable;
    for (const auto& record : records) {
        if (record.episodeID != selected.episodeID) continue;
        period.push_back(record);
        if (record.isReadyForOwner()) clearable.push_back(record);
    }
    // Has to come before request() is read for the button and the footer, so that both show what
    // is left of a request after this check.
    clearing_->checkClearable(clearable);

    // Drops the press connected by the last render. Otherwise each render would add one, and a
    // click would ask several times, also with outdated records.
    disconnect(clearPress_);
    clearButton_->setTitle(
        QString::fromStdString(handoffs::clearButtonTitle(clearable.size(), singlePeriod)));
    clearButton_->setAccessibleName(clearButton_->text());
    // Shown from two clearable records up, as a single one is cleared from the footer, and not
    // while a request is open.
    clearButton_->setVisible(clearable.size() > 1 && !clearing_->request());
    clearPress_ = connect(clearButton_, &PaneButton::clicked, this,
                          [this, clearable] { clearing_->requestClear(clearable, false); });

    const std::string summary = HandoffText::periodSummary(records, inputs.watchEnabled);
    title_->setText(summary);
    title_->setToolTipText(summary);

    // A single record needs no pager, and the empty case has returned above.
    navigation_->setVisible(records.size() != 1);
    if (records.size() != 1)
        navigation_->layout()->addWidget(
            makeHandoffPager(sel, records.size(), [this](int step) { moveHandoff(step); }));
    addBody(selected, inputs);
    addFooter(selected, period, clearable.size(), inputs);
}

// Builds the closures for one record. They capture it by value, because a press can come long
// after the render that made them.
HandoffReaderActions AwayHandoffReaderView::readerActions(const AwayHandoff& record, const Inputs& inputs) {
    HandoffReaderActions actions{.copyText =
                                     [this](const std::string& text) {
                                         if (actions_.copyToPasteboard) actions_.copyToPasteboard(text);
                                     },
                                 .showsWatch = inputs.watchEnabled,
                                 .letterView = actions_.letterView};
    // copyResume stays unset unless there is both a command to copy and a way to copy it.
    if (record.resume && actions_.copyToPasteboard) {
        const std::string command = record.resume->shellCommand();
        actions.copyResume = [this, command] { actions_.copyToPasteboard(command); };
    }
    actions.openFolder = [this, record] { openFolder(record); };
    // Set only for an unread letter. The time is taken at the press, not when the reader was
    // drawn.
    if (record.hasUnreadWatchLetter() && actions_.now)
        actions.letterAction = [this, record] { clearing_->markLetterRead(record, actions_.now()); };
    return actions;
}

void AwayHandoffReaderView::addBody(const AwayHandoff& record, const Inputs& inputs) {
    for (QWidget* view : makeHandoffBody(record, readerActions(record, inputs), inputs.now))
        section_->addWidget(view);
}

// Shows one of three things: the progress label during a save, the confirmation of an open
// request, or the record's own buttons.
void AwayHandoffReaderView::addFooter(const AwayHandoff& record, const std::vector<AwayHandoff>& period,
                                      std::size_t clearable, const Inputs& inputs) {
    QLayout* footer = footer_->layout();
    const auto& request = clearing_->request();
    if (request && request->stage == Stage::saving) {
        auto* clearingLabel = label("Clearing…", 12, &palette::secondaryLabel());
        clearingLabel->setObjectName("handoffClearing");
        footer->addWidget(clearingLabel);
        return;
    }
    if (request) {
        // Copied, so that the confirmation clears exactly the records it was drawn with even if
        // the request changes meanwhile.
        const auto asked = request->records;
        // The second argument counts the period's records that aren't ready to clear: 3 - 2 = 1.
        // It can't go below zero, since fill takes clearable from the same period.
        footer->addWidget(makeHandoffClearConfirmation(
            asked, period.size() - clearable, request->stage == Stage::failed,
            [this] { clearing_->cancelClear(); }, [this, asked] { clearing_->performClear(asked); }));
        return;
    }
    footer->addWidget(makeHandoffActions(record, readerActions(record, inputs),
                                         [this, record] { clearing_->requestClear({record}, false); }));
}

void AwayHandoffReaderView::openFolder(const AwayHandoff& record) {
    const std::string name = handoffs::folderName(record.repository);
    const auto url = sys::parseUrl(record.repository);
    // A repository that doesn't parse as a URL ends here with a message, and no folder is looked
    // up.
    if (!url) {
        actions_.showMessage({{"could not open " + name, &palette::caution()}});
        return;
    }
    runOpenFolder(*url, name);
}

// A coroutine, so folder and name come by value: references to the caller's variables would dangle
// once it is suspended.
MainTask AwayHandoffReaderView::runOpenFolder(sys::Url folder, std::string name) {
    // Copied before the work leaves the GUI thread, so that the closure below doesn't read the
    // view's members from another thread.
    auto opener = actions_.openFolder;
    auto open = offMain(this, [opener, folder] {
        // Only an existing local folder: anything else handed on could open an application.
        const auto path = sys::pathFromFileURL(folder.text());
        std::error_code error;
        // With an error code is_directory does not throw; a missing or unreadable path gives false
        // and ends in the "could not open" message.
        if (!path || !std::filesystem::is_directory(*path, error)) return false;
        if (opener) return opener(folder, {});
        return DesktopOperations::system()->openFolder(folder, {});
    });
    const bool opened = co_await open;
    if (opened)
        actions_.showMessage({{"opened " + name, &palette::secondaryLabel()}});
    else
        actions_.showMessage({{"could not open " + name, &palette::caution()}});
}

}  // namespace glim::app
