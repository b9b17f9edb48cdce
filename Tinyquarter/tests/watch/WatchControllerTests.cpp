/*
 * Drives the Watch controller against a ledger on disk and a store of agents, and checks what it
 * tells the views: coverage, status lines, badges, menu titles and pending letter deliveries. A
 * test usually writes selections straight into the ledger, makes the controller, lets it settle so
 * that the first readout is in, and then hands it a snapshot of the store. Coverage needs that
 * snapshot, while selections can be read without it. Later ledger changes are picked up on a tick
 * of the world.
 */
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "GlimSystem/Files/FileLock.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace glim::app {
namespace {

using testing::epoch;
using testing::WatchWorld;

SessionID claudeSession(const std::string& native) {
    return {{"claude-code"}, native};
}
SessionID codexSession(const std::string& native) {
    return {{"codex"}, native};
}

// Each call draws a fresh id, so two selections of one session remain separate entries. Fields not
// named here keep their defaults, and a test sets the stop or budget marks on the returned value.
WatchLedger::Selection selectionOf(const SessionID& session, const std::string& watcher,
                                   Date startedAt = epoch) {
    return {.id = UUID::random(),
            .session = session,
            .provider = {{watcher}, "luna-small", "provider", std::nullopt},
            .startedAt = startedAt};
}

// Replaces the whole list, so the ledger then holds exactly these selections in this order.
// addEndNote below appends instead, which keeps earlier notes.
void writeSelections(const WatchLedger& ledger, std::vector<WatchLedger::Selection> selections) {
    ledger.transaction(WatchLedger::LockWait::briefly,
                       [&](WatchLedger::Document& document) { document.selections = selections; });
}

void addEndNote(const WatchLedger& ledger, WatchLedger::EndNote note) {
    ledger.transaction(WatchLedger::LockWait::briefly,
                       [&](WatchLedger::Document& document) { document.endNotes.push_back(note); });
}

WatchLetter letterAbout(const SessionID& session, Date completedAt) {
    return {.watcher = {{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"},
            .session = session,
            .completedAt = completedAt,
            .findings = {{.title = "Unchecked write", .why = "The edit skips the error path."}}};
}

Snapshot snapshotOf(const std::shared_ptr<AgentStore>& store) {
    return store->snapshot();
}

// A session is covered when a chain of parents leads from it to the selected session without
// leaving that session's harness. The codex bridge breaks the chain for the claude-code session
// below it, although both ends share a harness. A missing parent gives no coverage, and the loop
// of a and b also shows that the walk terminates.
TEST(WatchController, CoversSessionsThroughSameHarnessParentChainsOnly) {
    WatchWorld world;
    const SessionID lead = claudeSession("lead");
    const struct {
        std::string name;
        std::vector<std::pair<SessionID, std::optional<SessionID>>> agents;
        SessionID asked;
        // An empty value expects no entry in the coverage map at all, and no session info either.
        std::optional<SessionID> coveredBy;
    } cases[] = {
        {"the selected session itself", {{lead, std::nullopt}}, lead, lead},
        {"a grandchild through same-harness parents",
         {{lead, std::nullopt},
          {claudeSession("child"), lead},
          {claudeSession("grandchild"), claudeSession("child")}},
         claudeSession("grandchild"),
         lead},
        {"a chain through another harness",
         {{lead, std::nullopt},
          {codexSession("bridge"), lead},
          {claudeSession("below"), codexSession("bridge")}},
         claudeSession("below"),
         std::nullopt},
        {"a parent missing from the snapshot",
         {{lead, std::nullopt}, {claudeSession("orphan"), claudeSession("gone")}},
         claudeSession("orphan"),
         std::nullopt},
        {"a cycle",
         {{lead, std::nullopt},
          {claudeSession("a"), claudeSession("b")},
          {claudeSession("b"), claudeSession("a")}},
         claudeSession("a"),
         std::nullopt},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        writeSelections(world.ledger(), {selectionOf(lead, "codex")});
        for (const auto& [session, parent] : test.agents) world.start(session, parent);
        auto controller = world.make();
        world.settle();
        controller->updateAgents(snapshotOf(world.store));
        const auto found = controller->coveredBy().find(test.asked);
        const std::optional<SessionID> covering =
            found == controller->coveredBy().end() ? std::nullopt : std::optional(found->second);
        EXPECT_EQ(covering, test.coveredBy) << test.name;
        EXPECT_EQ(controller->sessionInfo(test.asked, nullptr).has_value(), test.coveredBy.has_value())
            << test.name;
    }
}

// The store is told that the helper is a child of lead, and yet the helper stays uncovered: a
// parent link does not count when the harness's adapter does not link helpers.
TEST(WatchController, AHarnessWithoutLinksCoversItsSelectedSessionOnly) {
    WatchWorld world;
    auto unlinked = std::make_shared<testing::WatchAdapter>("pi", "pi", false);
    const SessionID lead{{"pi"}, "lead"};
    const SessionID helper{{"pi"}, "helper"};
    writeSelections(world.ledger(), {selectionOf(lead, "codex")});
    world.start(lead);
    world.start(helper, lead);
    auto controller = world.make({unlinked, world.codex});
    world.settle();
    controller->updateAgents(snapshotOf(world.store));
    EXPECT_FALSE(controller->coveredBy().contains(helper));
    // Even a team that lists the helper under lead must not widen the coverage.
    const TeamMember team{
        .id = lead, .name = "lead", .children = {TeamMember{.id = helper, .name = "helper"}}};
    EXPECT_FALSE(controller->sessionInfo(helper, &team)) << "asked through its team, still not covered";
    const auto info = controller->sessionInfo(lead, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->coverageLine(), "pi doesn’t link its helpers here. Covers this session only");
}

// The ledger does hold a selection, but with no session in the snapshot there is nothing to cover,
// badge or describe.
TEST(WatchController, EmptySnapshotCoversNothing) {
    WatchWorld world;
    writeSelections(world.ledger(), {selectionOf(claudeSession("lead"), "codex")});
    auto controller = world.make();
    world.settle();
    controller->updateAgents({});
    EXPECT_TRUE(controller->coveredBy().empty());
    EXPECT_TRUE(controller->badges().empty());
    EXPECT_FALSE(controller->sessionInfo(claudeSession("lead"), nullptr));
}

// A plain selection with a known watcher reads as watched and carries the running time; a stop
// request, a spent budget or a watcher without an adapter replaces the text and drops the time.
// The first case starts 245 seconds before epoch, which is 4 times 60 plus 5, hence 4m 5s. A limit
// of -2 is shown as 0.
TEST(WatchController, StatusLinesFollowTheSelectionAndItsWatcher) {
    const SessionID lead = claudeSession("lead");
    auto queued = selectionOf(lead, "codex");
    queued.stopLetterAt = epoch;
    auto writing = queued;
    // The copy keeps stopLetterAt, so both marks are set here and the started one decides the
    // text.
    writing.stopLetterStarted = true;
    auto budget = selectionOf(lead, "codex");
    budget.budgetStoppedAt = epoch;
    const struct {
        WatchLedger::Selection selection;
        std::int64_t callsPerSession;
        std::string state;
        std::string usage;
    } cases[] = {
        {selectionOf(lead, "codex", Date{epoch.secondsSinceReferenceDate - 245}), 4, "Watched Codex",
         "Since 4m 5s · 0 of 4 letter attempts used"},
        {queued, 4, "Final Watch letter queued", "0 of 4 letter attempts used"},
        {writing, 4, "Writing final Watch letter", "0 of 4 letter attempts used"},
        {budget, 4, "Watch stopped at budget", "0 of 4 letter attempts used"},
        {selectionOf(lead, "zcode"), 4, "Watcher unavailable", "0 of 4 letter attempts used"},
        {selectionOf(lead, "codex", epoch), -2, "Watched Codex", "Since 0s · 0 of 0 letter attempts used"},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        world.preferences.callsPerSession = test.callsPerSession;
        writeSelections(world.ledger(), {test.selection});
        world.start(lead);
        auto controller = world.make();
        world.settle();
        controller->updateAgents(snapshotOf(world.store));
        const auto info = controller->sessionInfo(lead, nullptr);
        ASSERT_TRUE(info) << test.state;
        EXPECT_EQ(info->stateLine(), test.state);
        EXPECT_EQ(info->usageLine(epoch), test.usage);
        // The state text doubles as the flag: a badge and an active watcher are expected just for
        // the cases that read Watched Codex.
        EXPECT_EQ(controller->badges().contains(lead), test.state == "Watched Codex") << test.state;
        EXPECT_EQ(controller->activeWatchers().contains(lead), test.state == "Watched Codex") << test.state;
    }
}

// The count leaves out the selected session itself. Asking about helper-0 gives the same count of
// 2, helper-0 included, but the line then names the parent session instead of this one.
TEST(WatchController, CoverageLinesCountTheLinkedSubagents) {
    const SessionID lead = claudeSession("lead");
    const struct {
        int subagents;
        SessionID asked;
        std::string line;
    } cases[] = {
        {0, lead, "Covers this session"},
        {1, lead, "Covers this session and 1 linked subagent"},
        {3, lead, "Covers this session and 3 linked subagents"},
        {2, claudeSession("helper-0"), "Covers the parent session and 2 linked subagents"},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        writeSelections(world.ledger(), {selectionOf(lead, "codex")});
        world.start(lead);
        for (int index = 0; index < test.subagents; ++index)
            world.start(claudeSession("helper-" + std::to_string(index)), lead);
        auto controller = world.make();
        world.settle();
        controller->updateAgents(snapshotOf(world.store));
        const auto info = controller->sessionInfo(test.asked, nullptr);
        ASSERT_TRUE(info) << test.line;
        EXPECT_EQ(info->coverageLine(), test.line);
    }
}

// The watcher map is keyed by session and has room for one entry for lead, so ledger order
// decides: claude-code is written first and wins over codex.
TEST(WatchController, TwoSelectionsOfOneSessionYieldTheFirstWatcher) {
    WatchWorld world;
    const SessionID lead = claudeSession("lead");
    writeSelections(world.ledger(), {selectionOf(lead, "claude-code"), selectionOf(lead, "codex")});
    auto controller = world.make();
    world.settle();
    const auto watchers = controller->activeWatchers();
    ASSERT_EQ(watchers.size(), 1u);
    EXPECT_EQ(controller->selection(lead)->provider.harness, HarnessID{"claude-code"});
}

// The session pane offers Watch for a harness that can be watched, titled by what the ledger
// holds for the session.
TEST(WatchController, ThePaneOffersWatchByHarnessAndTitlesItByTheSelection) {
    WatchWorld world;
    const SessionID watchedSession = claudeSession("watched");
    const SessionID stopping = claudeSession("stopping");
    WatchLedger::Selection finalLetter = selectionOf(stopping, "codex");
    finalLetter.stopLetterAt = epoch;
    writeSelections(world.ledger(), {selectionOf(watchedSession, "codex"), finalLetter});
    auto controller = world.make();
    world.settle();
    const PaneWatch& pane = *controller;
    EXPECT_EQ(pane.watchMenuTitle(claudeSession("free")), "Watch…");
    EXPECT_EQ(pane.watchMenuTitle(watchedSession), "Stop watching");
    // A requested stop letter keeps the selection in place, so the title has to offer cancelling
    // the letter instead of stopping.
    EXPECT_EQ(pane.watchMenuTitle(stopping), "Cancel final letter");
    EXPECT_TRUE(pane.canWatch(HarnessID{"claude-code"}));
    EXPECT_FALSE(pane.canWatch(HarnessID{"pi"})) << "no adapter for it";
}

// updatePosts answers whether the map differs from the one held, so the identical second call
// returns false. setPreferences is judged by the change counter: equal preferences leave it alone,
// and a new daily limit raises it by exactly one.
TEST(WatchController, EqualPostsAndPreferencesChangeNothing) {
    WatchWorld world;
    auto controller = world.make();
    world.settle();
    const std::map<SessionID, SessionID> posts{{claudeSession("lead"), claudeSession("desk")}};
    EXPECT_TRUE(controller->updatePosts(posts));
    EXPECT_FALSE(controller->updatePosts(posts));
    const int before = world.changes;
    controller->setPreferences(world.preferences);
    EXPECT_EQ(world.changes, before) << "equal preferences";
    WatchPreferences other = world.preferences;
    other.callsPerDay = 9;
    controller->setPreferences(other);
    EXPECT_EQ(world.changes, before + 1);
}

TEST(WatchController, LettersPresentAtLaunchAreNeverDeliveredALaterOneOnceUntilTaken) {
    WatchWorld world;
    const SessionID lead = claudeSession("lead");
    const WatchLedger ledger = world.ledger();
    const Date before{epoch.secondsSinceReferenceDate - 60};
    addEndNote(ledger, {.session = lead, .completedAt = before, .letter = letterAbout(lead, before)});
    auto controller = world.make();
    // Has to come before the second note is written: settling takes in the first letter as the
    // starting point against which later ones are new.
    world.settle();
    world.tick();
    EXPECT_TRUE(controller->takePendingDeliveries().empty()) << "the letter of before the launch";

    addEndNote(ledger, {.session = lead, .completedAt = epoch, .letter = letterAbout(lead, epoch)});
    const int changes = world.changes;
    world.tick();
    world.tick();
    world.tick();
    EXPECT_EQ(world.changes, changes + 3) << "every second while the delivery waits";
    // Taking empties the queue, which is also what ends the repeated change notices.
    const auto deliveries = controller->takePendingDeliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries.front(), (WatchLetterDelivery{lead, SpriteVariantID{"codex"}}));
    world.tick();
    EXPECT_TRUE(controller->takePendingDeliveries().empty()) << "delivered once";
    EXPECT_EQ(world.changes, changes + 3) << "quiet once taken";
}

TEST(WatchController, KeepsItsLastReadoutWhileTheLedgerIsBusyOrDamaged) {
    WatchWorld world;
    const SessionID lead = claudeSession("lead");
    writeSelections(world.ledger(), {selectionOf(lead, "codex")});
    auto controller = world.make();
    world.settle();
    ASSERT_TRUE(controller->readout());
    const WatchLedger::Readout kept = *controller->readout();

    // Another process holds the ledger's lock meanwhile.
    int ready[2];
    // The pipe makes the order certain: the child writes its byte once it has the lock, and the
    // parent's read blocks until that byte arrives. Without it the tick could run before the lock
    // is taken and meet no busy ledger.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // The child keeps the lock while it sleeps in pause. Killing it ends the process and with
        // it the hold on the lock.
        const sys::FileLock lock = sys::FileLock::blocking(world.ledger().lockPath());
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    world.tick();
    EXPECT_EQ(controller->readout(), kept);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    // The temporary stream closes at the end of the statement, so the broken text is in the file
    // before the next tick.
    std::ofstream(world.ledger().path(), std::ios::trunc) << "{ not json";
    world.tick();
    world.tick();
    EXPECT_EQ(controller->readout(), kept) << "a damaged file keeps the last readout";
}

// Destroys the controller at two moments in turn: even rounds straight after it is made, odd
// rounds once it has settled. Draining afterwards runs whatever was still posted, which must not
// touch the destroyed controller.
TEST(WatchController, EndsWithTheControllerWhileAReadIsUnderWay) {
    WatchWorld world;
    writeSelections(world.ledger(), {selectionOf(claudeSession("lead"), "codex")});
    for (int round = 0; round < 20; ++round) {
        auto controller = world.make();
        if (round % 2 == 1) world.settle();
        controller.reset();
        testing::drain();
    }
    EXPECT_TRUE(testing::pump([&] { return world.timers.armedCount() == 0; }));
}

}  // namespace
}  // namespace glim::app
