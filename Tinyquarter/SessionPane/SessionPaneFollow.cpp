/*
 * Moves the pane between the session's card and its activity log, and fills the log view.
 * setFollowing() records the choice and rebuilds, while isFollowViewShown() tells whether the log
 * is really on show. tailReading_ holds which rows are toggled and is handed to the log at each
 * render, so that state outlives a rebuild.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {

// Any request, or an expanded diff, keeps the log from being opened.
bool SessionPaneView::canFollow() const {
    return logProvider && card_ && !card_->isRecorded && !request_ && !requestArea_->diff().isExpanded();
}

void SessionPaneView::setFollowing(bool following) {
    if (following == isFollowing_) return;
    // The flag changes before the rebuild that reads it. followNewest() comes last, as it has to
    // act on the log just rendered.
    isFollowing_ = following;
    closeMenu();
    rebuild();
    if (isFollowViewShown()) {
        follow_->followNewest();
        updateJumpControl();
    }
}

void SessionPaneView::followTarget(const SessionLog::Key& key) {
    if (!canFollow()) return;
    // Stored before the render that applies it. If the log is already shown, setFollowing(true)
    // would return early, so a plain rebuild is used.
    follow_->selectOnRender(key);
    if (isFollowViewShown())
        rebuild();
    else
        setFollowing(true);
}

void SessionPaneView::toggleActivity(const SessionLog::Row& row) {
    tailReading_.toggle(row);
    rebuildKeepingScroll();
}

void SessionPaneView::showFollowView(bool shown) {
    if (shown) {
        follow_->show();
        for (QWidget* each :
             {static_cast<QWidget*>(turnCard_), parentBand_.view, portrait_->view(), identityBand_.view,
              static_cast<QWidget*>(bodyScroll_), circlesFooterBand_.view})
            each->hide();
        return;
    }
    // Only the identity band and the body come back here; the turn card, parent band, portrait and
    // circles footer stay hidden until other code shows them.
    follow_->hide();
    identityBand_.view->show();
    bodyScroll_->show();
}

void SessionPaneView::renderFollowView(const SessionCard& card, const RowsByLabel& rows) {
    showFollowView(true);
    column_->setSpacing(10);
    spokenText_ = density_.pinsSpeech ? speechBubbleText(card, nullptr) : std::nullopt;
    follow_->render(card, rows, logProvider(card.session), tailReading_,
                    {.watch = watchInfo(),
                     .spokenText = spokenText_,
                     .bubbleExpanded = bubbleExpanded_,
                     .pinsSpeech = density_.pinsSpeech,
                     .head = logHeadImage(card),
                     .now = currentTime(),
                     .quietColour = &secondaryTextColour()});
    // Empties the bands that belong to the card, so that no answer or session buttons remain under
    // the log.
    fillBand(answerBand_, {});
    fillBand(sessionActionsBand_, {});
    fillBand(actionBand_, actionsRowViews());
}

void SessionPaneView::updateJumpControl() {
    if (!actionTrailingSlot_) return;
    QLayout& slot = *actionTrailingSlot_->layout();
    // Cleared first, so the slot ends with at most one control: the log's jump control, the close
    // hint or nothing.
    removeRows(slot);
    const bool following = isFollowViewShown();
    // An answerable question's own legend already says that esc closes.
    if (!following && requestArea_->questions().isAnswering() && requestArea_->questions().currentQuestion())
        return;
    if (following) {
        slot.addWidget(follow_->jumpControl());
        return;
    }
    auto* close = new TextLabel("esc close", {.points = 10.5, .colour = &secondaryTextColour()});
    close->setObjectName(QStringLiteral("follow-state"));
    slot.addWidget(close);
}

}  // namespace glim::app
