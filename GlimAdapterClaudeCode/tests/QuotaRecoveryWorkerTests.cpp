/*
 * Runs the recovery worker's endless loop on a real thread while a manual clock decides when each
 * pass happens. A pass does the tick, then checks whether sleep must be held off, then waits; a
 * watchdog thread waits beside it. The tests advance the clock only once both threads are waiting
 * on it, change the fixture in between, and judge by the trace, the log and the sleep inhibitor.
 * The later tests cover a worker that has nothing to do and one whose tick keeps failing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "GlimAdapterClaudeCode/tests/QuotaRecoveryFixture.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/Eventually.hpp"

namespace glim::claude {
namespace {

using testing::Fixture;
using testing::sessionID;

// The worker of one fixture on its own thread, moved on by the test's clock.
class RunningWorker {
public:
    // The thread owns its copy of recovery, so settings changed by a test reach it only through
    // what the copies share. The constructor returns after the first pass, when the worker is
    // already waiting.
    RunningWorker(Fixture& fixture, QuotaRecovery recovery, bool claudeCodeEnabled = true,
                  QuotaRecovery::OtherWorker other = {.pending = [](Date) { return false; }})
        : fixture_(fixture), thread_([recovery, claudeCodeEnabled, other](std::stop_token stop) mutable {
              recovery.runWorker(claudeCodeEnabled, other, stop);
          }) {
        parked(1);
    }

    // The next pass has run and the worker and its watchdog wait again.
    void nextPass() {
        // One interval is enough to end the worker's wait once; the call then blocks until the
        // following wait has begun, so a test can look at the results straight away.
        fixture_.clock->advance(QuotaRecovery::passInterval);
        parked(++passes_);
    }

    void stop() {
        // The stop request interrupts the wait on the clock. After the join nothing more is
        // traced, so counts taken afterwards are final.
        thread_.request_stop();
        thread_.join();
    }

    // Successful and failed checks for holding off sleep, in the order they were traced.
    std::vector<nlohmann::json> checks() const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json& record : fixture_.traced())
            if (record["event"] == "awake_checked" || record["event"] == "awake_error")
                found.push_back(record);
        return found;
    }

private:
    void parked(std::size_t passes) {
        // Polls in real time for at most 2000 times 5 ms, which is 10 seconds, because the manual
        // clock does not move on its own.
        for (int tries = 0; tries < 2000 && count("sleep_started") < passes; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Equality also catches a worker that ran more passes than the clock allowed.
        ASSERT_EQ(count("sleep_started"), passes);
        // The trace event alone does not prove that anyone is waiting yet. Advancing the clock
        // before both the worker and the watchdog sleep on it could leave one of them behind.
        ASSERT_TRUE(fixture_.clock->waitForSleepers(2, std::chrono::seconds(10)));
    }

    std::size_t count(const std::string& event) const {
        const std::vector<std::string> events = fixture_.events();
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }

    // Only a reference, so the fixture has to be declared before the worker and outlive it.
    Fixture& fixture_;
    std::size_t passes_ = 1;
    // Declared last, so the other members are ready before the thread starts. It is also destroyed
    // first, and its destructor requests a stop and joins if stop was not called.
    std::jthread thread_;
};

void arrange(QuotaRecovery& recovery, bool keepAwake) {
    recovery.setEnabled(true);
    recovery.setKeepAwakeEnabled(keepAwake);
}

TEST(QuotaRecoveryWorker, OnePassInOrderThenCancelledInItsWait) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    arrange(recovery, true);
    // Switching the settings on leaves events of its own, so the count is taken here and those
    // events are cut off before the order is checked.
    const std::size_t before = fixture.events().size();
    RunningWorker worker(fixture, recovery);
    worker.stop();
    std::vector<std::string> events = fixture.events();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
    // A missing event gets the position one past the end, so it fails wherever it is expected to
    // come before another.
    const auto position = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_EQ(events.front(), "worker_started");
    EXPECT_LT(position("loop_started"), position("tick_started"));
    EXPECT_LT(position("tick_finished"), position("awake_checked"));
    EXPECT_LT(position("awake_checked"), position("loop_finished"));
    EXPECT_LT(position("loop_finished"), position("sleep_started"));
    EXPECT_EQ(events.back(), "worker_stopped");
    // The clock was not advanced, so the wait can only have ended through the stop request.
    EXPECT_FALSE(testing::contains(events, "sleep_finished"));
    const nlohmann::json last = fixture.traced().back();
    EXPECT_EQ(last["fields"]["cancelled"], true);
    EXPECT_TRUE(std::filesystem::exists(
        fixture.claude.folder.path("diagnostics/" + recovery.trace().worker() + ".watchdog.json")));
    // Taken once during the pass and given back on the way out; a block that outlived the worker
    // would keep the machine awake.
    EXPECT_EQ(fixture.inhibitor->holds, 1);
    EXPECT_FALSE(fixture.inhibitor->held);
    // The watchdog has left the clock too, not only the worker.
    EXPECT_EQ(fixture.clock->sleeperCount(), 0u);
}

TEST(QuotaRecoveryWorker, TheSleepBlockIsHeldOnceReplacedWhenLostAndReleasedWhenNotNeeded) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    arrange(recovery, true);
    RunningWorker worker(fixture, recovery);
    EXPECT_TRUE(fixture.inhibitor->held);
    worker.nextPass();
    // The second pass finds the block still held and must not take another.
    EXPECT_EQ(fixture.inhibitor->holds, 1);
    // Simulates a block lost from outside, which the next pass has to notice and replace, bringing
    // the count to 2.
    fixture.inhibitor->held = false;
    worker.nextPass();
    EXPECT_EQ(fixture.inhibitor->holds, 2);
    *fixture.mains = false;
    worker.nextPass();
    EXPECT_FALSE(fixture.inhibitor->held);
    *fixture.mains = true;
    // Power is back before the setting goes off, so the fifth pass has just one reason to hold
    // nothing.
    recovery.setKeepAwakeEnabled(false);
    worker.nextPass();
    EXPECT_FALSE(fixture.inhibitor->held);
    EXPECT_EQ(fixture.inhibitor->holds, 2);
    worker.stop();
    std::vector<std::pair<bool, bool>> checks;
    for (const nlohmann::json& check : worker.checks())
        checks.emplace_back(check["fields"]["needed"].get<bool>(), check["fields"]["ac_power"].get<bool>());
    // One pair for each of the five passes, need first and then mains power. The fourth is needed
    // but on battery, the fifth is on mains but not needed; only both together hold the block.
    EXPECT_EQ(checks, (std::vector<std::pair<bool, bool>>{
                          {true, true}, {true, true}, {true, true}, {true, false}, {false, true}}));
    const std::vector<std::string> events = fixture.events();
    // Five passes but four advances of the clock: the fifth wait was cut short by the stop.
    EXPECT_EQ(std::count(events.begin(), events.end(), "sleep_finished"), 4);
}

TEST(QuotaRecoveryWorker, ARefusedBlockIsTracedEveryPassAndLoggedOncePerText) {
    Fixture fixture;
    glim::testing::CapturedLog log("recovery");
    QuotaRecovery recovery = fixture.recovery();
    arrange(recovery, true);
    // Set before the worker starts, so that the first pass already meets it. The first two passes
    // get this text and the third gets the other one.
    fixture.inhibitor->refusal = "logind refused to hold off sleep: Access denied";
    RunningWorker worker(fixture, recovery);
    worker.nextPass();
    fixture.inhibitor->refusal = "Cannot reach the system bus: No such file or directory";
    worker.nextPass();
    worker.stop();
    std::vector<std::string> errors;
    for (const nlohmann::json& check : worker.checks())
        if (check["event"] == "awake_error") errors.push_back(check["fields"]["error"].get<std::string>());
    EXPECT_EQ(errors.size(), 3u);
    // Three errors in the trace but two warnings in the log: a repeated text is logged once, so a
    // lasting refusal does not fill the log.
    EXPECT_EQ(log.messages(sys::LogLevel::warning),
              (std::vector<std::string>{
                  "recovery keep awake: logind refused to hold off sleep: Access denied",
                  "recovery keep awake: Cannot reach the system bus: No such file or directory"}));
    EXPECT_EQ(fixture.inhibitor->holds, 0);
}

TEST(QuotaRecoveryWorker, WithoutClaudeCodeTheTickIsSkippedButTheOtherWorkerKeepsItAwake) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    arrange(recovery, true);
    // Claude Code is switched off for this worker, so only the other worker's answers can give it
    // a reason to run and to hold off sleep.
    RunningWorker worker(fixture, recovery, false,
                         {.pending = [](Date) { return true; }, .hasJob = [] { return true; }});
    worker.stop();
    const std::vector<std::string> events = fixture.events();
    EXPECT_TRUE(testing::contains(events, "tick_skipped"));
    EXPECT_FALSE(testing::contains(events, "tick_started"));
    // The block is taken although no tick ran, so the two steps of a pass must not depend on each
    // other.
    EXPECT_EQ(fixture.inhibitor->holds, 1);
    for (const nlohmann::json& record : fixture.traced())
        if (record["event"] == "worker_started") {
            EXPECT_EQ(record["fields"]["observe_sessions"], false);
        }
}

// With nothing to do (no job, and Claude Code absent, recovery off or no session of Claude Code
// running) a pass would only write its trace: the worker and its watchdog wait on the shared
// recheck, so neither sleeps on the clock nor writes a file, until something gives them work.
TEST(QuotaRecoveryWorker, WithNothingToDoNoPassRunsUntilWorkAppears) {
    using Step = std::function<void(Fixture&, QuotaRecovery&, std::atomic<bool> & otherHasJob)>;
    // The step before takes the work away, and appear brings back a single source of it, so each
    // case proves that this source alone ends the wait.
    struct Case {
        const char* name;
        Step before;
        Step appear;
    };
    // Also used by the two cases about jobs, where the folder stays absent, so the job itself has
    // to wake the worker.
    const Step claudeCodeAbsent = [](Fixture& fixture, QuotaRecovery&, std::atomic<bool>&) {
        std::filesystem::remove_all(fixture.claudeCodePlace);
    };
    const std::vector<Case> cases = {
        {"Claude Code's folder", claudeCodeAbsent,
         [](Fixture& fixture, QuotaRecovery&, std::atomic<bool>&) {
             std::filesystem::create_directories(fixture.claudeCodePlace);
         }},
        {"recovery switched on",
         [](Fixture&, QuotaRecovery& recovery, std::atomic<bool>&) { recovery.setEnabled(false); },
         [](Fixture&, QuotaRecovery& recovery, std::atomic<bool>&) { recovery.setEnabled(true); }},
        {"a Claude Code session",
         [](Fixture& fixture, QuotaRecovery&, std::atomic<bool>&) { emptySessions(fixture); },
         [](Fixture& fixture, QuotaRecovery&, std::atomic<bool>&) {
             fixture.claude.writeSession(sessionID, ::getpid(), "idle", testing::startedAt);
         }},
        {"a job of this worker", claudeCodeAbsent,
         [](Fixture&, QuotaRecovery& recovery, std::atomic<bool>&) {
             // Adds the job to the stored state from the test's own object; the worker's copy has
             // to find it there.
             QuotaRecovery::State state = recovery.readState();
             state.jobs[sessionID] = QuotaRecoveryJob{.sessionID = sessionID,
                                                      .failureMarker = "marker",
                                                      .baseline = "baseline",
                                                      .kind = "quota",
                                                      .createdAt = Date{900},
                                                      .seriesStartedAt = Date{900},
                                                      .phase = std::string(RecoveryPhase::waiting)};
             recovery.saveState(state);
         }},
        {"a job of the other worker", claudeCodeAbsent,
         [](Fixture& fixture, QuotaRecovery&, std::atomic<bool>& otherHasJob) {
             // The flag goes first, because the worker may look again as soon as the file appears
             // and would otherwise be told that there is no job.
             otherHasJob = true;
             std::ofstream(fixture.claude.folder.path("other-jobs.json")) << "{}";
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Fixture fixture;
        // Set and created before the recovery object is built, so every case starts with Claude
        // Code present and takes away only what it names.
        fixture.claudeCodePlace = fixture.claude.folder.path("claude-code/.claude");
        std::filesystem::create_directories(fixture.claudeCodePlace);
        QuotaRecovery recovery = fixture.recovery();
        arrange(recovery, true);
        // Shared ownership because the callback is copied along with the worker's arguments, and
        // atomic because the test and the worker's thread both use it.
        const auto otherHasJob = std::make_shared<std::atomic<bool>>(false);
        test.before(fixture, recovery, *otherHasJob);
        const QuotaRecovery::OtherWorker other{.pending = [](Date) { return false; },
                                               .hasJob = [otherHasJob] { return otherHasJob->load(); },
                                               .jobFile = fixture.claude.folder.path("other-jobs.json")};
        // RunningWorker does not fit here: its constructor waits for a first pass, and none may
        // run yet.
        std::jthread worker(
            [recovery, other](std::stop_token stop) mutable { recovery.runWorker(true, other, stop); });
        const auto traced = [&](const std::string& event) {
            return testing::contains(fixture.events(), event);
        };
        // Nothing below means anything until the worker has decided to wait, since a worker that
        // has not started also leaves no passes.
        ASSERT_TRUE(
            glim::testing::eventually([&] { return traced("waiting_for_work"); }, std::chrono::seconds(10)));

        // A minute on the clock: only the shared recheck's thread sleeps on it.
        for (int round = 0; round < 4; ++round) {
            // Waits for the sleeper before each advance, so no round is lost on a thread that is
            // still busy with the one before.
            ASSERT_TRUE(fixture.clock->waitForSleepers(1, std::chrono::seconds(10)));
            fixture.clock->advance(QuotaRecovery::passInterval);
        }
        // A worker or watchdog that passed would be asleep again within this bound; neither is.
        EXPECT_FALSE(fixture.clock->waitForSleepers(2, std::chrono::seconds(1)));
        EXPECT_FALSE(traced("loop_started"));
        // The watchdog must not write its file either while the worker is idle.
        EXPECT_FALSE(std::filesystem::exists(
            fixture.claude.folder.path("diagnostics/" + recovery.trace().worker() + ".watchdog.json")));
        EXPECT_FALSE(fixture.inhibitor->held);

        test.appear(fixture, recovery, *otherHasJob);
        // One recheck interval has to be enough for the new work to be noticed.
        fixture.clock->advance(PathRecheck::interval);
        EXPECT_TRUE(
            glim::testing::eventually([&] { return traced("sleep_started"); }, std::chrono::seconds(10)));
        EXPECT_TRUE(glim::testing::eventually(
            [&] {
                return std::filesystem::exists(fixture.claude.folder.path(
                    "diagnostics/" + recovery.trace().worker() + ".watchdog.json"));
            },
            std::chrono::seconds(10)));
        worker.request_stop();
        worker.join();
        const std::vector<std::string> events = fixture.events();
        // The work led to exactly one pass: the clock has not moved since, so a second would mean
        // a loop that does not wait.
        EXPECT_EQ(std::count(events.begin(), events.end(), "loop_started"), 1);
        EXPECT_EQ(events.back(), "worker_stopped");
    }
}

TEST(QuotaRecoveryWorker, AFailingTickIsTracedAndLoggedEveryPassAndTheRhythmHolds) {
    Fixture fixture;
    glim::testing::CapturedLog log("recovery");
    std::filesystem::create_directories(fixture.claude.folder.path("state"));
    // A plain file stands where the state folder belongs, so the tick fails on every pass. The
    // parent folder is created first, since the stream would otherwise fail to open without a
    // word.
    std::ofstream(fixture.claude.folder.path("state/recovery")) << "not a folder";
    QuotaRecovery recovery = fixture.recovery();
    RunningWorker worker(fixture, recovery);
    worker.nextPass();
    worker.stop();
    const std::vector<std::string> events = fixture.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "loop_error"), 2);
    // Two failed passes with one completed wait between them: an error neither ends the loop nor
    // makes it skip its wait.
    EXPECT_EQ(std::count(events.begin(), events.end(), "sleep_finished"), 1);
    // Unlike a refused sleep block, a failing tick is logged on each pass, even though the cause
    // stays the same.
    EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), 2u);
}

}  // namespace
}  // namespace glim::claude
