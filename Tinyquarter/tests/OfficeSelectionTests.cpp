/*
 * Drives an office through its public calls and checks what reaches a recording pane, the windows
 * around it and the shell's handlers. Selecting a session makes the office look up a card and pass
 * it to the pane with the actions that card allows. What the user does in the pane travels back
 * through those actions to the handlers in panel->decisions. Card actions are built when the pane
 * is drawn, so a dismiss handler must be set before the selection that should offer it. The
 * fixture shares ownership of the pane, so a test can go on reading it after panel.reset().
 */
#include "Tinyquarter/tests/OfficeFixture.hpp"

#include "Tinyquarter/Decisions/DecisionRouter.hpp"
#include "Tinyquarter/Office/SessionCardSource.hpp"
#include "Tinyquarter/Strip/StripController.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"
#include "Tinyquarter/Windowed/WindowedModeController.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace glim::app {
namespace {

// The two main sessions come from different harnesses, and child is listed under the first of them
// in office().
const SessionID a = fx::session("claude-code", "a");
const SessionID b = fx::session("codex", "b");
const SessionID child = fx::session("claude-code", "a-child");

// What the office handed its pane, as the pane's view will draw it.
struct RecordingPane final : OfficeSessionPane {
    // Keeps only the latest drawing and counts them all. The parameter hides the inherited member
    // of the same name, which carries the pane's general actions and is not touched here.
    void update(const PaneContent& content, PaneCardActions actions) override {
        ++updates;
        shown = content;
        card = std::move(actions);
    }
    void showStatus(const std::optional<std::string>& text, NoticeTone tone) override {
        // Appends, so a test can look at the latest line and can also prove, by the size, that no
        // further one came.
        statuses.emplace_back(text, tone);
    }
    void beginDenyWithReason() override { begun.emplace_back("deny reason"); }
    void beginAlwaysAllow() override { begun.emplace_back("always allow"); }
    void setFloor(const std::optional<scene::FloorPatch>& patch) override { floor = patch; }
    QWidget& widget() override { return view; }
    void setExplanations(Explanations* given) override { explanations = given; }
    void setWatch(PaneWatch* given) override { watch = given; }

    std::optional<std::string> shownSession() const {
        return shown.card ? std::optional(shown.card->session.native) : std::nullopt;
    }

    // Empty when there is no card, when the card has no session card, as with RecordedCards, or
    // when nothing was heard.
    std::optional<std::string> heardAgo() const {
        return shown.card && shown.card->sessionCard && shown.card->sessionCard->summary.heard
                   ? std::optional(shown.card->sessionCard->summary.heard->ago)
                   : std::nullopt;
    }

    int updates = 0;
    PaneContent shown;
    // Bare pointers to things the pane does not own, so whoever gives them must take them back
    // with nullptr before they die.
    Explanations* explanations = nullptr;
    PaneWatch* watch = nullptr;
    // Replaced as a whole by each update, so read it again after each step. An empty function
    // means that the action is not offered.
    PaneCardActions card;
    std::vector<std::pair<std::optional<std::string>, NoticeTone>> statuses;
    std::vector<std::string> begun;
    std::optional<scene::FloorPatch> floor;
    // Held by value, so no parent widget may still have it as a child when that parent is
    // destroyed: Qt deletes children, and this one was not made with new.
    QWidget view;
};

Agent resumable(const SessionID& session) {
    Agent agent = fx::agent(session, fx::working(), 10, "claude");
    // The space in the second argument makes the quoting visible: the command has to read claude
    // --resume 'a b'.
    agent.info.resume = ResumeInvocation{"claude", {"--resume", "a b"}, std::nullopt};
    return agent;
}

Snapshot office() {
    // The first session can be resumed and has two approvals and a question; the second has no
    // resume command and one approval. The 10 given to both agents shows up as "10s ago" when the
    // clock stands at the base date.
    return fx::snapshot({resumable(a), fx::agent(b, fx::idle(), 10, "codex"),
                         fx::childAgent(child, a, fx::working(), "claude")},
                        {fx::approval(a, "r1", 400), fx::approval(a, "r2", 300), fx::approval(b, "r3", 200)},
                        {fx::question(a, "q1", 100)});
}

QueueItem item(PendingRequest request) {
    // The other fields keep their defaults, so a test that needs canPassThroughHere sets it on its
    // own copy.
    return QueueItem{std::move(request)};
}
QueueItem approvalOf(const SessionID& session, const std::string& id) {
    // The 400 matches r1 in office(), while r2 and r3 stand there with 300 and 200. Compare these
    // items with one another, not with those of the snapshot.
    return item({fx::approval(session, id, 400)});
}
QueueItem questionOf(const SessionID& session, const std::string& id) {
    return item({fx::question(session, id, 100)});
}

struct OfficeSelection : OfficeFixture {
    // The member initialiser of recording has run by the time this body does, so pane gets a real
    // object. Both fields must be set before makeOffice, and a test that wants others replaces
    // them first.
    OfficeSelection() {
        cards = std::make_shared<SessionCardSource>();
        pane = recording;
    }

    std::shared_ptr<RecordingPane> recording = std::make_shared<RecordingPane>();
};

TEST_F(OfficeSelection, CardsComeFromTheSessionsOfTheSnapshot) {
    const SessionCardSource source;
    const Snapshot snapshot = office();
    // The last argument is null because no team member is involved: the card comes from the
    // snapshot alone.
    const std::optional<OfficeCard> card = source.card(a, snapshot, fx::baseDate, nullptr);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->session, a);
    EXPECT_FALSE(card->recorded);
    EXPECT_EQ(card->resumeCommand, "claude --resume 'a b'");
    EXPECT_EQ(card->parent, std::nullopt);
    ASSERT_NE(card->sessionCard, nullptr);
    EXPECT_EQ(card->sessionCard->session, a) << "the card the pane and hover card read";

    // The child was made without a resume command, so its card has none, but it does name its
    // parent.
    const std::optional<OfficeCard> sub = source.card(child, snapshot, fx::baseDate, nullptr);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->parent, a);
    EXPECT_EQ(sub->resumeCommand, std::nullopt);
    EXPECT_EQ(source.card(fx::session("pi", "gone"), snapshot, fx::baseDate, nullptr), std::nullopt);
}

TEST_F(OfficeSelection, ThePaneOpensBesideTheRoomAndWidensForAQuestion) {
    auto panel = makeOffice();
    panel->update(office());
    panel->show();
    EXPECT_FALSE(recording->view.isVisible());
    panel->selectSession(a);
    EXPECT_EQ(recording->shownSession(), "a");
    EXPECT_EQ(recording->shown.density, PaneDensity{});
    // The room's 576 and the pane's 320 give a panel 896 wide; the height stays that of the room.
    EXPECT_EQ(panel->contentSize(), (sg::Size{576 + 320, 576}));
    EXPECT_EQ(panel->panel()->size(), QSize(896, 576));
    EXPECT_TRUE(panel->panel()->acceptsKey()) << "the pane takes the keyboard";
    EXPECT_TRUE(recording->view.isVisible());
    EXPECT_EQ(recording->view.geometry(), QRect(0, 0, 320, 576))
        << "at the top right corner the pane stands left";
    EXPECT_EQ(panel->sceneView()->geometry().x(), 320);
    ASSERT_TRUE(recording->floor) << "the portrait stands on the floor under the character";

    // The arguments after the item are the answered questions, the chosen options and the typed
    // text, the last two keyed by question. A question widens the pane from 320 to 460.
    panel->showApproval(questionOf(a, "q1"), {"q1"}, {{"q1", {"main"}}}, {{"q1", "and rebase"}});
    EXPECT_EQ(panel->contentSize().width, 576 + 460);
    EXPECT_EQ(recording->view.width(), 460);
    EXPECT_EQ(recording->shown.answered, std::set<std::string>{"q1"});
    EXPECT_EQ(recording->shown.freeText.at("q1"), "and rebase");
    // The width follows the kind of request in focus, so an approval for the same session brings
    // it back to 320.
    panel->showApproval(approvalOf(a, "r1"), {}, {}, {});
    EXPECT_EQ(panel->contentSize().width, 576 + 320);

    // Answers to q1 come along on purpose: they must vanish together with the refused request and
    // not stay on the selected session's pane.
    panel->showApproval(approvalOf(b, "r3"), {"q1"}, {{"q1", {"main"}}}, {});
    EXPECT_EQ(panel->selectedItem(), std::nullopt) << "another session's request is dropped";
    EXPECT_EQ(recording->shown.item, std::nullopt);
    EXPECT_TRUE(recording->shown.answered.empty());
    EXPECT_TRUE(recording->shown.selections.empty());

    panel->selectSession(std::nullopt);
    EXPECT_EQ(panel->contentSize(), (sg::Size{576, 576}));
    EXPECT_EQ(panel->panel()->size(), QSize(576, 576));
    EXPECT_FALSE(panel->panel()->acceptsKey());
    EXPECT_FALSE(recording->view.isVisible());
    EXPECT_EQ(recording->shownSession(), std::nullopt);
    EXPECT_EQ(recording->statuses.back(), std::pair(std::optional<std::string>(), NoticeTone::secondary))
        << "the status line empties with the selection";
    // The same call was accepted above while its session was selected, so it is the missing
    // selection that drops it.
    panel->showApproval(approvalOf(a, "r1"), {}, {}, {});
    EXPECT_EQ(panel->selectedItem(), std::nullopt) << "a focus without a selection is dropped";
}

TEST_F(OfficeSelection, UnderTheBarThePaneTakesTheKeyboardWhileASessionIsSelected) {
    auto panel = makeOffice();
    // Takes the office by reference, so it is declared after panel and is destroyed before it.
    StripController bar(*panel, defaults);
    panel->update(office());
    bar.show();
    panel->selectSession(b);
    // The bar adds 44 to the height and the pane 320 to the width, which makes 896 by 620.
    EXPECT_EQ(bar.panel()->size(), QSize(576 + 320, 576 + 44));
    EXPECT_TRUE(bar.panel()->acceptsKey());
    panel->selectSession(std::nullopt);
    EXPECT_EQ(bar.panel()->size(), QSize(576, 576 + 44));
    EXPECT_FALSE(bar.panel()->acceptsKey());
}

TEST_F(OfficeSelection, TheOfficesWatchReachesItsPaneAndLeavesItWithIt) {
    auto panel = makeOffice();
    auto watch = std::make_shared<RecordingOfficeWatch>(a);
    panel->setWatch(watch);
    EXPECT_EQ(recording->watch, static_cast<PaneWatch*>(watch.get()));
    // The pane holds a bare pointer, so letting go of the watch must also clear it there, or the
    // pane would keep an address that may no longer be valid.
    panel->setWatch(nullptr);
    EXPECT_EQ(recording->watch, nullptr);
}

TEST_F(OfficeSelection, TheStatusLineKeepsItsNoticeForTheSameRequestOnly) {
    auto panel = makeOffice();
    panel->update(office());
    panel->selectSession(a);
    panel->showApproval(approvalOf(a, "r1"), {}, {}, {});
    EXPECT_EQ(recording->statuses.back().first, std::nullopt) << "a new focus clears the line";
    // The second argument asks for the negative tone, which has to survive along with the text
    // when the same request is shown again.
    panel->showNotice("Denied: the queue refused", true);
    panel->showApproval(approvalOf(a, "r1"), {}, {}, {});
    EXPECT_EQ(recording->statuses.back(),
              std::pair(std::optional<std::string>("Denied: the queue refused"), NoticeTone::negative));
    panel->showApproval(std::nullopt, {}, {}, {});
    EXPECT_EQ(recording->statuses.back().first, "Denied: the queue refused") << "clearing the focus keeps it";
    // Only a different request clears the notice. It outlived a repeated r1 and an empty focus,
    // and r2 ends it.
    panel->showApproval(approvalOf(a, "r2"), {}, {}, {});
    EXPECT_EQ(recording->statuses.back().first, std::nullopt);
}

TEST_F(OfficeSelection, CopiesGoThroughThePasteboard) {
    auto panel = makeOffice();
    panel->update(office());
    panel->selectSession(a);
    // Checked before the call because calling an empty std::function throws.
    ASSERT_TRUE(recording->card.copyResume);
    recording->card.copyResume();
    EXPECT_EQ(pasteboard.string(), "claude --resume 'a b'");
    EXPECT_EQ(recording->statuses.back(),
              std::pair(std::optional<std::string>("copied"), NoticeTone::secondary));
    recording->card.copyID();
    EXPECT_EQ(pasteboard.string(), "a") << "the harness's own identifier alone";

    // The new selection draws the pane again and replaces card, so the copies below belong to the
    // second session.
    panel->selectSession(b);
    EXPECT_FALSE(recording->card.copyResume) << "no resume command, no action";
    recording->card.copyID();
    EXPECT_EQ(pasteboard.string(), "b");

    // The count and the pasteboard text are fixed before the office goes, so a late copy or a late
    // status line would show.
    const std::size_t notices = recording->statuses.size();
    pasteboard.setString("kept");
    panel.reset();
    // The pane still holds this function after the office is destroyed, so it has to notice that
    // the office is gone and do nothing.
    recording->card.copyID();
    EXPECT_EQ(pasteboard.string(), "kept") << "a pane that outlives the office copies nothing";
    EXPECT_EQ(recording->statuses.size(), notices);
}

TEST_F(OfficeSelection, TheShellReachesThePaneThroughItsLink) {
    // makeOffice takes over whatever pane holds at that moment, hence the change before the call
    // and the way back after it.
    pane = nullptr;
    EXPECT_EQ(makeOffice()->pane(), nullptr) << "without a pane the shell shows decisions nowhere";
    pane = recording;

    auto panel = makeOffice();
    panel->update(office());
    // Shared, so it can outlive the panel, as the end of this test has it do.
    std::shared_ptr<OfficePane> link = panel->pane();
    ASSERT_NE(link, nullptr);
    std::vector<std::optional<SessionID>> selections;
    // This handler calls back into the office while selectSession is still running. The selection
    // must therefore be in place before the handler is called, and nothing after it may clear the
    // focus, or the request given here would be lost.
    panel->decisions.onSelectionChanged = [&](const std::optional<SessionID>& session) {
        selections.push_back(session);
        link->showApproval(approvalOf(a, "r1"), {}, {}, {});
    };
    panel->selectSession(a);
    EXPECT_EQ(selections, std::vector<std::optional<SessionID>>{a});
    EXPECT_EQ(link->selectedSession(), a);
    EXPECT_EQ(link->selectedItem(), approvalOf(a, "r1"))
        << "the shell's focus, given while it heard of the selection";
    EXPECT_EQ(recording->shown.item, approvalOf(a, "r1"));

    // Session and request must both match what is shown: r2 has the right session but is not in
    // focus, and the other session's r1 shares only its identifier.
    link->revealDenyReason(approvalOf(a, "r2"));
    link->revealAlwaysAllow(approvalOf(a, "r2"));
    link->revealDenyReason(approvalOf(b, "r1"));
    EXPECT_TRUE(recording->begun.empty()) << "only the request the pane shows";
    link->revealDenyReason(approvalOf(a, "r1"));
    link->revealAlwaysAllow(approvalOf(a, "r1"));
    EXPECT_EQ(recording->begun, (std::vector<std::string>{"deny reason", "always allow"}));
    link->showNotice("Approved", false);
    EXPECT_EQ(recording->statuses.back().first, "Approved");

    panel.reset();
    // From here on the link answers as if nothing were selected, and a notice sent through it
    // never reaches the pane.
    EXPECT_EQ(link->selectedSession(), std::nullopt) << "a task that outlives the office finds nothing";
    link->showNotice("late", false);
    EXPECT_EQ(recording->statuses.back().first, "Approved");
}

TEST_F(OfficeSelection, ThePanesActionsReachTheShellForTheSelectedSession) {
    auto panel = makeOffice();
    panel->update(office());
    std::vector<std::string> heard;
    panel->decisions.onDecide = [&](const SessionID& session, const ApprovalDecision&) {
        heard.push_back("decide " + session.native);
    };
    panel->decisions.onAnswer = [&](const SessionID& session,
                                    const DecisionRouter::AnswerOperation& operation) {
        // An operation that is neither Choose nor Type is recorded as a submit.
        if (const auto* choose = std::get_if<DecisionRouter::Choose>(&operation))
            heard.push_back("choose " + session.native + " " + choose->question + " " +
                            std::to_string(choose->option));
        else if (const auto* type = std::get_if<DecisionRouter::Type>(&operation))
            heard.push_back("type " + session.native + " " + type->question + " " + type->text);
        else
            heard.push_back("submit " + session.native);
    };
    panel->decisions.onPassThrough = [&](const SessionID& session, const PendingRequestID& request) {
        heard.push_back("pass " + session.native + " " + request.description());
    };
    // Safe to keep as a reference through the whole test, because update replaces card and leaves
    // this member in place.
    PaneActions& actions = recording->actions;
    actions.decide(ApprovalDecision{});
    EXPECT_TRUE(heard.empty()) << "nothing without a selection";

    panel->selectSession(a);
    // No request is in focus yet, so deciding and answering need no more than a selected session,
    // whose identifier the office adds.
    actions.decide(ApprovalDecision{});
    actions.choose("q1", 1);
    actions.freeText("q1", "rebase first");
    actions.submit();
    EXPECT_FALSE(recording->card.passThrough) << "nothing focused, nothing to hand back";
    QueueItem handable = approvalOf(a, "r1");
    // Handing back is offered for the request in focus and only when this flag is set; r2 below
    // keeps the default and loses the action.
    handable.canPassThroughHere = true;
    panel->showApproval(handable, {}, {}, {});
    ASSERT_TRUE(recording->card.passThrough);
    recording->card.passThrough();
    EXPECT_EQ(heard, (std::vector<std::string>{"decide a", "choose a q1 1", "type a q1 rebase first",
                                               "submit a", "pass a r1"}));
    panel->showApproval(approvalOf(a, "r2"), {}, {}, {});
    EXPECT_FALSE(recording->card.passThrough) << "a request that cannot be handed back here";

    // The pane can change the selection itself, and closing it is the same as selecting nothing.
    actions.selectSession(b);
    EXPECT_EQ(panel->selectedSession(), b);
    actions.close();
    EXPECT_EQ(panel->selectedSession(), std::nullopt);
}

TEST_F(OfficeSelection, RulesAndReasonsAnswerEvenOnceTheOfficeIsGone) {
    auto panel = makeOffice();
    panel->update(office());
    const QueueItem shown = approvalOf(a, "r1");
    std::vector<ResolutionOutcome> outcomes;
    const auto record = [&](const ResolutionOutcome& outcome) { outcomes.push_back(outcome); };
    // What the caller must hear when nobody can carry the request: a failure that names it, not
    // silence.
    const ResolutionOutcome unavailable{
        ResolutionOutcome::Failed{shown.id(), "Approval queue is unavailable."}};

    // No handler for rules was set, so the failure comes back within this very call.
    recording->actions.alwaysAllow(shown, ApprovalRuleMatch{}, record);
    EXPECT_EQ(outcomes, std::vector<ResolutionOutcome>{unavailable}) << "no shell to carry it";

    std::vector<PendingRequest> carried;
    // Sends the reason back as the failure text, so the outcome proves that the words came
    // through: "not on main" goes in and returns in outcomes.back().
    panel->decisions.onDenyWithReason = [&](const PendingRequest& request, const std::string& reason,
                                            const DecisionRouter::OutcomeHandler& done) {
        carried.push_back(request);
        done(ResolutionOutcome{ResolutionOutcome::Failed{request.id(), reason}});
    };
    recording->actions.denyWithReason(shown, "not on main", record);
    EXPECT_EQ(carried, std::vector<PendingRequest>{shown.request});
    EXPECT_EQ(outcomes.back(), (ResolutionOutcome{ResolutionOutcome::Failed{shown.id(), "not on main"}}));

    // The handler goes with the office, so carried stays at one, while each of the two calls below
    // still gets exactly one answer.
    panel.reset();
    outcomes.clear();
    recording->actions.alwaysAllow(shown, ApprovalRuleMatch{}, record);
    recording->actions.denyWithReason(shown, "not on main", record);
    EXPECT_EQ(outcomes, (std::vector<ResolutionOutcome>{unavailable, unavailable}));
    EXPECT_EQ(carried.size(), 1u);
    // These two give no answer to compare. What counts is that they return without touching the
    // destroyed office.
    recording->actions.close();
    recording->actions.decide(ApprovalDecision{});
}

// A finished team member's card, as the team views will record it.
struct RecordedCards final : OfficeCardSource {
    std::optional<OfficeCard> card(const SessionID& session, const Snapshot&, Date,
                                   const TeamMember*) const override {
        // The second field marks the card as recorded, which holds for the second session alone.
        // The session card stays null, so code that reads it must check first.
        return OfficeCard{session, session == b};
    }
};

TEST_F(OfficeSelection, ARecordedCardCanNeitherBeOpenedNorDismissed) {
    // Set before makeOffice, because the office takes its card source when it is made.
    cards = std::make_shared<RecordedCards>();
    auto panel = makeOffice();
    panel->update(office());
    std::vector<std::string> heard;
    panel->decisions.onOpen = [&](const SessionID& session, const SessionOpener::Action&) {
        heard.push_back("open " + session.native);
    };
    panel->decisions.onDismiss = [&](const SessionID& session) {
        heard.push_back("dismiss " + session.native);
    };
    panel->selectSession(a);
    ASSERT_TRUE(recording->card.open);
    ASSERT_TRUE(recording->card.dismiss);
    recording->card.open(SessionOpener::Action{});
    recording->card.dismiss();
    EXPECT_EQ(heard, (std::vector<std::string>{"open a", "dismiss a"}));
    // Same handlers, same office: the recorded flag alone takes both actions away.
    panel->selectSession(b);
    EXPECT_FALSE(recording->card.open);
    EXPECT_FALSE(recording->card.dismiss);
    EXPECT_TRUE(recording->card.copyID) << "a recorded card can still be copied";
}

// A lead with a live subagent in the room and a finished one known only from the harness's record.
struct OfficeTeam : OfficeSelection {
    const SessionID lead = teamfx::sid("lead");
    const SessionID working = teamfx::sid("working");
    const SessionID finished = teamfx::sid("finished");
    const Snapshot room =
        fx::snapshot({teamfx::live("lead", fx::idle()), teamfx::live("working", fx::working(), "lead")});
    // Replies are kept here unanswered, so a test decides when the tree arrives and can look at
    // the pane before and after.
    std::vector<TeamRosterSource::TreeReply> fetches;

    std::unique_ptr<OfficePanelController> makeTeamOffice() {
        auto panel = makeOffice();
        auto rosters = std::make_shared<TeamRosterSource>(*clock);
        rosters->setProvider([this](const SessionID&, TeamRosterSource::TreeReply reply) {
            fetches.push_back(std::move(reply));
        });
        // The rosters must be in place before a session is selected, since the selection is what
        // asks for the lead's tree.
        panel->teamRosters = rosters;
        panel->update(room);
        return panel;
    }
    void answerFetch() {
        // The ASSERT macros need a function returning void, and on failure they leave this helper
        // only, not the test that called it.
        ASSERT_EQ(fetches.size(), 1u);
        // The list is emptied before the reply runs. The reply draws the pane again, and a fetch
        // started by that would otherwise grow the vector that holds the running function.
        std::exchange(fetches, {})
            .front()(teamfx::tree("lead", {teamfx::record("working", "lead", std::nullopt),
                                           teamfx::record("finished", "lead")}));
    }
};

TEST_F(OfficeTeam, ALeadsPaneGetsItsTeamAndTheFetchedTreeDrawsItAgain) {
    auto panel = makeTeamOffice();
    // Selecting the lead starts one fetch and draws the pane at once from the snapshot, which
    // knows a single subagent.
    panel->selectSession(lead);
    ASSERT_TRUE(recording->shown.team) << "the live subagent makes a team before any tree is fetched";
    EXPECT_EQ(teamfx::childNames(*recording->shown.team), std::vector<std::string>{"working"});
    EXPECT_FALSE(panel->sessionCard(finished)) << "a member nobody has heard of yet has no card";

    // No update or selection follows, so the reply itself has to redraw the pane, now with both
    // children.
    answerFetch();
    ASSERT_TRUE(recording->shown.team) << "the fetched tree drew the pane again";
    EXPECT_EQ(recording->shown.team->id, lead);
    EXPECT_EQ(recording->shown.team->children.size(), 2u);
    // The clock has not moved since the fetch, so the refresh finds the tree still fresh.
    panel->refreshWatch();
    EXPECT_TRUE(fetches.empty()) << "a team is fetched again only five seconds later";
}

TEST_F(OfficeTeam, AFinishedMemberIsSelectedWithItsRecordedCardUnderItsLead) {
    auto panel = makeTeamOffice();
    panel->selectSession(lead);
    // Must come before the member is selected: until the tree arrives the office has no card for
    // it, as it is missing from the snapshot.
    answerFetch();
    std::vector<std::string> heard;
    panel->decisions.onOpen = [&](const SessionID& session, const SessionOpener::Action&) {
        heard.push_back(session.native);
    };
    panel->decisions.onDismiss = [&](const SessionID& session) { heard.push_back(session.native); };
    panel->selectSession(finished);
    ASSERT_EQ(recording->shownSession(), "finished");
    ASSERT_TRUE(recording->shown.card);
    EXPECT_TRUE(recording->shown.card->recorded);
    EXPECT_EQ(recording->shown.card->parent, lead);
    ASSERT_NE(recording->shown.card->sessionCard, nullptr);
    EXPECT_TRUE(recording->shown.card->sessionCard->isRecorded);
    EXPECT_FALSE(recording->card.open) << "a recorded member cannot be opened";
    EXPECT_FALSE(recording->card.dismiss);
    ASSERT_TRUE(recording->shown.team);
    EXPECT_EQ(recording->shown.team->id, lead) << "the member's pane has the whole team for its parent link";
    // This member is both in the snapshot and in the fetched tree. The live session wins, so its
    // card is not marked as recorded.
    EXPECT_TRUE(panel->sessionCard(working)) << "a live member's card is its session's";
    EXPECT_FALSE(panel->sessionCard(working)->recorded);
}

TEST_F(OfficeSelection, ATeamMemberIsDismissedThroughTheShellWhenItCanDismiss) {
    auto panel = makeOffice();
    panel->update(office());
    panel->selectSession(a);
    EXPECT_FALSE(recording->card.dismissSubagent) << "without the shell's dismiss the team lines offer none";
    std::vector<std::string> heard;
    panel->decisions.onDismiss = [&](const SessionID& session) {
        heard.push_back("dismiss " + session.native);
    };
    // Setting the handler does not change a pane already drawn. Selecting another session draws it
    // anew, and now the action is there.
    panel->selectSession(b);
    ASSERT_TRUE(recording->card.dismissSubagent);
    // The identifier is in no snapshot and differs from the selected one; the handler receives it
    // as given.
    recording->card.dismissSubagent(SessionID{b.harness, "sub"});
    EXPECT_EQ(heard, std::vector<std::string>{"dismiss sub"});
}

TEST_F(OfficeSelection, ThePanesSessionActionsReachTheShellAndAnswerWithoutIt) {
    auto panel = makeOffice();
    panel->update(office());
    PaneActions& actions = recording->actions;
    std::vector<std::string> answers;
    const auto prepare = [&] {
        // The answer is either a text saying why it failed or a target with a token. Both are
        // reduced to one string, so a single list can hold them.
        actions.prepareInterrupt(a, [&](PaneActions::InterruptTargetAnswer answer) {
            answers.push_back(std::holds_alternative<std::string>(answer)
                                  ? std::get<std::string>(answer)
                                  : std::get<SessionInterruptTarget>(answer).token);
        });
    };
    prepare();
    // Called with no handler set; a missing failure would be noted as "sent", so the count below
    // proves only that an answer came.
    actions.interrupt(
        {a, "tok"}, [&](std::optional<std::string> failure) { answers.push_back(failure.value_or("sent")); });
    ASSERT_EQ(answers.size(), 2u) << "without the shell both still answer";
    EXPECT_NE(answers[0].find("unavailable"), std::string::npos);

    std::vector<std::string> heard;
    panel->decisions.onPrepareInterrupt = [&](const SessionID& session, auto done) {
        heard.push_back("prepare " + session.native);
        // Answers before returning, so the token is in answers as soon as prepare() is done.
        done(SessionInterruptTarget{session, "tok"});
    };
    panel->decisions.onSetPassthrough = [&](const SessionID& session, bool on) {
        heard.push_back("passthrough " + session.native + (on ? " on" : " off"));
    };
    panel->decisions.onDismissCircles = [&](const SessionID& session) {
        heard.push_back("circles " + session.native);
    };
    panel->decisions.onOpen = [&](const SessionID& session, const SessionOpener::Action&) {
        heard.push_back("open " + session.native);
    };
    answers.clear();
    prepare();
    actions.setPassthrough(b, true);
    actions.dismissCircles(a);
    // Nothing is selected yet, so this call is dropped and five calls leave four entries. The
    // three before it name their session themselves and need no selection.
    actions.openRequest(SessionOpener::Action{});
    panel->selectSession(a);
    actions.openRequest(SessionOpener::Action{});
    EXPECT_EQ(answers, std::vector<std::string>{"tok"});
    EXPECT_EQ(heard, (std::vector<std::string>{"prepare a", "passthrough b on", "circles a", "open a"}))
        << "a request opens only for a selected session";
}

TEST_F(OfficeSelection, ThePaneShowsLessInASmallerRoom) {
    struct Case {
        bool windowed;
        OfficeViewSize size;
        PaneDensity density;
    };
    // As the room shrinks from full to compact the entries fall from 11 to 7 to 3 and the set of
    // names grows from none to one to three. In a window even the compact size gives the full
    // density.
    for (const Case& each :
         std::vector<Case>{{false, OfficeViewSize::compact, {3, {"files", "cwd", "model"}, false}},
                           {false, OfficeViewSize::medium, {7, {"files"}, true}},
                           {false, OfficeViewSize::full, {11, {}, true}},
                           {true, OfficeViewSize::compact, {11, {}, true}}})
        EXPECT_EQ(PaneDensity::forHost(each.windowed, each.size), each.density) << rawValue(each.size);

    // Stored before makeOffice, so that the office starts out compact.
    defaults->setText("OfficeViewSize", "compact");
    auto panel = makeOffice();
    panel->update(office());
    panel->selectSession(a);
    EXPECT_EQ(recording->shown.density.tailEntries, 3);
    EXPECT_EQ(recording->view.geometry(), QRect(0, 0, 320, 256)) << "as high as the room";

    StripController bar(*panel, defaults);
    bar.show();
    // One click goes a single step, from compact to medium: the entries rise from 3 to 7, the pane
    // grows from 256 to 448, and the new size is stored. The session stays selected throughout.
    bar.bar().officeSizeButton().click();
    EXPECT_EQ(panel->viewSize(), OfficeViewSize::medium);
    EXPECT_EQ(recording->shown.density, (PaneDensity{7, {"files"}, true}))
        << "the pane follows the size at once";
    EXPECT_EQ(recording->view.height(), 448) << "as high as the medium room";
    EXPECT_EQ(defaults->text("OfficeViewSize"), "medium");
}

TEST_F(OfficeSelection, InTheWindowThePaneStandsRightOfTheRoomAtFullDensity) {
    defaults->setText("OfficeViewSize", "compact");
    // Shared, because the window controller takes the office as a shared_ptr.
    std::shared_ptr<OfficePanelController> panel = makeOffice();
    WindowedModeController window(panel, AppEdition::standard, defaults);
    panel->update(office());
    window.show();
    // At one scale the room and the pane fit the test's 800-point screen side by side.
    const auto room1x = scene::OfficeLayout::standard().roomSize;
    window.resize(static_cast<int>(room1x.width), static_cast<int>(room1x.height) + StripBarView::height);
    // Lets Qt deliver pending resize and layout events, so the sizes measured next are the settled
    // ones. The same is needed after each selection below.
    QApplication::processEvents();
    const QSize alone = window.size();
    const QSize roomAlone = panel->sceneView()->size();
    panel->selectSession(a);
    QApplication::processEvents();
    EXPECT_EQ(recording->shown.density, PaneDensity{}) << "the window keeps its density at every size";
    EXPECT_EQ(window.size(), alone + QSize(320, 0)) << "the window widens by the pane";
    const QWidget& content = panel->content();
    EXPECT_EQ(recording->view.geometry(), QRect(content.width() - 320, 0, 320, content.height()));
    const QRect room = panel->sceneView()->geometry();
    EXPECT_EQ(room.size(), roomAlone) << "the room keeps its scale";
    // The middle of the room has to lie in the middle of what is left once the pane's 320 is taken
    // off, which also shows that the two do not overlap.
    EXPECT_EQ(room.x() + room.width() / 2, (content.width() - 320) / 2) << "the room stays left of the pane";
    panel->selectSession(std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(recording->view.isVisible());
    EXPECT_EQ(window.size(), alone) << "and narrows again when the pane goes";
}

// Every host the office lives in, and the ways each takes the office out of sight.
TEST_F(OfficeSelection, ThePanesSecondRunsOnlyWhileThePaneCanBeSeen) {
    struct Host {
        std::string name;
        std::function<void(std::shared_ptr<OfficePanelController>&)> host;
        std::function<void()> hide;
        std::function<void()> show;
    };
    // Declared outside the loop because the lambdas below hold all three by reference and must act
    // on the objects of the current round. With panel first, an early return destroys the bar and
    // the window before the office.
    std::shared_ptr<OfficePanelController> panel;
    std::unique_ptr<StripController> bar;
    std::unique_ptr<WindowedModeController> window;
    const auto underBar = [&](std::shared_ptr<OfficePanelController>& office) {
        bar = std::make_unique<StripController>(*office, defaults);
        bar->show();
    };
    const auto inWindow = [&](std::shared_ptr<OfficePanelController>& office) {
        window = std::make_unique<WindowedModeController>(office, AppEdition::standard, defaults);
        window->show();
    };
    // The bar's host appears twice, since the office can vanish with the whole bar or be hidden
    // beneath a bar that stays.
    const std::vector<Host> hosts{
        {"own panel", [](auto& office) { office->show(); }, [&] { panel->hide(); }, [&] { panel->show(); }},
        {"bar hidden", underBar, [&] { bar->hide(); }, [&] { bar->show(); }},
        {"office hidden under the bar", underBar, [&] { panel->hide(); }, [&] { panel->show(); }},
        {"window minimised", inWindow, [&] { window->showMinimized(); }, [&] { window->show(); }},
        {"window closed", inWindow, [&] { window->hide(); }, [&] { window->show(); }},
    };
    // Counts the repeating timers of exactly one second. The timers are shared by all rounds, so
    // each round has to end with none or the next would find two.
    const auto ticking = [&] { return std::ranges::count(timers.repeatingIntervals(), 1.0); };
    for (const Host& each : hosts) {
        SCOPED_TRACE(each.name);
        // An earlier round left the clock 301 s further on; setting it back makes the ages below
        // the same for each host.
        clock->setNow(fx::baseDate);
        panel = makeOffice();
        panel->update(office());
        each.host(panel);
        QApplication::processEvents();
        panel->selectSession(a);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(ticking(), 1);
        EXPECT_EQ(recording->heardAgo(), "10s ago");
        // The clock moves before the timers, so the tick reads the new time and the age goes from
        // 10 to 11 s.
        clock->advance(std::chrono::seconds(1));
        timers.advance(1);
        EXPECT_EQ(recording->heardAgo(), "11s ago") << "the pane's age follows the clock while seen";

        each.hide();
        QApplication::processEvents();
        EXPECT_EQ(ticking(), 0) << "nothing wakes while the pane cannot be seen";
        const int hiddenUpdates = recording->updates;
        clock->advance(std::chrono::minutes(5));
        // A one-second timer left running would fire some 300 times here, and the count of updates
        // would rise.
        timers.advance(300);
        EXPECT_EQ(recording->updates, hiddenUpdates);

        each.show();
        QApplication::processEvents();
        // 10 s at the start, 1 s while seen and 300 s while hidden make 311 s, or 5m 11s. The text
        // is right before any further tick.
        EXPECT_EQ(recording->heardAgo(), "5m 11s ago")
            << "shown again, the pane is brought up to date at once";
        EXPECT_EQ(ticking(), 1);
        panel->selectSession(std::nullopt);
        EXPECT_EQ(ticking(), 0);
        // The bar and the window were built on the office, so they go before it.
        bar.reset();
        window.reset();
        panel.reset();
    }
}

// With the pane open left of the room, the hover card stands at its character, inside the room,
// and counts on with the pane's own second, where its character is then.
TEST_F(OfficeSelection, TheHoverCardStandsAtItsCharacterBesideThePaneAndCountsWithIt) {
    auto panel = makeOffice();
    auto hover = std::make_shared<RecordingHoverCard>();
    panel->setHoverCard(hover);
    panel->update(office());
    panel->show();
    QApplication::processEvents();
    panel->selectSession(a);
    ASSERT_EQ(panel->sceneView()->geometry().x(), 320) << "at the top right corner the pane stands left";
    const double roomLeft = 320;
    const double roomRight = roomLeft + panel->roomSize().width;
    // Returns an AssertionResult, so a failure prints the positions and not just false.
    const auto standsAt = [&](const SessionID& session) {
        const std::optional<sg::Rect> character = panel->scene()->agentFrame(session);
        const std::optional<sg::Rect>& frame = panel->placedHoverCardFrame();
        if (!character || !frame) return ::testing::AssertionFailure() << "no character or no card";
        // The character is placed in scene coordinates and the card in those of the content, so
        // the point goes through the view before the two are compared.
        const double x = panel->sceneView()
                             ->mapTo(&panel->content(),
                                     *panel->sceneView()->fromScene({character->midX(), character->maxY()}))
                             .x();
        // The card must cover the character's x and keep 8 from both edges of the room, with half
        // a point allowed for rounding. For a room 576 wide that means between 328 and 888.
        if (frame->minX() > x || frame->maxX() < x || frame->minX() < roomLeft + 8 - 0.5 ||
            frame->maxX() > roomRight - 8 + 0.5)
            return ::testing::AssertionFailure()
                   << "the card spans " << frame->minX() << " to " << frame->maxX() << " for a character at "
                   << x << " in a room from " << roomLeft << " to " << roomRight;
        return ::testing::AssertionSuccess();
    };
    for (const SessionID& session : {a, b}) {
        SCOPED_TRACE(session.native);
        // Looks for a point that hits the character, so the test does not depend on where in the
        // room it stands.
        const auto on =
            contentPointWhere(*panel, [&](sg::Point p) { return panel->scene()->sessionAt(p) == session; });
        ASSERT_TRUE(on);
        movePointer(panel->content(), *on);
        ASSERT_EQ(panel->hoveredSession(), session);
        EXPECT_TRUE(standsAt(session));
    }

    ASSERT_TRUE(hover->last && hover->last->sessionCard);
    const auto heard = [](const OfficeCard& card) {
        return card.sessionCard->summary.heard ? std::optional(card.sessionCard->summary.heard->ago)
                                               : std::nullopt;
    };
    // The pointer now rests on the second session while the pane shows the first. Both agents were
    // made with the same age, so the two texts can be compared.
    const std::optional<std::string> before = heard(*hover->last);
    // The clock jumps 65 s but the timers only 1 s. A single tick has to show the whole gap, so
    // the age must be worked out from the clock and not counted up tick by tick.
    clock->advance(std::chrono::seconds(65));
    timers.advance(1);
    ASSERT_TRUE(hover->last && hover->last->sessionCard);
    EXPECT_NE(heard(*hover->last), before) << "the card's count stood still";
    EXPECT_EQ(heard(*hover->last), heard(*recording->shown.card)) << "the card counts with the pane";
    EXPECT_TRUE(standsAt(b));
}

TEST_F(OfficeSelection, ArtThatFailsTakesThePaneWithIt) {
    // Points at a folder without the office's art, so the scene cannot be built, and the shell
    // sees the same null as when no pane was given.
    auto panel = makeOffice(directory.path() + "/no-art");
    EXPECT_EQ(panel->pane(), nullptr);
    EXPECT_EQ(recording->view.parentWidget(), nullptr) << "the pane's view is handed back, not deleted";
    // Updating and selecting must still work without a pane, and the width stays at 576 with no
    // 320 added.
    panel->update(office());
    panel->selectSession(a);
    EXPECT_EQ(panel->contentSize(), (sg::Size{576, 576}));
}

}  // namespace
}  // namespace glim::app
