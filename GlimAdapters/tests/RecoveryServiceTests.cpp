/*
 * Checks RecoveryService over a temporary folder in which its two halves keep their jobs: quota
 * recovery for Claude Code sessions, and a session worker that asks providers. Tests write either
 * half's job file and read back the merged snapshot, the status text or the diagnostics, or they
 * run the service on a thread. Time is a ManualClock that starts at 1000 and moves when a test
 * advances it. The progress of the threads is read from the trace file and from the number of
 * sleepers on the clock, and a test waits for both before it advances the time, so that no thread
 * misses the step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Recovery/QuotaRecoveryState.hpp"
#include "GlimAdapters/Recovery/RecoveryService.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Recovery/RecoveryDocument.hpp"
#include "GlimCore/Recovery/SessionRecoveryProvider.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using claude::QuotaRecovery;
using claude::QuotaRecoveryJob;
using claude::QuotaRecoveryState;

// Compared character for character with the service's text. There is no line break at the end, so
// a test that puts another part before it adds the break itself.
const char* const fixedLines =
    "Additional recovery: pi (updated Glim extension; reload existing sessions).\n"
    "Codex: unavailable; the owning client does not expose a verified read of queued input.\n"
    "ZCode: unavailable; no verified input connection to the existing app session.\n"
    "Antigravity: unavailable; no verified connection for automatic continuation.";

// Remembers whether sleep is being held off. The flag is atomic because a worker's thread sets it
// while the test's thread reads it.
class FakeInhibitor final : public sys::SleepInhibitor {
public:
    void hold() override { held = true; }
    void release() override { held = false; }
    bool holding() const override { return held; }

    std::atomic<bool> held = false;
};

// Reports one session of its harness in the given state, as a failed quota stop when "failed".
class FakeProvider final : public SessionRecoveryProvider {
public:
    FakeProvider(std::string session, std::string state)
        : session_(std::move(session)), state_(std::move(state)) {}

    // Must equal the provider name given to saveWorkerJobs, or the stored job and the observed
    // session would not belong together.
    std::string recoveryID() const override { return "pi"; }
    std::vector<SessionRecoveryObservation> observations(std::stop_token) override {
        // On a clock at 1000, a stop at 900 lies in the past and a retry at 1100 still ahead, so a
        // "failed" session has a retry pending but not due. For another state the failure fields
        // keep their defaults.
        SessionRecoveryObservation observation{.sessionID = session_, .state = state_};
        if (state_ == "failed") {
            observation.failureKind = RecoveryFailureKind::quota;
            observation.failedAt = Date{900};
            observation.retryAt = Date{1100};
        }
        return {observation};
    }
    void deliver(const SessionRecoveryObservation&, const std::string&, const std::string&,
                 std::stop_token) override {
        // Runs on a worker's thread, where the test cannot assert directly; the recorded failure
        // still fails the test.
        ADD_FAILURE() << "nothing is due here";
    }

private:
    std::string session_;
    std::string state_;
};

// Fails its first reports with an exception that is no glim::Error, then reports a quota stop.
class FailingFirstProvider final : public SessionRecoveryProvider {
public:
    explicit FailingFirstProvider(int failures) : failures_(failures) {}

    std::string recoveryID() const override { return "pi"; }
    std::vector<SessionRecoveryObservation> observations(std::stop_token) override {
        // fetch_add returns the count from before the call. With two failures, the calls that see
        // 0 and 1 throw, and the third, which sees 2, reports the session. Throwing calls are
        // counted too.
        if (calls.fetch_add(1) < failures_) throw std::runtime_error("the extension's socket vanished");
        return {{.sessionID = "three",
                 .state = "failed",
                 .failureKind = RecoveryFailureKind::quota,
                 .failedAt = Date{900},
                 .retryAt = Date{1100}}};
    }
    void deliver(const SessionRecoveryObservation&, const std::string&, const std::string&,
                 std::stop_token) override {
        ADD_FAILURE() << "nothing is due here";
    }

    // Public so that the test can count the session worker's passes, and atomic because that
    // worker's thread increments it.
    std::atomic<int> calls = 0;

private:
    const int failures_;
};

// A service over a recovery folder in which the test writes both halves' job files.
class RecoveryServiceTest : public ::testing::Test {
protected:
    RecoveryServiceTest() { std::filesystem::create_directories(directory); }

    // Builds a new service on each call, but over the same folder, trace, clock and inhibitor.
    // What one of them saves, the next reads from disk, which is how the tests prepare state.
    RecoveryService service(bool includeOriginal = true,
                            std::vector<std::shared_ptr<SessionRecoveryProvider>> providers = {}) const {
        return RecoveryService(RecoveryService::Parts{
            .original = QuotaRecovery(QuotaRecovery::Parts{
                directory, claude::RecoveryObserver(dir.path() + "/claude"), dir.path() + "/usage.json",
                std::make_shared<claude::RecoveryTrace>(tracePath(), dir.path() + "/diagnostics",
                                                        claude::RecoveryTrace::defaultMaximumBytes, clock),
                [](const claude::RecoverySession&, std::string_view, std::string_view) {
                    // As the tests write only jobs that are not yet due, any attempt to send
                    // something to a session is a failure.
                    ADD_FAILURE() << "nothing is delivered here";
                },
                clock, inhibitor, [] { return true; }}),
            .directory = directory,
            .providers = std::move(providers),
            .clock = clock,
            .includeOriginal = includeOriginal});
    }

    std::string tracePath() const { return dir.path() + "/trace.jsonl"; }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        // The names keep the order in which the records were written, so back() is the latest
        // event.
        for (const nlohmann::json& record : testing::jsonLines(tracePath()))
            names.push_back(record["event"].get<std::string>());
        return names;
    }

    // Whether `holds` comes true within ten seconds of real time.
    static bool eventually(const std::function<bool()>& holds) {
        // 2000 tries of 5 milliseconds make the ten seconds. The condition is evaluated once more
        // for the result, so it should be one that stays true after it first holds.
        for (int tries = 0; tries < 2000 && !holds(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return holds();
    }

    std::ptrdiff_t quotaPassesAsleep() const {
        const std::vector<std::string> names = events();
        // The quota worker traces this event at the end of a pass, so the count is the number of
        // passes it has completed.
        return std::count(names.begin(), names.end(), "sleep_started");
    }

    // Runs the service until its first quota pass is over and both workers and the watchdog wait.
    std::jthread running(const RecoveryService& recovery) const {
        // The thread holds a copy of the service, so the caller's object may go first. A jthread
        // asks for a stop and joins when destroyed, which ends the workers even when an assertion
        // leaves the test early.
        std::jthread thread([recovery](std::stop_token stop) { recovery.run(std::move(stop)); });
        EXPECT_TRUE(eventually([this] { return quotaPassesAsleep() > 0; }));
        // The trace shows that a pass is over, not that the threads already wait on the clock, so
        // the three sleepers are awaited as well: the two workers and the watchdog.
        EXPECT_TRUE(clock->waitForSleepers(3, std::chrono::seconds(10)));
        return thread;
    }

    // Each session becomes a waiting job with markers made from its name, "m-one" and "b-one" for
    // "one", and recovery is switched on. The whole state is written, so jobs saved earlier are
    // replaced.
    void saveQuotaJobs(const std::vector<std::string>& sessions) const {
        QuotaRecoveryState state;
        state.enabled = true;
        for (const std::string& session : sessions)
            state.jobs[session] = QuotaRecoveryJob{.sessionID = session,
                                                   .failureMarker = "m-" + session,
                                                   .baseline = "b-" + session,
                                                   .kind = "quota",
                                                   .createdAt = Date{900},
                                                   .seriesStartedAt = Date{900},
                                                   .phase = std::string(claude::RecoveryPhase::waiting),
                                                   .detail = "quota job"};
        // Saved through a service's own quota half, so the file lies where the service under test
        // will look for it.
        QuotaRecovery original = service().original();
        original.saveState(state);
    }

    // Replaces the worker's job file: provider and native session of each job.
    void saveWorkerJobs(const std::vector<std::pair<std::string, std::string>>& jobs) const {
        RecoveryState state;
        for (const auto& [provider, session] : jobs) {
            RecoveryJob job{
                .provider = provider, .seriesStart = Date{900}, .due = Date{1100}, .detail = "worker job"};
            job.observation.sessionID = session;
            job.setPhase(RecoveryJobSnapshot::Phase::waiting);
            // The key is made from provider and session together, since a session name alone does
            // not say which harness it belongs to.
            state.jobs[RecoveryState::key(provider, session)] = job;
        }
        RecoveryDocument::write(directory, state);
    }

    // `dir` stands first because `directory` is computed from its path, and members are
    // initialised in the order of their declaration.
    testing::TemporaryDirectory dir;
    std::shared_ptr<FakeInhibitor> inhibitor = std::make_shared<FakeInhibitor>();
    const std::string directory = dir.path() + "/state/recovery";
    // Starts at 1000, between the 900 at which the jobs were created and the 1100 at which the
    // worker's jobs fall due.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
};

// Four stored jobs give three in the snapshot: "one" comes from the quota half, pi's "three" from
// the worker, and "two" is in both, where the worker's entry replaces the quota one.
TEST_F(RecoveryServiceTest, JobsOfBothHalvesMergeByTheSessionTheWorkersWinning) {
    saveQuotaJobs({"one", "two"});
    saveWorkerJobs({{"claude-code", "two"}, {"pi", "three"}});
    const RecoverySnapshot snapshot = service().snapshot();

    EXPECT_EQ(snapshot.enabled, true);
    // Both harnesses are listed although this service was given no provider.
    EXPECT_EQ(snapshot.supportedHarnesses, (std::set<HarnessID>{HarnessID{"claude-code"}, HarnessID{"pi"}}));
    EXPECT_FALSE(snapshot.readError.has_value());
    ASSERT_EQ(snapshot.jobs.size(), 3u);
    EXPECT_EQ(snapshot.jobs.at(SessionID{HarnessID{"claude-code"}, "one"}).detail, "quota job");
    EXPECT_EQ(snapshot.jobs.at(SessionID{HarnessID{"claude-code"}, "two"}).detail, "worker job");
}

// The quota file is intact and holds a job, yet that job is hidden too, so a reader never takes
// half of the state for the whole.
TEST_F(RecoveryServiceTest, AnUnreadableWorkerFileHidesEveryJobAndFailsTheStatusText) {
    saveQuotaJobs({"one"});
    std::ofstream(directory + "/" + std::string(RecoveryDocument::fileName)) << "{ not json";
    const RecoveryService recovery = service();
    const RecoverySnapshot snapshot = recovery.snapshot();

    // No value means unknown, which is not the same as switched off. The snapshot reports the
    // failure in readError, whereas the status text throws.
    EXPECT_FALSE(snapshot.enabled.has_value());
    EXPECT_TRUE(snapshot.jobs.empty());
    EXPECT_EQ(snapshot.readError, std::string(RecoveryService::readErrorText));
    EXPECT_EQ(snapshot.supportedHarnesses.size(), 2u);
    EXPECT_THROW(recovery.statusText(), std::exception);
}

TEST_F(RecoveryServiceTest, TheStatusTextKeepsTheFixedLinesBetweenTheTwoHalves) {
    const RecoveryService recovery = service();
    const std::string quota = recovery.original().statusText();
    // With nothing from the quota half, the fixed lines come first without a blank line before
    // them.
    EXPECT_EQ(recovery.statusText(), quota.empty() ? std::string(fixedLines) : quota + "\n" + fixedLines);

    saveWorkerJobs({{"pi", "three"}});
    const std::string text = recovery.statusText();
    const auto fixed = text.find(fixedLines);
    ASSERT_NE(fixed, std::string::npos);
    // The search begins at the fixed lines, so it also proves that the worker's jobs come after
    // them.
    EXPECT_NE(text.find("pi three", fixed), std::string::npos) << text;
}

// The same session name is stored in both halves, and one cancel covers both. The worker's half
// goes first: if its lock is held, the call throws before the quota job is touched, and nothing is
// left half cancelled.
TEST_F(RecoveryServiceTest, CancelStopsAtTheWorkerWhenItsLockIsHeld) {
    saveQuotaJobs({"one"});
    saveWorkerJobs({{"pi", "one"}});
    RecoveryService recovery = service();
    {
        // Held until the end of the block; the second cancel then finds the lock free.
        const auto held = sys::FileLock::tryOnce(directory + "/" + std::string(RecoveryDocument::lockName));
        EXPECT_THROW(recovery.cancel({"one"}), sys::FileLockBusyError);
        EXPECT_EQ(recovery.original().readState().jobs.at("one").phase, claude::RecoveryPhase::waiting);
    }
    recovery.cancel({"one"});
    EXPECT_EQ(recovery.original().readState().jobs.at("one").phase, claude::RecoveryPhase::cancelled);
    EXPECT_EQ(recovery.snapshot().jobs.at(SessionID{HarnessID{"pi"}, "one"}).phase,
              RecoveryJobSnapshot::Phase::cancelled);
}

// An empty list of enabled adapters includes Claude Code, a list without it leaves it out, and
// naming it as disabled leaves it out as well.
TEST_F(RecoveryServiceTest, ClaudeCodeIsIncludedAsTheConfigurationEnablesItAndItsSwitchesWorkEitherWay) {
    const struct {
        std::vector<std::string> enabled;
        std::vector<std::string> disabled;
        bool included;
    } cases[] = {
        {{}, {}, true},
        {{}, {"claude-code"}, false},
        {{"pi"}, {}, false},
        {{"claude-code"}, {"codex"}, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.enabled) + " less " +
                     ::testing::PrintToString(testCase.disabled));
        Configuration configuration;
        configuration.stateDirectoryPath = dir.path() + "/state";
        configuration.enabledAdapters = testCase.enabled;
        configuration.disabledAdapters = testCase.disabled;
        RecoveryService recovery(configuration, {{"HOME", dir.path()}}, clock);
        EXPECT_EQ(recovery.includeOriginal(), testCase.included);
        EXPECT_EQ(recovery.directory(), directory);
        // Set to the opposite of `included`, so the checks below cannot pass because the switch
        // merely follows the inclusion.
        recovery.setEnabled(!testCase.included);
        EXPECT_EQ(recovery.isEnabled(), !testCase.included);
        EXPECT_EQ(recovery.snapshot().enabled, !testCase.included);
        EXPECT_EQ(recovery.snapshot().supportedHarnesses.count(HarnessID{"claude-code"}), 1u);
    }
}

TEST_F(RecoveryServiceTest, RunLooksAtClaudeCodeSessionsOnlyWhenItIsIncludedAndStopsBothWorkers) {
    saveQuotaJobs({"one"});
    for (const bool includeOriginal : {true, false}) {
        SCOPED_TRACE(includeOriginal);
        // Both rounds trace into the same file, so the first round's events have to go before the
        // second is judged.
        std::filesystem::remove(tracePath());
        const RecoveryService recovery = service(includeOriginal);
        EXPECT_EQ(recovery.includeOriginal(), includeOriginal);
        std::jthread thread = running(recovery);
        thread.request_stop();
        // Joined before the trace is read, as the last event is written while the workers are
        // stopping.
        thread.join();

        const std::vector<std::string> names = events();
        const auto has = [&](const char* event) {
            return std::find(names.begin(), names.end(), event) != names.end();
        };
        // Exactly one of the two events appears: a pass either looks at the Claude Code sessions
        // or notes that it skipped them.
        EXPECT_EQ(has("tick_started"), includeOriginal);
        EXPECT_EQ(has("tick_skipped"), !includeOriginal);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "worker_stopped");
        EXPECT_EQ(clock->sleeperCount(), 0u);
    }
}

// The quota half has no job and leaves Claude Code out, so a held inhibitor can come only from the
// session worker's pending retry. A session reported as running needs no retry, and sleep is
// allowed.
TEST_F(RecoveryServiceTest, TheQuotaWorkerKeepsAwakeForARetryThatOnlyTheSessionWorkerHasPending) {
    const struct {
        const char* reported;
        bool held;
    } cases[] = {{"failed", true}, {"running", false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.reported);
        // Written anew for each case, because the worker may have changed or removed the job in
        // the round before.
        saveWorkerJobs({{"pi", "three"}});
        QuotaRecoveryState state;
        state.enabled = true;
        state.keepAwake = true;
        QuotaRecovery original = service().original();
        original.saveState(state);
        const RecoveryService recovery =
            service(false, {std::make_shared<FakeProvider>("three", testCase.reported)});

        std::jthread thread = running(recovery);
        EXPECT_EQ(inhibitor->held, testCase.held);
        thread.request_stop();
        thread.join();
        // Stopping has to let go of the inhibitor even while a retry is still pending, or the
        // machine would be kept awake for nothing.
        EXPECT_FALSE(inhibitor->held);
    }
}

// Without Claude Code and without a job the quota worker waits; a job the session worker writes
// into its own file wakes it at the shared recheck's next look.
TEST_F(RecoveryServiceTest, AJobOfTheSessionWorkerWakesAQuotaWorkerThatWaitsWithoutClaudeCode) {
    // Recovery is on but there are no jobs, which makes the quota worker wait for work and not run
    // passes.
    QuotaRecoveryState state;
    state.enabled = true;
    QuotaRecovery original = service().original();
    original.saveState(state);
    const RecoveryService recovery = service();
    std::jthread thread([recovery](std::stop_token stop) { recovery.run(std::move(stop)); });
    const auto traced = [this](const char* event) {
        const std::vector<std::string> names = events();
        return std::find(names.begin(), names.end(), event) != names.end();
    };
    ASSERT_TRUE(eventually([&] { return traced("waiting_for_work"); }));
    // The session worker and the shared recheck sleep on the clock; the quota worker and its
    // watchdog do not.
    ASSERT_TRUE(clock->waitForSleepers(2, std::chrono::seconds(10)));
    clock->advance(QuotaRecovery::passInterval);
    // A negative check: for a full second of real time no third sleeper may appear, although the
    // clock has moved by a whole pass interval. A quota worker that had started its loop would be
    // sleeping on the clock too.
    EXPECT_FALSE(clock->waitForSleepers(3, std::chrono::seconds(1)));
    EXPECT_FALSE(traced("loop_started"));

    saveWorkerJobs({{"pi", "three"}});
    // The job file has changed, but the quota worker learns of it only when the recheck looks
    // again, so the clock has to move by that interval.
    clock->advance(PathRecheck::interval);
    EXPECT_TRUE(eventually([&] { return quotaPassesAsleep() == 1; }));
    thread.request_stop();
    thread.join();
    EXPECT_EQ(events().back(), "worker_stopped");
}

// The provider throws in the first two passes and reports in the third. Neither worker may end
// because of it, and the quota worker must keep going to sleep at the same pace.
TEST_F(RecoveryServiceTest, APassThatThrowsSomethingOddEndsNeitherWorker) {
    const testing::CapturedLog log("recovery");
    saveQuotaJobs({"one"});
    const auto provider = std::make_shared<FailingFirstProvider>(2);
    const RecoveryService recovery = service(false, {provider});

    // Both workers' passes number `passes` once the session worker has asked as often, the quota
    // worker has gone to sleep as often, and all three threads wait on the clock.
    const auto passesDone = [&](int passes) {
        // The counts are compared for equality, so a worker that ran an extra pass fails the check
        // just as one that fell behind does.
        return eventually([&] { return provider->calls == passes && quotaPassesAsleep() == passes; }) &&
               clock->waitForSleepers(3, std::chrono::seconds(10));
    };
    std::jthread thread = running(recovery);
    ASSERT_TRUE(passesDone(1));
    for (const int passes : {2, 3}) {
        // One interval at a time, each after the threads are asleep again, so that every advance
        // yields exactly one more pass of each worker.
        clock->advance(SessionRecoveryWorker::passInterval);
        ASSERT_TRUE(passesDone(passes)) << passes;
    }

    // The third pass went through and scheduled the quota stop it saw.
    const RecoveryState jobs = RecoveryDocument::read(directory);
    const auto job = jobs.jobs.find(RecoveryState::key("pi", "three"));
    ASSERT_NE(job, jobs.jobs.end());
    EXPECT_EQ(job->second.phase, "waiting");
    EXPECT_EQ(log.messages(sys::LogLevel::error),
              std::vector<std::string>{"session recovery: the extension's socket vanished"})
        << "two identical failures, one line";
    EXPECT_TRUE(log.messages(sys::LogLevel::warning).empty());

    thread.request_stop();
    thread.join();
    const std::vector<std::string> names = events();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "worker_stopped");
    // Exactly one such event, standing last, means that the quota worker did not end early and
    // start over.
    EXPECT_EQ(std::count(names.begin(), names.end(), "worker_stopped"), 1)
        << "the quota worker ran until the stop";
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(RecoveryServiceTest, DiagnosticsShowTheQuotaStateAndRefuseAFolderThatExists) {
    saveQuotaJobs({"one"});
    const RecoveryService recovery = service();
    // Without a folder the report comes back as JSON text, which is parsed here to look at the
    // state inside.
    const nlohmann::json report = nlohmann::json::parse(recovery.saveDiagnostics(std::nullopt));
    EXPECT_EQ(report["state"]["enabled"], true);
    EXPECT_TRUE(report["state"]["jobs"].contains("one")) << report.dump();
    // The fixture's temporary folder already exists, so it serves as the target that must be
    // refused.
    EXPECT_THROW(recovery.saveDiagnostics(dir.path()), std::exception);
}

}  // namespace
}  // namespace glim::adapters
