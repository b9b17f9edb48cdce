/*
 * Runs a recovery worker at scripted times and checks what it stores, delivers and logs. Most
 * tests give a provider some reports, call tick with a time and read the job back from disk, so a
 * job can be followed pass by pass. The loop tests call run on a second thread and move a shared
 * clock instead, using its count of sleepers to know when a pass is over. Passes, the wake-up
 * question and the owner's cancellation work on the same stored jobs, so several tests check that
 * they keep out of each other's way.
 */
#include "GlimCore/Recovery/SessionRecoveryWorker.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Recovery/RecoveryStatus.hpp"
#include "GlimCore/tests/RecoveryFixtures.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/FileInspection.hpp"

namespace glim::recovery_test {
namespace {

using Kind = RecoveryFailureKind;

// What one pass is given and what the job looks like after it.
struct Step {
    // Steps run in the order listed against one worker, so each starts from the job the step
    // before left on disk.
    double time;  // seconds after noon
    std::vector<SessionRecoveryObservation> reports;
    std::optional<std::string> phase;  // no job at all when absent
    std::string detail{};
    // Counts failures within a series, not deliveries: when recovery is switched off at 10 the
    // first job is cancelled unsent, yet the failure m2 at 12 is scheduled as attempt 2.
    std::int64_t attempt = 1;
    // The wait runs from the pass that sees the failure, not from the failure itself: a first
    // attempt seen at 5 is due at 5 + 60 = 65, a second seen at 15 at 15 + 120 = 135, a third seen
    // at tenHours + 140 another 240 seconds later. Absent for a quota failure whose reset is not
    // known.
    std::optional<double> due{};
    // Total over the scenario so far, since the provider keeps its deliveries across steps. A
    // delivery that ends in an error counts too, so the uncertain scenario expects 1 at 65.
    std::size_t deliveries = 0;
    // Off holds a due job back, while busy does not: the uncertain scenario attempts its delivery
    // with a busy owner.
    OwnerStatus owner = OwnerStatus::available;
    bool enabled = true;
    // When set, the delivery fails with this text and the job becomes uncertain rather than
    // waiting, so the message is not sent a second time.
    std::optional<std::string> deliveryError{};
};

struct Scenario {
    std::string name;
    std::vector<Step> steps;
};

// Detail of a job whose delivery returned without an error. It does not mean that the session
// resumed, which takes a later report to confirm.
const std::string accepted = "Owner accepted continuation; awaiting session activity";

// Closing a job on a new failure and scheduling that failure take two passes. At tenHours + 130
// the failure m4 only turns the sent job into failed, and the pass at tenHours + 140 schedules it
// as attempt 3. In the same way the failure at 86'400 first cancels the old schedule and gets its
// own job one pass later.
TEST_F(RecoveryTest, PassesMoveJobsThroughTheirPhases) {
    // The failure most rows start from: it happens at noon, is seen at 5 and falls due at 65.
    const SessionRecoveryObservation m1 = failed("m1", Kind::transient, 0);
    // Still inside the 24 hours of a series, so m3 counts as attempt 2 even though the
    // continuation after m1 was confirmed.
    const double tenHours = 36'000;
    // Several limits are tested on both sides. A failure at 5 is exactly 86'400 seconds old at
    // 86'405 and makes no job, while one at 5.5 is half a second younger and does. A delivery at
    // 65 may still be unconfirmed at 185, but not at 185.5. A quota reset gets 60 seconds added,
    // 10'800 becoming 10'860, and a later report of 9'000 leaves 14'460 in place. A transient
    // retry time of 600 is used as it is.
    const std::vector<Scenario> scenarios = {
        {"a transient series: back-off, confirmation, the fourth failure exhausted",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {30, {m1}, "waiting", "limit reached", 1, 65},  // the same marker again counts nothing
             {65, {m1}, "sent", accepted, 1, 65, 1},
             {70,
              {reported("m2", "running")},
              "confirmed",
              "Continuation observed in the owning session",
              1,
              65,
              1},
             {tenHours,
              {failed("m3", Kind::transient, tenHours)},
              "waiting",
              "limit reached",
              2,
              tenHours + 120,
              1},
             {tenHours + 120,
              {failed("m3", Kind::transient, tenHours)},
              "sent",
              accepted,
              2,
              tenHours + 120,
              2},
             {tenHours + 130,
              {failed("m4", Kind::transient, tenHours + 125)},
              "failed",
              "The new turn failed",
              2,
              tenHours + 120,
              2},
             {tenHours + 140,
              {failed("m4", Kind::transient, tenHours + 125)},
              "waiting",
              "limit reached",
              3,
              tenHours + 380,
              2},
             {tenHours + 380,
              {failed("m4", Kind::transient, tenHours + 125)},
              "sent",
              accepted,
              3,
              tenHours + 380,
              3},
             {tenHours + 390,
              {reported("m5", "completed")},
              "confirmed",
              "Continuation observed in the owning session",
              3,
              tenHours + 380,
              3},
             {tenHours + 400,
              {failed("m6", Kind::transient, tenHours + 395)},
              "exhausted",
              "limit reached",
              4,
              tenHours + 640,
              3},
             {tenHours + 700,
              {failed("m6", Kind::transient, tenHours + 395)},
              "exhausted",
              "limit reached",
              4,
              tenHours + 640,
              3},
         }},
        {"a new series after 24 hours starts at attempt 1",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {86'405,
              {failed("m2", Kind::transient, 86'400)},
              "cancelled",
              "Session changed after scheduling",
              1,
              65},
             {86'410, {failed("m2", Kind::transient, 86'400)}, "waiting", "limit reached", 1, 86'470},
         }},
        {"a reported retry time ten minutes ahead is the due time",
         {{5, {failed("m1", Kind::transient, 0, 600)}, "waiting", "limit reached", 1, 600}}},
        {"a quota failure waits for its reset; later resets postpone, earlier ones never advance",
         {
             {5, {failed("m1", Kind::quota, 0)}, "needs-reset", "limit reached", 1, std::nullopt},
             {20, {failed("m1", Kind::quota, 0, 10'800)}, "waiting", "limit reached", 1, 10'860},
             {40, {failed("m1", Kind::quota, 0, 14'400)}, "waiting", "limit reached", 1, 14'460},
             {60, {failed("m1", Kind::quota, 0, 9'000)}, "waiting", "limit reached", 1, 14'460},
         }},
        {"a failure from the future or a day old makes no job",
         {
             {5, {failed("m1", Kind::transient, 10)}, std::nullopt},
             {86'405, {failed("m1", Kind::transient, 5)}, std::nullopt},
             {86'405, {failed("m1", Kind::transient, 5.5)}, "waiting", "limit reached", 1, 86'465},
         }},
        {"a failure without a kind or a time is not recoverable",
         {{5, {reported("m1", "failed")}, std::nullopt}}},
        {"owner off holds a due job; available sends it",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {65, {m1}, "waiting", "limit reached", 1, 65, 0, OwnerStatus::off},
             {80, {m1}, "sent", accepted, 1, 65, 1, OwnerStatus::available},
         }},
        {"a window that ended before the session is reported again expires the job",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {86'405, {m1}, "waiting", "limit reached", 1, 65, 0, OwnerStatus::off},
             {86'406, {m1}, "expired", "limit reached", 1, 65},
         }},
        {"an uncertain delivery blocks every later failure",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {65,
              {m1},
              "uncertain",
              "Delivery not confirmed: timed out. Not resent.",
              1,
              65,
              1,
              OwnerStatus::busy,
              true,
              "timed out"},
             {200,
              {failed("m2", Kind::transient, 190)},
              "uncertain",
              "Delivery not confirmed: timed out. Not resent.",
              1,
              65,
              1},
         }},
        {"switching recovery off cancels a scheduled job and leaves a sent one",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {10, {m1}, "cancelled", "Automatic recovery disabled", 1, 65, 0, OwnerStatus::available, false},
             {15, {failed("m2", Kind::transient, 12)}, "waiting", "limit reached", 2, 135},
             {135, {failed("m2", Kind::transient, 12)}, "sent", accepted, 2, 135, 1},
             {140,
              {failed("m2", Kind::transient, 12)},
              "sent",
              accepted,
              2,
              135,
              1,
              OwnerStatus::available,
              false},
         }},
        {"a session that moved on cancels its schedule",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {10, {reported("m1", "running")}, "cancelled", "Session changed after scheduling", 1, 65},
         }},
        {"another owning client after delivery is uncertain",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {65, {m1}, "sent", accepted, 1, 65, 1},
             {70,
              {reported("m1", "running", "pid:2")},
              "uncertain",
              "Owning client changed after delivery; not resent",
              1,
              65,
              1},
         }},
        {"no sign of the continuation within 120 seconds is uncertain",
         {
             {5, {m1}, "waiting", "limit reached", 1, 65},
             {65, {m1}, "sent", accepted, 1, 65, 1},
             {185, {m1}, "sent", accepted, 1, 65, 1},
             {185.5, {m1}, "uncertain", "Continuation not confirmed; not resent", 1, 65, 1},
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The scenario about failures from the future expects no job after its first step, so a
        // job left by the scenario before it would fail it.
        std::filesystem::remove_all(stateDirectory);
        const auto pi = provider();
        SessionRecoveryWorker recovery = worker({pi});
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(step.time);
            // Everything the pass can read is in place before tick; set afterwards, it would only
            // affect the next step.
            setOwner(step.owner);
            enabled = step.enabled;
            pi->reports = step.reports;
            pi->deliveryError = step.deliveryError;
            recovery.tick(at(step.time));
            const std::optional<RecoveryJob> stored = job();
            // Has to stop on a mismatch, because the checks below dereference both the job and the
            // expected phase.
            ASSERT_EQ(stored.has_value(), step.phase.has_value());
            EXPECT_EQ(pi->delivered().size(), step.deliveries);
            if (!stored) continue;
            EXPECT_EQ(stored->phase, *step.phase);
            EXPECT_EQ(stored->detail, step.detail);
            EXPECT_EQ(stored->attempt, step.attempt);
            // A missing due time must match a missing one, as in needs-reset.
            EXPECT_EQ(stored->due, step.due ? std::optional<Date>(at(*step.due)) : std::nullopt);
        }
        for (const Delivery& delivery : pi->delivered()) {
            // The phase found in the file at the moment of delivery. It must already be sending,
            // because a crash during the call would otherwise leave a waiting job that the next
            // worker sends again.
            EXPECT_EQ(delivery.phaseOnDisk, "sending");
            EXPECT_EQ(delivery.prompt, SessionRecoveryWorker::continuationPrompt);
            EXPECT_TRUE(UUID::parse(delivery.messageID).has_value()) << delivery.messageID;
            // Parsing may accept other spellings, so the text is also compared with the
            // identifier's own formatting.
            EXPECT_EQ(UUID::parse(delivery.messageID)->uuidString(), delivery.messageID);
        }
    }
}

// Takes two failures through one worker: m1 is scheduled at 5 and sent at 65, then m2 is sent as
// the second attempt. A reused identifier would make the two deliveries look like one message.
TEST_F(RecoveryTest, EveryAttemptHasItsOwnMessageIdentifier) {
    const auto pi = provider();
    SessionRecoveryWorker recovery = worker({pi});
    pi->reports = {failed("m1", Kind::transient, 0)};
    recovery.tick(at(5));
    recovery.tick(at(65));
    pi->reports = {failed("m2", Kind::transient, 70)};
    // Only marks the sent job as failed. The next pass, at 80, schedules m2 for 80 + 120 = 200.
    recovery.tick(at(75));
    recovery.tick(at(80));
    recovery.tick(at(200));
    const std::vector<Delivery> delivered = pi->delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_NE(delivered[0].messageID, delivered[1].messageID);
    EXPECT_EQ(delivered[1].observation.marker, "m2");
}

// A crash during delivery leaves "sending" behind: the next worker never sends it again.
TEST_F(RecoveryTest, AJobLeftSendingIsNeverDeliveredAgain) {
    const auto pi = provider();
    pi->reports = {failed("m1", Kind::transient, 0)};
    {
        SessionRecoveryWorker first = worker({pi});
        first.tick(at(5));
        // Writes the state a crash would leave: the job scheduled at 5 is moved to sending with an
        // attempt time of 65, as if the delivery had begun and never returned.
        RecoveryState state = RecoveryDocument::read(directory);
        state.jobs.at("pi:s").setPhase(RecoveryJobSnapshot::Phase::sending);
        state.jobs.at("pi:s").attemptedAt = at(65);
        RecoveryDocument::write(directory, state);
    }
    SessionRecoveryWorker second = worker({pi});
    // The 120 seconds run from the stored attemptedAt, not from the start of the second worker: 65
    // + 120 = 185 is still sending, 185.5 is uncertain.
    second.tick(at(185));
    EXPECT_EQ(job()->phase, "sending");
    second.tick(at(185.5));
    EXPECT_EQ(job()->phase, "uncertain");
    EXPECT_EQ(job()->detail, "Continuation not confirmed; not resent");
    // The failure m1 is still reported, and even long after its due time it must not lead to a
    // delivery.
    second.tick(at(400));
    EXPECT_TRUE(pi->delivered().empty());
}

// Without a directory there is no stored job to cancel, so the pass must end before it creates
// anything or asks the provider.
TEST_F(RecoveryTest, RecoveryOffWithoutADirectoryCreatesNothing) {
    enabled = false;
    const auto pi = provider();
    worker({pi}).tick(at(5));
    EXPECT_FALSE(std::filesystem::exists(directory));
    EXPECT_EQ(pi->observationCalls, 0);
}

TEST_F(RecoveryTest, APassThatChangesNothingLeavesTheFileUntouched) {
    const auto pi = provider();
    pi->reports = {failed("m1", Kind::transient, 0)};
    SessionRecoveryWorker recovery = worker({pi});
    recovery.tick(at(5));
    struct stat before {};
    ASSERT_EQ(::stat(RecoveryDocument::path(directory).c_str(), &before), 0);
    const std::string bytes = glim::testing::contents(RecoveryDocument::path(directory));
    std::this_thread::sleep_for(20ms);  // lets a rewrite show in the modification time
    // The same failure is reported and the job is not due until 65, so this pass has nothing new
    // to store.
    recovery.tick(at(30));
    struct stat after {};
    ASSERT_EQ(::stat(RecoveryDocument::path(directory).c_str(), &after), 0);
    // Replacing the file by a rename would change the inode, and writing it in place would change
    // the modification time. Equal bytes alone would miss both.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(glim::testing::contents(RecoveryDocument::path(directory)), bytes);
    EXPECT_EQ(glim::testing::permissions(RecoveryDocument::path(directory)), 0600u);
    EXPECT_EQ(glim::testing::permissions(directory), 0700u);
}

TEST_F(RecoveryTest, ALockHeldElsewhereEndsThePassSilentlyAndFailsTheCancellation) {
    const auto pi = provider();
    pi->reports = {failed("m1", Kind::transient, 0)};
    SessionRecoveryWorker recovery = worker({pi});
    recovery.tick(at(5));
    const std::string bytes = glim::testing::contents(RecoveryDocument::path(directory));
    {
        const sys::FileLock held = sys::FileLock::tryOnce(RecoveryDocument::lockPath(directory));
        // The job is due at 65, so a pass that ignored the lock would deliver it. This one ends
        // without an error and before asking the provider: the single observation call is from the
        // pass at 5.
        EXPECT_NO_THROW(recovery.tick(at(65)));
        EXPECT_EQ(pi->observationCalls, 1);
        // A pass can be repeated at the next interval, but a cancellation has to tell its caller
        // that it did not happen.
        EXPECT_THROW(recovery::cancelByOwner({"s"}, directory), sys::FileLockBusyError);
        EXPECT_EQ(glim::testing::contents(RecoveryDocument::path(directory)), bytes);
    }
    // The lock was released at the end of the block, so the same call now goes through.
    recovery::cancelByOwner({"s"}, directory);
    EXPECT_EQ(job()->phase, "cancelled");
    EXPECT_EQ(job()->detail, "Cancelled by owner");
}

TEST_F(RecoveryTest, ASymbolicLinkAtTheLockIsAPermissionError) {
    std::filesystem::create_directories(directory);
    // The link's target does not exist, so creating the lock file through the link would create
    // that target. The check for elsewhere at the end would catch it.
    std::filesystem::create_symlink(temporary.path("elsewhere"), RecoveryDocument::lockPath(directory));
    const auto pi = provider();
    try {
        worker({pi}).tick(at(5));
        ADD_FAILURE() << "the pass went through a symbolic link";
    } catch (const RecoveryDocument::LockFileError& error) {
        EXPECT_NE(error.description().find(RecoveryDocument::lockPath(directory)), std::string::npos)
            << error.description();
    }
    // The cancellation uses the same lock path and must refuse the link as well.
    EXPECT_THROW(recovery::cancelByOwner({"s"}, directory), RecoveryDocument::LockFileError);
    EXPECT_FALSE(std::filesystem::exists(temporary.path("elsewhere")));
    EXPECT_EQ(pi->observationCalls, 0);
}

// Each failure is one log line, and the lock is free afterwards.
TEST_F(RecoveryTest, FailedPassesAreLoggedAndReleaseTheLock) {
    glim::testing::CapturedLog log("recovery");
    const auto a = provider("a");
    const auto pi = provider("pi");
    a->observationsError = "the folder is gone\nreally";
    pi->reports = {failed("m1", Kind::transient, 0)};
    std::filesystem::create_directories(directory);
    // A plain bool is enough although the loop's thread reads it: it is changed only after onePass
    // has joined that thread.
    bool throwing = true;
    SessionRecoveryWorker recovery(
        directory, {a, pi},
        [&throwing] {
            if (throwing) throw Error("the switch could not be read");
            return true;
        },
        clock);
    // One pass of the loop: it has finished once the loop sleeps.
    auto onePass = [&] {
        std::stop_source stop;
        std::thread loop([&] { recovery.run(stop.get_token()); });
        EXPECT_TRUE(clock->waitForSleepers(1, bound));
        stop.request_stop();
        loop.join();
        // Would throw the busy error if the pass had kept the lock after failing.
        EXPECT_NO_THROW(recovery::cancelByOwner({"s"}, directory));
    };
    onePass();
    throwing = false;
    // A folder at the status file's path makes the second pass fail on the owner status. It is
    // removed again before the third.
    std::filesystem::create_directories(OwnerStatusFile::path(stateDirectory));
    onePass();
    std::filesystem::remove(OwnerStatusFile::path(stateDirectory));
    onePass();

    // Compares the whole list, so a repeated or extra error fails too. Provider a fails whenever
    // it is asked but appears once, which shows that the first two passes stopped before asking
    // it.
    EXPECT_EQ(
        log.messages(sys::LogLevel::error),
        (std::vector<std::string>{
            "session recovery: the switch could not be read",
            "session recovery: " + OwnerStatusFile::path(stateDirectory) +
                " is a folder, where a file is wanted, so it was not read: move it aside and put the file "
                "there",
            "recovery observation a: the folder is gone\\nreally",  // the log escapes line breaks
        }));
    // The job comes from pi, so the failure of a did not keep the next provider from being handled
    // in the same pass.
    ASSERT_TRUE(job().has_value());
    EXPECT_EQ(job()->phase, "cancelled");  // by the last cancellation, so the pass had let go
}

// With recovery off and no job scheduled a pass has nothing to do: the loop waits on the shared
// recheck, so only the recheck sleeps on the clock as time passes, until recovery is switched on
// (its switch is saved in the directory) or a job is scheduled.
TEST_F(RecoveryTest, WithNothingToDoTheLoopWaitsUntilRecoveryIsOnOrAJobIsScheduled) {
    struct Case {
        const char* name;
        // Makes the change that the waiting loop has to notice. The flag is atomic because the
        // loop's thread reads it while the test sets it.
        std::function<void(std::atomic<bool>& on)> appear;
        // The phase that proves a pass ran: with recovery on, m1 gets scheduled; with recovery
        // still off, the job that another worker scheduled gets cancelled.
        std::string phase;
    };
    const std::vector<Case> cases = {
        {"recovery switched on",
         [this](std::atomic<bool>& on) {
             on = true;
             std::ofstream(directory + "/claude-code.json") << R"({"enabled":true})";
         },
         "waiting"},
        {"a job scheduled",
         [this](std::atomic<bool>&) {
             const auto elsewhere = provider();
             elsewhere->reports = {failed("m1", Kind::transient, 0)};
             SessionRecoveryWorker(
                 directory, {elsewhere}, [] { return true; }, clock)
                 .tick(clock->now());
         },
         "cancelled"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        std::atomic<bool> on = false;
        const auto pi = provider();
        pi->reports = {failed("m1", Kind::transient, 0)};
        SessionRecoveryWorker recovery(
            directory, {pi}, [&on] { return on.load(); }, clock);
        std::stop_source stop;
        std::thread loop([&] { recovery.run(stop.get_token()); });
        // Four pass intervals go by, each starting with a sleeper on the clock, so the loop has
        // had time to fall into its idle wait.
        for (int round = 0; round < 4; ++round) {
            ASSERT_TRUE(clock->waitForSleepers(1, bound));
            clock->advance(SessionRecoveryWorker::passInterval);
        }
        // A pass would be asleep again beside the recheck within this bound; none is.
        EXPECT_FALSE(clock->waitForSleepers(2, 1s));
        EXPECT_FALSE(job().has_value());

        test.appear(on);
        // The change is noticed when the recheck wakes, so the clock has to move once more before
        // a pass can run.
        clock->advance(PathRecheck::interval);
        EXPECT_TRUE(glim::testing::eventually(
            [&] {
                const std::optional<RecoveryJob> found = job();
                return found && found->phase == test.phase;
            },
            bound))
            << "no pass ran";
        stop.request_stop();
        loop.join();
    }
}

TEST_F(RecoveryTest, StoppingTheLoopWhileItSleepsEndsItAtOnce) {
    SessionRecoveryWorker recovery = worker({provider()});
    std::stop_source stop;
    std::thread loop([&] { recovery.run(stop.get_token()); });
    ASSERT_TRUE(clock->waitForSleepers(1, bound));
    // The one sleeper is still there after 14 seconds, so the stop arrives in the middle of a
    // sleep.
    clock->advance(14s);
    EXPECT_EQ(clock->sleeperCount(), 1u);
    stop.request_stop();
    // Returns although the clock is not moved again, so the stop itself has to wake the sleeper.
    loop.join();
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(RecoveryTest, PendingRecoveryFollowsTheScheduledFailure) {
    EXPECT_FALSE(worker({}).hasPendingRecovery(at(5)));
    const auto pi = provider();
    SessionRecoveryWorker recovery = worker({pi});
    EXPECT_FALSE(recovery.hasPendingRecovery(at(5)));
    EXPECT_EQ(pi->observationCalls, 0);  // no candidates, nothing asked

    pi->reports = {failed("m1", Kind::transient, 0)};
    recovery.tick(at(5));
    // Pending does not mean due: the job is due at 65, and the answer at 6 is already yes.
    EXPECT_TRUE(recovery.hasPendingRecovery(at(6)));
    // The provider must still report the scheduled failure. Another marker, a different last
    // argument or a provider error all give no, and the error does not reach the caller.
    pi->reports = {failed("m2", Kind::transient, 0)};
    EXPECT_FALSE(recovery.hasPendingRecovery(at(6)));
    pi->reports = {failed("m1", Kind::transient, 0, std::nullopt, "other")};
    EXPECT_FALSE(recovery.hasPendingRecovery(at(6)));
    pi->observationsError = "unreachable";
    EXPECT_FALSE(recovery.hasPendingRecovery(at(6)));
    pi->observationsError.reset();
    pi->reports = {failed("m1", Kind::transient, 0)};
    // No pass has run since 5, so nothing has expired the stored job and the question has to check
    // the window itself.
    EXPECT_FALSE(recovery.hasPendingRecovery(at(86'406)));  // the window has ended
}

// While a delivery blocks, the wake-up question waits for the pass instead of asking the
// provider alongside it.
TEST_F(RecoveryTest, PendingRecoveryWaitsForARunningPass) {
    const auto pi = provider();
    pi->reports = {failed("m1", Kind::transient, 0)};
    SessionRecoveryWorker recovery = worker({pi});
    recovery.tick(at(5));
    Gate gate;
    // Holds the pass inside the delivery, so that it is still running when the question is asked.
    pi->duringDeliver = [&gate] { gate.enterAndWait(); };
    std::thread pass([&] { recovery.tick(at(65)); });
    // Without this the question could be answered before the pass had started, and the test would
    // prove nothing.
    ASSERT_TRUE(gate.waitUntilEntered());
    std::atomic<bool> answered{false};
    std::thread question([&] {
        recovery.hasPendingRecovery(at(66));
        answered = true;
    });
    std::this_thread::sleep_for(50ms);  // only a fault lets the question through early
    EXPECT_FALSE(answered);
    // Has to come before the joins: the pass waits for the gate, and the question waits for the
    // pass.
    gate.release();
    pass.join();
    question.join();
    EXPECT_TRUE(answered);
    // Counts provider calls that ran at the same time, which the waiting must prevent.
    EXPECT_EQ(pi->overlaps, 0);
    EXPECT_EQ(job()->phase, "sent");
}

TEST_F(RecoveryTest, ThePromptIsThreeHundredAndFiftyCharacters) {
    // Counts graphemes rather than bytes, so a character made of several code points counts once.
    EXPECT_EQ(sys::graphemeCount(SessionRecoveryWorker::continuationPrompt), 350u);
    EXPECT_TRUE(
        SessionRecoveryWorker::continuationPrompt.starts_with("GlimAgents automatic recovery, enabled by"));
}

}  // namespace
}  // namespace glim::recovery_test
