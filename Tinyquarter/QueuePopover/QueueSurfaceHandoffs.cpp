#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/AwayHandoffListView.hpp"
#include "Tinyquarter/QueuePopover/AwayHandoffOrder.hpp"
#include "Tinyquarter/QueuePopover/AwayHandoffReaderView.hpp"
#include "Tinyquarter/QueuePopover/DetailPanelFrame.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PlainScrollArea.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr int readerScrollStep = 48;
constexpr int readerMinimumHeight = 60;
// The reader's header row, the mode switch and the margins around the scrolling card.
constexpr int readerFixedHeight = 90;

}  // namespace

QWidget* QueueSurfaceController::makeHandoffReader() {
    const QPointer<QueueSurfaceController> guard(this);
    awayContent_ = new QWidget;
    awayContent_->setObjectName(QStringLiteral("awayHandoffContent"));
    auto* stack = new QVBoxLayout(awayContent_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new TextLabel(
        "WHILE YOU WERE AWAY", {.points = 11, .weight = QFont::Bold, .colour = &palette::handoffText()}));
    header->addStretch(1);
    auto* close = new PaneButton("Close", PaneButton::Size::small);
    close->setObjectName(QStringLiteral("awayHandoffClose"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Close the reader and keep the handoffs"));
    close->setAccessibleName(QStringLiteral("Close handoff reader"));
    close->onPress = [guard] {
        if (guard) guard->closeHandoffReader();
    };
    header->addWidget(close);
    stack->addLayout(header);

    reader_ = new AwayHandoffReaderView(
        setup_.awayHandoffStore,
        {.showMessage =
             [guard](std::vector<TextLabel::Run> runs) {
                 if (!guard || runs.empty()) return;
                 std::string text;
                 for (const TextLabel::Run& run : runs) text += run.text;
                 guard->showMessage(text, runs.front().colour ? *runs.front().colour : palette::label());
             },
         .copyToPasteboard =
             [guard](const std::string& text) {
                 if (guard) guard->copyToPasteboard(text, text);
             },
         .openFolder = {},
         .rerender =
             [guard] {
                 if (guard) guard->reloadQueue();
             },
         .sessionsOwingWork =
             [guard] {
                 return guard && guard->snapshot_ ? guard->snapshot_->agentsWithOwedWork().size() : 0;
             },
         .leaveQueueFocus =
             [guard] {
                 if (guard) guard->queueHasFocus_ = false;
             },
         .letterView = setup_.letterView,
         .now = [clock = setup_.clock] { return clock->now(); }});
    awayScroll_ = plainScrollArea("awayHandoffScroll", reader_);
    stack->addWidget(awayScroll_);
    awayContent_->hide();
    return awayContent_;
}

QWidget* QueueSurfaceController::makeAwayList() {
    awayList_ = new AwayHandoffListView;
    awayList_->onShowHandoff = [guard =
                                    QPointer<QueueSurfaceController>(this)](const std::optional<UUID>& id) {
        if (guard) guard->showHandoff(id);
    };
    awayList_->hide();
    return awayList_;
}

PaneButton* QueueSurfaceController::makeHudAwayEntry() {
    hudAwayEntry_ = new PaneButton("", PaneButton::Size::regular);
    hudAwayEntry_->setObjectName(QStringLiteral("hudAwayEntry"));
    hudAwayEntry_->setFocusPolicy(Qt::NoFocus);
    hudAwayEntry_->setWrapping(true);
    hudAwayEntry_->onPress = [guard = QPointer<QueueSurfaceController>(this)] {
        if (guard) guard->showHandoff(std::nullopt);
    };
    hudAwayEntry_->hide();
    return hudAwayEntry_;
}

void QueueSurfaceController::renderHandoffs(Date now) {
    reader_->render({.snapshot = snapshot_ ? &*snapshot_ : nullptr,
                     .focusedApproval = setup_.content == SurfaceContent::focusedApproval,
                     .watchEnabled = static_cast<bool>(setup_.watch),
                     .now = now});
    const AwayHandoffReaderView::Entry& entry = reader_->entry();
    if (hudAwayEntry_) {
        hudAwayEntry_->setTitle(QString::fromStdString(entry.title));
        fitHudEntry(*hudAwayEntry_);
        hudAwayEntry_->setAccessibleName(QString::fromStdString(entry.title));
        hudAwayEntry_->setVisible(!entry.hidden);
    }
    if (hudContextBar_) hudContextBar_->setVisible(!hudUsageEntry_->isHidden() || !entry.hidden);
    if (!awayList_) return;
    const std::vector<AwayHandoff>& records = reader_->readerRecords();
    const bool ownerAway = snapshot_ && snapshot_->ownerStatus == OwnerStatus::away;
    awayList_->render(entry.hidden ? std::vector<handoffs::ListLine>{}
                                   : handoffs::overviewLines({
                                         .records = &records,
                                         .selectedIndex = selectedHandoffIndex().value_or(records.size()),
                                         .deferred = reader_->deferredEpisodeID().has_value() && !ownerAway,
                                         .readerCollapsed = rail_->readerCollapsed(),
                                         .handoffs = &awayHandoffs_,
                                     }),
                      now);
    awayList_->setVisible(!entry.hidden);
}

void QueueSurfaceController::fitReaderToContent(int railWidth) {
    if (awayContent_->isHidden()) return;
    // The rows a render just added are measured only once their own layouts have run, and
    // once shown: added to a shown reader, they show only at the next turn of the event loop and
    // would count for nothing until then.
    for (QWidget* child : reader_->findChildren<QWidget*>()) {
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
        if (child->layout()) child->layout()->activate();
    }
    QLayout* layout = reader_->layout();
    const int width = railWidth - 24;
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const int cap = surfaceContentCap();
    awayScroll_->setFixedHeight(
        std::min(std::max(cap - readerFixedHeight, readerMinimumHeight), std::max(height, 20)));
}

bool QueueSurfaceController::hasHandoffsToShow() const {
    const bool ownerAway = snapshot_ && snapshot_->ownerStatus == OwnerStatus::away;
    return !handoffs::visible(awayHandoffs_,
                              {.ownerAway = ownerAway,
                               .focusedApproval = setup_.content == SurfaceContent::focusedApproval})
                .empty();
}

bool QueueSurfaceController::isReadingHandoffs() const {
    return rail_->content() == RailContent::handoffs && !queueHasFocus_;
}

void QueueSurfaceController::takeQueueFocus() {
    if (rail_->content() != RailContent::handoffs) return;
    queueHasFocus_ = true;
    reader_->clearing().dropUnlessSaving();
}

void QueueSurfaceController::showAwayHandoffs() {
    reader_->showAwayHandoffs();
    rail_->showHandoffs();
    queueHasFocus_ = false;
}

void QueueSurfaceController::openAwayHandoffs() {
    showAwayHandoffs();
    if (open_) reloadQueue();
}

void QueueSurfaceController::showHandoff(const std::optional<UUID>& id) {
    showAwayHandoffs();
    if (id) reader_->selectHandoff(*id);
    ++interactionRevision_;
    reloadQueue();
    root_->setFocus(Qt::OtherFocusReason);
}

void QueueSurfaceController::closeHandoffReader() {
    reader_->clearing().dropUnlessSaving();
    if (setup_.presentation == SurfacePresentation::hud) {
        returnToOverview();
        return;
    }
    rail_->collapseReader();
    reloadQueue();
    root_->setFocus(Qt::OtherFocusReason);
}

void QueueSurfaceController::moveHandoff(int step) {
    const std::vector<AwayHandoff>& records = reader_->readerRecords();
    const std::optional<std::size_t> current = selectedHandoffIndex();
    if (!current) return;
    const auto index = static_cast<std::ptrdiff_t>(*current) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(records.size())) return;
    showHandoff(records[static_cast<std::size_t>(index)].id);
}

void QueueSurfaceController::detailModeChosen() {
    queueHasFocus_ = false;
    reader_->clearing().dropUnlessSaving();
    reloadQueue();
    root_->setFocus(Qt::OtherFocusReason);
}

std::optional<std::size_t> QueueSurfaceController::selectedHandoffIndex() const {
    const std::vector<AwayHandoff>& records = reader_->readerRecords();
    const auto found = std::find_if(records.begin(), records.end(), [&](const AwayHandoff& record) {
        return record.id == reader_->selectedHandoffID();
    });
    if (found == records.end()) return std::nullopt;
    return static_cast<std::size_t>(found - records.begin());
}

std::optional<AwayHandoff> QueueSurfaceController::selectedHandoff() const {
    const std::optional<std::size_t> index = selectedHandoffIndex();
    if (!index) return std::nullopt;
    return reader_->readerRecords()[*index];
}

void QueueSurfaceController::routeReaderKey(Key key) {
    AwayHandoffClearing& clearing = reader_->clearing();
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    const auto leave = [&] {
        if (hud)
            closeHandoffReader();
        else if (requestClose)
            requestClose();
    };
    if (const auto& request = clearing.request()) {
        // A confirmation takes only its answer; a save in progress lets the reader go, nothing else.
        if (request->stage == AwayHandoffClearing::Stage::saving) {
            if (key.command == KeyCommand::close) leave();
        } else if (key.command == KeyCommand::close) {
            clearing.cancelClear();
        } else if (key.command == KeyCommand::commit) {
            const std::vector<AwayHandoff> records = request->records;
            clearing.performClear(records);
        }
        return;
    }
    switch (key.command) {
        case KeyCommand::up:
        case KeyCommand::down: {
            // Beside the popover's list the keys move its selection; only an empty list lends them.
            if (!hud && renderedSelection_) {
                handleKey(key);
                return;
            }
            QScrollBar* bar = static_cast<QScrollArea*>(awayScroll_)->verticalScrollBar();
            bar->setValue(bar->value() +
                          (key.command == KeyCommand::down ? readerScrollStep : -readerScrollStep));
            return;
        }
        case KeyCommand::close:
            leave();
            return;
        case KeyCommand::nextCharacter:
            cycleRoster(+1);
            return;
        case KeyCommand::previousCharacter:
            cycleRoster(-1);
            return;
        case KeyCommand::previousHandoff:
            moveHandoff(-1);
            return;
        case KeyCommand::nextHandoff:
            moveHandoff(+1);
            return;
        case KeyCommand::clearHandoff:
            if (const std::optional<AwayHandoff> selected = selectedHandoff())
                clearing.requestClear({*selected}, true);
            return;
        case KeyCommand::copyResume:
            if (const std::optional<AwayHandoff> selected = selectedHandoff(); selected && selected->resume) {
                const std::string command = selected->resume->shellCommand();
                copyToPasteboard(command, command);
            }
            return;
        default:
            // The popover's list keeps its keys for the selected request; the HUD's reader fills
            // the card and leaves the list alone.
            if (!hud) handleKey(key);
            return;
    }
}

void QueueSurfaceController::reloadQueue() {
    std::size_t index = 0;
    if (renderedSelection_) {
        const auto found =
            std::find_if(lastRenderedItems_.begin(), lastRenderedItems_.end(),
                         [&](const QueueItem& item) { return item.id() == renderedSelection_->id(); });
        if (found != lastRenderedItems_.end())
            index = static_cast<std::size_t>(found - lastRenderedItems_.begin());
    }
    renderQueue(lastRenderedItems_, index);
}

}  // namespace glim::app
