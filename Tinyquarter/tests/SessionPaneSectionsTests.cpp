/*
 * Feeds a SessionPaneView hand-built cards, team rosters and queue items, then reads back the
 * labels, buttons and rows its bands end up with. Data runs one way: agents and subagent records
 * become a Snapshot and a TeamMember roster, SessionCard turns them into a card, and show() pushes
 * the card into the pane. Widgets are looked up by band name and object name, after widgets
 * waiting for deletion have been flushed out. The fixture owns the clock and the timers that its
 * panes use, so a test moves time by assigning to now. One test calls tailActivities directly
 * without a pane, and the last one writes pictures instead of checking values.
 */
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionPane/ActivityTail.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Team/TeamProseView.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;
using Activity = SessionCard::Activity;
using teamfx::sid;

// A live call has no outcome and is not final. A finished one is final and counts as succeeded, so
// tests that need a failure overwrite outcome on the built entry afterwards.
Activity ran(std::int64_t id, std::string text, bool live = false) {
    return {.kind = Activity::Kind::ran,
            .text = std::move(text),
            .isLive = live,
            .isFinal = !live,
            .id = id,
            .outcome = live ? std::nullopt : std::optional(ToolOutcome{ToolOutcome::Succeeded{}})};
}

// Speech is final from the start and carries no outcome, unlike a finished command from ran().
Activity said(std::int64_t id, std::string text) {
    return {.kind = Activity::Kind::said, .text = std::move(text), .isFinal = true, .id = id};
}

// The result points into the snapshot, so the snapshot must outlive it. Null means that no agent
// with this id is in the snapshot; the subagent test uses that to choose how it builds the card.
const Agent* agentOf(const Snapshot& snapshot, const std::string& native) {
    for (const auto& agent : snapshot.agents)
        if (agent->id == sid(native)) return &*agent;
    return nullptr;
}

// Keeps the order and the raw text, surrounding whitespace included, so a comparison also shows
// that entries were passed on untrimmed.
std::vector<std::string> textsOf(const std::vector<Activity>& activities) {
    std::vector<std::string> texts;
    for (const Activity& each : activities) texts.push_back(each.text);
    return texts;
}

class SessionPaneSectionsTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, and gtest runs SetUp
    // before the test body that makes the pane.
    void SetUp() override { glim::testing::qtApplication(); }

    // The clock closure captures the fixture and reads its now on each call, so a test can move
    // time after the pane exists. For the same reason the pane must not outlive the fixture. The
    // mouse is reported as not pressed, which keeps the real pointer out of the result.
    std::unique_ptr<SessionPaneView> makePane(AgentIconRenderer* icons = nullptr) {
        auto pane = std::make_unique<SessionPaneView>(icons, timers);
        pane->mouseIsDownInside = [] { return false; };
        pane->now = [this] { return now; };
        pane->resize(320, 640);
        return pane;
    }
    // Widgets released with deleteLater stay in the tree until a DeferredDelete event reaches
    // them, and no event loop runs here. Without the flush, findChild could still return a button
    // or line that the update has just replaced.
    static void show(SessionPaneView& pane, const SessionCard& card,
                     const std::optional<QueueItem>& item = {},
                     const std::optional<TeamMember>& team = std::nullopt) {
        pane.update(card, item, {}, {}, {}, {}, team);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Visibility is asked relative to the band, because the tests don't put the pane on screen and
    // plain isVisible would be false for its labels. It also means that a hidden band still lists
    // its labels, so an empty result says that there are none, not merely that the band is hidden.
    static std::vector<std::string> texts(SessionPaneView& pane, const char* band) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* view = pane.band(band);
        std::vector<std::string> all;
        for (TextLabel* label : view->findChildren<TextLabel*>())
            if (label->isVisibleTo(view)) all.push_back(label->text().toStdString());
        return all;
    }
    // isHidden looks at the band's own flag, not at whether its window is on screen, so it works
    // for a pane that was not shown.
    static bool shown(SessionPaneView& pane, const char* band) { return !pane.band(band)->isHidden(); }

    // The lead works with a live reviewer; the record adds a tester that finished without a last
    // message, a fixer that was stopped after replying, and a scout whose run ended unrecorded.
    Snapshot teamSnapshot() const {
        // Only the lead and the reviewer are agents here. The other three members exist solely as
        // records in team(), so agentOf returns null for them.
        return fx::snapshot(
            {teamfx::live("lead", fx::working()), teamfx::live("reviewer", fx::working(), "lead")});
    }
    // The roster result is dereferenced unchecked, so the lead must have one in the snapshot
    // passed in. The reviewer comes first in the list, and later tests reach it through
    // children.front(). Reviewer and scout both have a record without an ending; what tells them
    // apart is that only the reviewer is live in the snapshot.
    TeamMember team(const Snapshot& snapshot) const {
        SubagentRecord reviewer = teamfx::record("reviewer", "lead", std::nullopt);
        reviewer.task = "Review the login change.";
        SubagentRecord tester = teamfx::record("tester", "lead");
        tester.task = "Run the login tests.";
        SubagentRecord fixer = teamfx::record("fixer", "lead", SubagentRecord::Ending::stopped);
        fixer.task = "Fix the flaky test.";
        fixer.finalReply = "Stopped before finishing.";
        SubagentRecord scout = teamfx::record("scout", "lead", std::nullopt);
        return *TeamMember::buildRoster(sid("lead"), teamfx::tree("lead", {reviewer, tester, fixer, scout}),
                                        snapshot);
    }

    desktop::ManualUiTimers timers;
    // Panes read this through the closure set in makePane, while cards take its value at the
    // moment they are built.
    Date now = fx::baseDate;
};

// Runs each member through a fresh pane, so nothing can carry over from one case to the next.
TEST_F(SessionPaneSectionsTest, ASubagentLinksUpToItsLeadAndSaysWhatItsRecordHolds) {
    const Snapshot snapshot = teamSnapshot();
    const TeamMember lead = team(snapshot);
    const std::string gone = "Read from the harness's record. This subagent is no longer running.";
    const std::string silent = "No last message was recorded.";
    struct Case {
        std::string member;
        std::vector<std::string> record;
        std::optional<std::string> task;
    };
    // The expected lines follow from the records. The reviewer still runs, so only the task
    // heading appears. The tester is gone and left no reply, which gives both notices. The fixer
    // is gone but has a final reply, so the notice about a missing message drops out. The scout
    // has no task, so the heading is absent too.
    const std::vector<Case> cases{
        {"reviewer", {"ITS TASK"}, "Review the login change."},
        {"tester", {gone, silent, "ITS TASK"}, "Run the login tests."},
        {"fixer", {gone, "ITS TASK"}, "Fix the flaky test."},
        {"scout", {gone, silent}, std::nullopt},
    };
    for (const Case& each : cases) {
        const TeamMember& member = *lead.find(sid(each.member));
        // Only the reviewer is found here and gets a card from its agent; tester, fixer and scout
        // take the path that builds a card from the roster entry.
        const Agent* agent = agentOf(snapshot, each.member);
        const SessionCard card = agent ? SessionCard::build(*agent, snapshot, now)
                                       : SessionCard::buildForTeamMember(member, lead, snapshot);
        auto pane = makePane();
        show(*pane, card, std::nullopt, lead);
        auto* link = pane->band("parentBand")->findChild<PaneButton*>("relationship-parent-lead");
        ASSERT_NE(link, nullptr) << each.member;
        EXPECT_EQ(link->text().toStdString(), "Subagent of lead") << each.member;
        EXPECT_TRUE(link->isEnabled()) << each.member << ": the lead still runs";
        EXPECT_EQ(texts(*pane, "recordBand"), each.record) << each.member;
        // Stays empty when the band holds no prose view, so the scout's case checks that the view
        // is absent and not just blank.
        std::optional<std::string> task;
        // The prose view has no meta-object of its own to find it by.
        for (QWidget* view : pane->band("recordBand")->findChildren<QWidget*>())
            if (auto* prose = dynamic_cast<TeamProseView*>(view)) task = prose->text().toStdString();
        EXPECT_EQ(task, each.task) << each.member;
        EXPECT_FALSE(shown(*pane, "relationshipBand")) << each.member << " has no team below it";
    }
}

// Sends three snapshots through the same pane, so each step also checks that what the step before
// displayed has been taken down. No roster is passed, so the relations shown must come from the
// card.
TEST_F(SessionPaneSectionsTest, ALeadOutsideAnyTeamShowsItsSubagentsOrNothing) {
    // The child names a lead that is not in the snapshot. The link is still drawn, but it has
    // nowhere to go and must be disabled.
    const Snapshot orphaned = fx::snapshot({teamfx::live("child", fx::working(), "ended-lead")});
    auto pane = makePane();
    show(*pane, SessionCard::build(*agentOf(orphaned, "child"), orphaned, now));
    auto* link = pane->band("parentBand")->findChild<PaneButton*>("relationship-parent-ended-lead");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isEnabled()) << "the lead ended and is in no team";

    const Snapshot alone = fx::snapshot({teamfx::live("lead", fx::working())});
    show(*pane, SessionCard::build(*agentOf(alone, "lead"), alone, now));
    EXPECT_FALSE(shown(*pane, "parentBand"));
    EXPECT_FALSE(shown(*pane, "relationshipBand"));
    EXPECT_TRUE(texts(*pane, "relationshipBand").empty());

    const Snapshot family =
        fx::snapshot({teamfx::live("lead", fx::working()), teamfx::live("child", fx::working(), "lead")});
    show(*pane, SessionCard::build(*agentOf(family, "lead"), family, now));
    EXPECT_TRUE(shown(*pane, "relationshipBand"));
    const std::vector<std::string> listed = texts(*pane, "relationshipBand");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Subagent"), listed.end());
}

// Identity is checked by widget address: equal pointers after an update mean that the line was
// kept, a different one means that it was rebuilt.
TEST_F(SessionPaneSectionsTest, TheTeamLinesAreKeptOverUpdatesWhileTheirStatusTextsMove) {
    const Snapshot snapshot = teamSnapshot();
    const TeamMember lead = team(snapshot);
    const SessionCard card = SessionCard::build(*agentOf(snapshot, "lead"), snapshot, now);
    auto pane = makePane();
    show(*pane, card, std::nullopt, lead);
    ASSERT_TRUE(shown(*pane, "relationshipBand"));
    const QWidget* line = pane->band("relationshipBand")->findChild<QWidget*>("team-line-reviewer");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(pane->teamStatuses().contains(sid("reviewer")));
    const TextLabel* status = pane->teamStatuses().at(sid("reviewer"));
    const std::string first = status->text().toStdString();
    // Steps the clock by 65 seconds at a time, from 65 up to 650, so each update lands more than a
    // minute after the last. Card and roster stay the same throughout, so a changed status text
    // can only come from the passing time.
    for (int update = 1; update <= 10; ++update) {
        now = fx::baseDate.advanced(65.0 * update);
        show(*pane, card, std::nullopt, lead);
    }
    EXPECT_EQ(pane->band("relationshipBand")->findChild<QWidget*>("team-line-reviewer"), line);
    EXPECT_EQ(pane->teamStatuses().at(sid("reviewer")), status);
    EXPECT_NE(status->text().toStdString(), first) << "a working member's time runs on";

    // Changes nothing but the reviewer's standing, on a copy of the roster. From here on the old
    // line pointer is only compared, not dereferenced, because its widget may be gone.
    TeamMember changed = lead;
    changed.children.front().standing = TeamMember::Standing::errored;
    show(*pane, card, std::nullopt, changed);
    EXPECT_NE(pane->band("relationshipBand")->findChild<QWidget*>("team-line-reviewer"), line)
        << "another standing is another layout";
}

TEST_F(SessionPaneSectionsTest, AnErroredTeamMemberIsDismissedOnlyThroughTheHost) {
    const Snapshot snapshot = teamSnapshot();
    TeamMember lead = team(snapshot);
    // The first child is the reviewer, which is why the button is looked up under that name.
    lead.children.front().standing = TeamMember::Standing::errored;
    const SessionCard card = SessionCard::build(*agentOf(snapshot, "lead"), snapshot, now);
    auto pane = makePane();
    // Looks the button up afresh on each call and flushes deferred deletions first, since a
    // pointer from an earlier layout may refer to a removed widget.
    const auto dismissButton = [&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane->band("relationshipBand")->findChild<PaneButton*>("dismiss-subagent-reviewer");
    };
    show(*pane, card, std::nullopt, lead);
    EXPECT_EQ(dismissButton(), nullptr) << "no host closure, no Dismiss";

    std::vector<SessionID> dismissed;
    PaneCardActions actions;
    // Records each session id it receives, so the comparison below catches a wrong id as well as a
    // second call.
    actions.dismissSubagent = [&](const SessionID& session) { dismissed.push_back(session); };
    pane->setCardActions(actions);
    show(*pane, card, std::nullopt, lead);
    PaneButton* dismiss = dismissButton();
    ASSERT_NE(dismiss, nullptr) << "the closure's arrival lays the lines out again";
    dismiss->click();
    // Delivers events still waiting in the queue, so the check also holds if the click is passed
    // on by a posted event.
    QApplication::sendPostedEvents();
    EXPECT_EQ(dismissed, std::vector<SessionID>{sid("reviewer")});

    // An empty set of actions withdraws the closure; the update that follows must then lay the
    // line out without its button.
    pane->setCardActions({});
    show(*pane, card, std::nullopt, lead);
    EXPECT_EQ(dismissButton(), nullptr) << "and its leaving takes the button away";
}

// Calls the filter directly, so the strings compared are the stored texts and not what a label
// makes of them.
TEST_F(SessionPaneSectionsTest, TheTailLeavesOutOnlyTheFirstLineTheBubbleAlreadyShows) {
    SessionCard card;
    // Entries run newest first, with falling ids. The text "Done." occurs twice, once with
    // whitespace around it, to test both the trimming and the limit to one removal.
    card.activity = {said(5, " Done.\n"), ran(4, "npm test"), said(3, "Done."), said(2, "Checking.")};
    struct Case {
        std::optional<std::string> spoken;
        std::vector<std::string> tail;
    };
    // For "Done." the entry with id 5 matches once trimmed and is left out, while the equal text
    // with id 3 stays. "Checking." matches only the oldest entry, so the search goes past speech
    // that doesn't match. No spoken text, or one that matches nothing, leaves all four entries.
    const std::vector<Case> cases{
        {std::nullopt, {" Done.\n", "npm test", "Done.", "Checking."}},
        {"Done.", {"npm test", "Done.", "Checking."}},
        {"Checking.", {" Done.\n", "npm test", "Done."}},
        {"Something else", {" Done.\n", "npm test", "Done.", "Checking."}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(textsOf(tailActivities(card, each.spoken)), each.tail) << each.spoken.value_or("<none>");
}

TEST_F(SessionPaneSectionsTest, TheTailHeaderMarksALiveCallAndOffersToFollow) {
    SessionCard card;
    card.session = sid("s1");
    card.harnessName = "Claude Code";
    auto pane = makePane();
    show(*pane, card);
    // With no activity, the band holds just its heading and a placeholder.
    EXPECT_EQ(texts(*pane, "tailStack"), (std::vector<std::string>{"ACTIVITY", "nothing reported yet"}));
    EXPECT_EQ(pane->band("tailStack")->findChild<PaneButton*>("follow-activity"), nullptr)
        << "no log to follow";

    // The provider returns no log, yet the follow button must appear: having a provider is enough,
    // and the log itself is not needed to offer it.
    pane->logProvider = [](const SessionID&) { return std::optional<SessionLog>(); };
    card.activity = {ran(-1, "npm run build", true), ran(2, "npm install")};
    card.activityNote = "Tool calls are not reported by this harness.";
    show(*pane, card);
    // The order of the labels matters here: heading first, the live mark right after it, and the
    // note about the harness last.
    const std::vector<std::string> tail = texts(*pane, "tailStack");
    EXPECT_EQ(tail.front(), "ACTIVITY");
    EXPECT_EQ(tail[1], "\u25cf LIVE");
    EXPECT_EQ(tail.back(), "Tool calls are not reported by this harness.");
    EXPECT_NE(pane->band("tailStack")->findChild<PaneButton*>("follow-activity"), nullptr);
}

TEST_F(SessionPaneSectionsTest, TheLeadUpNamesTheLastWordsAndTheLatestFinishedCommands) {
    SessionCard card;
    card.session = sid("s1");
    card.harnessName = "Claude Code";
    // Newest first. Of the finished commands, ids 9, 7 and 6 are the latest three, so 5 and 4 fall
    // away, and the live entry on top takes none of the places. Of the two spoken lines only id 8
    // is used.
    card.activity = {ran(-1, "npm run watch", true),
                     ran(9, "git status"),
                     said(8, "Running the suite again."),
                     ran(7, "npm test"),
                     ran(6, "git diff"),
                     ran(5, "ls src"),
                     ran(4, "cat package.json"),
                     said(3, "Starting.")};
    // Index 3 is "npm test", the entry with id 7. Its failure gives it a full activity row, while
    // "git status" and "git diff" remain plain ones.
    card.activity[3].outcome = ToolOutcome{ToolOutcome::Failed{"1 failing"}};
    const QueueItem waiting{.request = PendingRequest{ApprovalRequest{
                                .id = {"a1"}, .session = card.session, .operation = "rm -rf build"}}};
    auto pane = makePane();
    show(*pane, card, waiting);
    std::vector<std::string> leadUp = texts(*pane, "leadUpBand");
    ASSERT_FALSE(leadUp.empty());
    EXPECT_EQ(leadUp.front(), "LEADING UP TO THIS");
    EXPECT_EQ(std::count(leadUp.begin(), leadUp.end(), "said"), 1);
    EXPECT_NE(std::find(leadUp.begin(), leadUp.end(), "Running the suite again."), leadUp.end());
    EXPECT_NE(std::find(leadUp.begin(), leadUp.end(), "git status"), leadUp.end());
    EXPECT_NE(std::find(leadUp.begin(), leadUp.end(), "git diff"), leadUp.end());
    EXPECT_EQ(std::find(leadUp.begin(), leadUp.end(), "ls src"), leadUp.end()) << "three commands at most";
    EXPECT_EQ(std::find(leadUp.begin(), leadUp.end(), "npm run watch"), leadUp.end()) << "never the live one";
    EXPECT_EQ(pane->band("leadUpBand")->findChildren<ActivityRowView*>().size(), 1u)
        << "the failed call opens in full";

    // The same words as entry 8 now count as already shown. The row must go without the older
    // "Starting." moving up into its place, hence a count of zero.
    card.lastSaid = "Running the suite again.";
    show(*pane, card, waiting);
    leadUp = texts(*pane, "leadUpBand");
    EXPECT_EQ(std::count(leadUp.begin(), leadUp.end(), "said"), 0) << "the bubble says it already";
    EXPECT_EQ(std::count(leadUp.begin(), leadUp.end(), "ran"), 2)
        << "two plain rows beside the failed call's";

    // Same request and same card, with only a finding that hides values added. The comparison
    // covers the whole list, so a single leftover command or spoken line would fail it.
    QueueItem secret = waiting;
    secret.files.fileRiskFindings =
        std::vector<RiskClassifier::Finding>{{.matched = ".env", .reason = "secrets", .hidesValues = true}};
    show(*pane, card, secret);
    EXPECT_EQ(texts(*pane, "leadUpBand"),
              std::vector<std::string>{"Lead-up is hidden while reviewing a secrets file."});

    // The card still has all its activity; leaving out the queue item alone must hide the band.
    show(*pane, card);
    EXPECT_FALSE(shown(*pane, "leadUpBand")) << "nothing waits, nothing led up to it";
}

// What Claude Code reports of a turn that handed a task to a subagent and had a command refused,
// as the store keeps it: the lead-up names the subagent's call once, by its task, and shows the
// refusal.
TEST_F(SessionPaneSectionsTest, TheLeadUpNamesASubagentCallByItsTaskAndShowsARefusedCommand) {
    Agent agent = fx::agent(sid("lead"), fx::working(), 30, "claude");
    // A generic lambda, because each event kind is a type of its own. Calls must run from oldest
    // to newest, as the falling secondsAgo values do, so that the agent sees events in the order
    // they happened.
    const auto apply = [&](auto kind, double secondsAgo) {
        agent.apply(AgentEvent{.session = agent.id,
                               .kind = AgentEventKind{std::move(kind)},
                               .timestamp = now.advanced(-secondsAgo),
                               .observedAt = now.advanced(-secondsAgo)});
    };
    // Has a summary but no operation or shell command, so the summary is the only readable text
    // that the lead-up can take for this call.
    const ToolCall survey{.rawName = "Agent",
                          .activity = glim::Activity::conferring,
                          .callID = "toolu_0",
                          .summary = "Survey the code"};
    const ToolCall touch{.rawName = "Bash",
                         .activity = glim::Activity::unclassified,
                         .operation = "touch marker",
                         .callID = "toolu_1",
                         .shellCommand = "touch marker"};
    const ToolCall write{.rawName = "Write",
                         .activity = glim::Activity::typing,
                         .operation = "Write notes.md",
                         .callID = "toolu_2"};
    apply(AgentEventKind::ToolCallStarted{survey}, 20);
    apply(AgentEventKind::ToolCallFinished{survey, ToolOutcome{ToolOutcome::Succeeded{}}}, 15);
    apply(AgentEventKind::ToolCallStarted{touch}, 10);
    apply(AgentEventKind::ToolCallFinished{touch, ToolOutcome{ToolOutcome::Failed{"denied"}}}, 9);
    // This call is started and not finished: it is the one the approval below asks about, a second
    // later.
    apply(AgentEventKind::ToolCallStarted{write}, 5);
    // Built after the last event, since the snapshot and the card have to reflect the agent's
    // state with all of them applied.
    Snapshot snapshot = fx::snapshot({agent});
    const ApprovalRequest asked{.id = {"a1"},
                                .session = agent.id,
                                .operation = "Write notes.md",
                                .toolName = "Write",
                                .requestedAt = now.advanced(-4)};
    snapshot.approvals.push_back(asked);
    auto pane = makePane();
    show(*pane, SessionCard::build(agent, snapshot, now), QueueItem{.request = PendingRequest{asked}});

    const std::vector<std::string> leadUp = texts(*pane, "leadUpBand");
    // Start and finish share one call id and must come out as a single row. The two checks below
    // rule out the raw tool name and a generic label in its place.
    EXPECT_EQ(std::count(leadUp.begin(), leadUp.end(), "Survey the code"), 1);
    EXPECT_EQ(std::find(leadUp.begin(), leadUp.end(), "Agent"), leadUp.end());
    EXPECT_EQ(std::find(leadUp.begin(), leadUp.end(), "Subagent"), leadUp.end());
    const QList<ActivityRowView*> full = pane->band("leadUpBand")->findChildren<ActivityRowView*>();
    ASSERT_EQ(full.size(), 1u) << "the refused command opens in full";
    // The status text has to open with the cross mark, and the failure's own message must appear
    // among the labels as well.
    EXPECT_TRUE(
        full.front()->findChild<TextLabel*>("activityStatus")->text().startsWith(QStringLiteral("\u2717")));
    EXPECT_NE(std::find(leadUp.begin(), leadUp.end(), "denied"), leadUp.end());
}

// Makes no checks of its own; it renders both bands for someone to look at. The renderer is
// declared before the panes that hold a pointer to it, so it outlives them.
TEST_F(SessionPaneSectionsTest, PicturesOfTheTeamBandAndTheLeadUp) {
    AgentIconRenderer icons = testing::projectRenderer();
    const Snapshot snapshot = teamSnapshot();
    const TeamMember lead = team(snapshot);
    SessionCard leadCard = SessionCard::build(*agentOf(snapshot, "lead"), snapshot, now);
    SessionCard waitingCard;
    waitingCard.session = sid("s1");
    waitingCard.harnessName = "Claude Code";
    waitingCard.variant = SpriteVariantID::neutral();
    waitingCard.rows = {{.label = "title", .value = "Clean the build"}};
    waitingCard.activity = {ran(9, "git status"), said(8, "The old build folder is in the way; removing it."),
                            ran(7, "npm run build"), ran(6, "ls build")};
    // Index 2 is "npm run build", so the picture includes a failed call in full between plain
    // rows.
    waitingCard.activity[2].outcome = ToolOutcome{ToolOutcome::Failed{"EEXIST: build/index.js"}};
    const QueueItem waiting{.request = PendingRequest{ApprovalRequest{.id = {"a1"},
                                                                      .session = waitingCard.session,
                                                                      .operation = "rm -rf build",
                                                                      .requestedAt = now.advanced(-95)}}};
    // Makes new panes for each theme, so nothing from the light picture carries into the dark one.
    // The fixed size of 320 by 520 is set after the content and replaces the 640 height from
    // makePane.
    for (const bool dark : {false, true}) {
        auto teamPane = makePane(&icons);
        show(*teamPane, leadCard, std::nullopt, lead);
        teamPane->setFixedSize(320, 520);
        testing::writePicture(*teamPane, "pane", "team-band", dark);
        auto leadUpPane = makePane(&icons);
        show(*leadUpPane, waitingCard, waiting);
        leadUpPane->setFixedSize(320, 520);
        testing::writePicture(*leadUpPane, "pane", "lead-up", dark);
    }
}

}  // namespace
}  // namespace glim::app
