/*
 * Lays out the whole pane from its current state, either for a card or for no session. A rebuild
 * is put off while the mouse is held down inside the pane; otherwise it wraps one of the two
 * layouts between saving and restoring the request area's state and the focus. The card layout
 * sorts the session into cases, such as waiting approval, question, recorded session, circles note
 * or expanded diff, and from these decides which bands are filled, emptied or hidden. Small
 * helpers build the widgets for single bands. Handlers that change state ask for
 * rebuildKeepingScroll, so the reader's place in the body survives.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/Activity/SessionRelationshipView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusView.hpp"
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"
#include "Tinyquarter/SessionPane/ActivityTail.hpp"
#include "Tinyquarter/SessionPane/CirclesPane.hpp"
#include "Tinyquarter/SessionPane/ContextMeterView.hpp"
#include "Tinyquarter/SessionPane/ToneColour.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {

namespace {

// Interval of the timer that retries a rebuild put off by a held button.
constexpr double rebuildRetry = 0.05;

}  // namespace

void SessionPaneView::rebuildKeepingScroll() {
    const int position = bodyScroll_->verticalScrollBar()->value();
    rebuild();
    // The scroll bar limits the value to its range, so if the new content is shorter, the view
    // ends at the bottom.
    bodyScroll_->verticalScrollBar()->setValue(position);
}

void SessionPaneView::rebuildTick() {
    // The timer is left running while the button is still down, and is dropped only once the
    // rebuild can go ahead.
    if (mouseIsDownInside && mouseIsDownInside()) return;
    pendingRebuild_.reset();
    rebuildKeepingScroll();
}

void SessionPaneView::rebuild() {
    // A rebuild under a held button would pull the control away from the press.
    if (mouseIsDownInside && mouseIsDownInside()) {
        // One timer covers any number of postponed calls, because the rebuild that finally runs
        // reads the state as it is then.
        if (!pendingRebuild_) {
            QPointer<SessionPaneView> self(this);
            pendingRebuild_ = timers_.repeating(rebuildRetry, [self] {
                if (self) self->rebuildTick();
            });
        }
        return;
    }
    // A rebuild that goes through makes a waiting one needless.
    pendingRebuild_.reset();
    const bool refocusReason = requestArea_->captureBeforeRebuild();
    const QWidget* focused = QApplication::focusWidget();
    // isAncestorOf is false for the pane itself, so this is true only when a widget within it had
    // the focus.
    const bool focusInside = focused && isAncestorOf(focused);
    requestArea_->holdViews();
    ++rebuildCount_;
    if (card_)
        layoutCard();
    else
        layoutNobody();
    requestArea_->restoreAfterRebuild(refocusReason);
    // Focus left in a view just torn down comes back to the pane, so its keys keep working.
    if (focusInside && (!QApplication::focusWidget() || !QApplication::focusWidget()->isVisible()))
        makeFirstResponder();
    positionMenu();
}

void SessionPaneView::layoutNobody() {
    showFollowView(false);
    follow_->clear(currentTime());
    // The keys go together with what they describe. If recordLayoutKey_ stayed, selecting the same
    // session again would match it and leave the emptied record band empty; a kept team key would
    // look for status labels that are no longer listed.
    teamLayoutKey_.reset();
    recordLayoutKey_.reset();
    teamStatuses_.clear();
    identityBand_.view->show();
    fillBand(parentBand_, {});
    fillBand(recordBand_, {});
    fillBand(leadUpBand_, {});
    relationships_->showCard(std::nullopt);
    relationshipBand_.view->hide();
    identity_->showNobody();
    spokenText_.reset();
    portrait_->clear();
    dismissMenu();
    for (Band* each :
         {&circlesBand_, &circlesFooterBand_, &faultBand_, &approvalBand_, &detailsDisclosureBand_,
          &spendBand_, &sessionActionsBand_, &answerBand_, &actionBand_})
        fillBand(*each, {});
    turnCard_->hide();
    renderTail({}, std::nullopt, 0, std::nullopt, false, std::nullopt);
    tailStack_.view->show();
}

void SessionPaneView::layoutCard() {
    const SessionCard& card = *card_;
    const RowsByLabel rows = rowsByLabel(card);
    // A waiting request takes precedence over a circles note, so the two are never laid out
    // together. An approval here is any request that is not a question.
    const std::optional<CirclesNote> circles = request_ ? std::nullopt : card.circles;
    const bool approval = request_ && !request_->isQuestion();

    // The follow view replaces the normal layout, and none of the bands below are updated while it
    // shows.
    if (isFollowViewShown()) {
        renderFollowView(card, rows);
        return;
    }
    showFollowView(false);
    renderRelationships(card);

    identityBand_.view->show();
    // Only an approval passes its waiting time on here.
    const std::optional<std::string> waited =
        approval ? std::optional(compactDurationText(request_->request.waitTime(currentTime())))
                 : std::nullopt;
    identity_->show(card, rows, icons_, teamDetail(), waited);
    updateWatchLine();
    column_->setSpacing(approval ? 10 : 12);
    fillPortrait();
    if (circles) portrait_->view()->hide();

    std::vector<QWidget*> faults = faultViews(rows);
    fillBand(faultBand_, faults);

    if (circles) {
        fillBand(circlesBand_, circlesViews(*circles));
        // The footer may be null, in which case its band is emptied rather than given a null
        // widget.
        QWidget* footer = CirclesPane::makeFooter(static_cast<bool>(onDismissCircles), false);
        fillBand(circlesFooterBand_, footer ? std::vector<QWidget*>{footer} : std::vector<QWidget*>{});
    } else {
        fillBand(circlesBand_, {});
        fillBand(circlesFooterBand_, {});
    }

    if (card.isRecorded || circles)
        fillBand(spendBand_, {});
    else
        fillBand(spendBand_, spendViews(rows));

    // A menu that is already open gets its items refreshed in place, and one that no longer
    // applies is closed.
    if (!hasMenu())
        dismissMenu();
    else if (isMenuOpen_)
        menuView_->setItems(menuItems());
    fillBand(approvalBand_, requestArea_->bandViews(rows, secondaryTextColour()));
    const bool diffExpanded = requestArea_->diff().isExpanded();
    // An approval, a recorded session, a circles note or an expanded diff each hides the tail on
    // its own, and renderTail is then skipped.
    const bool hidesTail = approval || card.isRecorded || circles.has_value() || diffExpanded;
    tailStack_.view->setVisible(!hidesTail);
    std::optional<SessionLog> log;
    if (!card.isRecorded && logProvider) log = logProvider(card.session);
    const bool question = request_ && request_->isQuestion();
    // A question gets 2 entries whatever the density. Otherwise 2 is the minimum: a density of 0
    // gives 2 and a density of 5 gives 5.
    const std::size_t limit = question ? 2 : static_cast<std::size_t>(std::max(2, density_.tailEntries));
    if (!hidesTail)
        renderTail(tailActivities(card, spokenText_), log, limit, card.activityNote,
                   !card.activity.empty() && card.activity.front().isLive, logHeadImage(card));
    fillBand(leadUpBand_, approval && !diffExpanded ? leadUpViews() : std::vector<QWidget*>{});
    const std::optional<SessionLog::Strip> strip = log ? log->latestStrip() : std::nullopt;
    // The log is fetched even when the tail is hidden, so having a strip is not enough and the
    // other conditions are tested here as well.
    if (strip && !question && !card.isRecorded && !circles && density_.pinsSpeech && !hidesTail) {
        turnCard_->showStrip(*strip, log->callTypeCounts(), {}, std::nullopt);
        turnCard_->show();
    } else {
        turnCard_->hide();
    }
    fillBand(answerBand_, approval ? requestArea_->footerViews() : std::vector<QWidget*>{});
    // An approval puts the session's actions in this band and other sessions get the action band,
    // so at most one of the two is filled. An expanded diff empties both.
    fillBand(sessionActionsBand_, approval && !diffExpanded ? sessionActionViews() : std::vector<QWidget*>{});
    fillBand(actionBand_, !approval && !diffExpanded ? actionsRowViews() : std::vector<QWidget*>{});
    // Under a waiting approval the session's own facts and actions wait behind the disclosure.
    const bool disclosing = approval && !diffExpanded;
    fillBand(detailsDisclosureBand_, disclosing ? detailsDisclosureViews() : std::vector<QWidget*>{});
    // The spend band has its widgets by this point, so folding the details only hides its view.
    if (disclosing && !sessionDetailsExpanded_)
        for (Band* each : {&spendBand_, &sessionActionsBand_}) each->view->hide();
    if (diffExpanded)
        for (Band* each : {&faultBand_, &recordBand_, &relationshipBand_, &spendBand_, &sessionActionsBand_})
            each->view->hide();
    // The bands' new rows reach the body's layout through posted layout requests: until they are
    // handled the scroll area fits the body to the old heights and squeezes the rows into it. A
    // pane off screen is laid out when it shows.
    if (isVisible()) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void SessionPaneView::fillPortrait() {
    // Stored as well as shown, because layoutCard later passes it to tailActivities; this has to
    // run before the tail is rendered.
    spokenText_ = speechBubbleText(*card_, request_ ? &*request_ : nullptr);
    portrait_->show(*card_, spokenText_, bubbleExpanded_, weakly([](SessionPaneView& pane) {
        pane.bubbleExpanded_ = !pane.bubbleExpanded_;
        pane.rebuildKeepingScroll();
    }));
}

// Updates the waiting time alone, without a rebuild. It does nothing unless a request is present
// and the card's glyph is blocked.
void SessionPaneView::refreshWait() {
    if (!card_ || !request_ || card_->glyph != GlyphState::blocked) return;
    identity_->showWait(request_->isQuestion(),
                        compactDurationText(request_->request.waitTime(currentTime())));
}

// Needs card_ to be set whenever there is a team. The count covers descendants at every depth, not
// just direct children: 1 gives "1 subagent working", 3 gives "3 subagents working", and 0 gives
// no text.
std::optional<std::string> SessionPaneView::teamDetail() const {
    if (!team_ || !card_->sleeping) return std::nullopt;
    const TeamMember* self = team_->find(card_->session);
    if (self == nullptr) return std::nullopt;
    std::size_t working = 0;
    for (const TeamMember* member : self->allDescendants())
        if (member->standing == TeamMember::Standing::working) ++working;
    if (working == 0) return std::nullopt;
    return working == 1 ? std::string("1 subagent working") : std::to_string(working) + " subagents working";
}

QWidget* SessionPaneView::rowView(const SessionCard::Row& row) {
    auto* view = new QWidget;
    view->setObjectName(QString::fromStdString("row:" + row.label));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new TextLabel(row.label, {.points = 10.5, .colour = &secondaryTextColour()});
    // The fixed width lines up the values of rows stacked in one band.
    label->setFixedWidth(52);
    auto* value =
        new TextLabel(row.value, {.points = 11, .colour = &toneColour(row.tone), .lines = {.lineCap = 3}});
    // The value is cut after three lines, so the tooltip carries the full text.
    value->setToolTipText(row.value);
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addWidget(value, 1);
    return view;
}

std::vector<QWidget*> SessionPaneView::faultViews(const RowsByLabel& rows) {
    std::vector<QWidget*> views;
    // The fixed list puts the error above its detail, whatever order the rows have in the map.
    for (const char* label : {"error", "detail"}) {
        const auto found = rows.find(label);
        if (found != rows.end()) views.push_back(rowView(found->second));
    }
    if (card_->recovery) {
        auto* recovery = new RecoveryStatusView;
        recovery->update(*card_->recovery, icons_);
        views.push_back(recovery);
    }
    return views;
}

std::vector<QWidget*> SessionPaneView::circlesViews(const CirclesNote& note) {
    QPointer<SessionPaneView> self(this);
    // Stays empty when the pane has no handler, so makeNotice can tell whether dismissing is
    // possible. The handler is looked up again when called, since it may have been removed by
    // then.
    std::function<void()> dismiss;
    if (onDismissCircles)
        dismiss = [self] {
            if (self && self->onDismissCircles) self->onDismissCircles();
        };
    std::function<void()> showRuns;
    if (canFollow())
        showRuns = [self] {
            if (self) self->setFollowing(true);
        };
    return CirclesPane::makeNotice(note, icons_ ? icons_->circlesNote() : std::nullopt, std::move(showRuns),
                                   std::move(dismiss));
}

std::vector<QWidget*> SessionPaneView::spendViews(const RowsByLabel& rows) {
    std::vector<QWidget*> views;
    if (request_) views.push_back(sectionTitle("SESSION", secondaryTextColour()));
    if (card_->contextFraction) {
        auto* meter = new ContextMeterView(true);
        meter->setObjectName(QStringLiteral("paneContextMeter"));
        meter->setFraction(*card_->contextFraction);
        meter->setSummary(card_->contextLeft.value_or(""));
        views.push_back(meter);
    }
    // Added in every case, so this band has at least one view even when the context fraction is
    // unknown.
    views.push_back(sessionFactsLine(*card_, rows, density_.sheds, secondaryTextColour()));
    return views;
}

}  // namespace glim::app
