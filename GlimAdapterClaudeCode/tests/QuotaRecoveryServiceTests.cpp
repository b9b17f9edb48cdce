/*
 * Exercises quota recovery through saved jobs and captured files: its status text, snapshots,
 * switches, session descriptions, keep-awake decision and ticks, along with the reset estimate
 * behind the due times. Most tests build jobs with jobIn, save them through store and then
 * question the same recovery object. The usage tests compose Claude Code's state file with
 * usageFile, first passing its text straight to the estimate and then placing it on disk for ticks
 * to read. Times are fixed dates, so no test waits for a reset.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "GlimAdapterClaudeCode/Files/ClaudeState.hpp"
#include "GlimAdapterClaudeCode/Recovery/ResetEstimate.hpp"
#include "GlimAdapterClaudeCode/tests/QuotaRecoveryFixture.hpp"
#include "GlimSystem/Net/UnixListener.hpp"

namespace glim::claude {
namespace {

using testing::at;
using testing::due;
using testing::Fixture;
using testing::sessionID;
using Job = QuotaRecovery::Job;

const std::string otherSession = "0c4b7a2e-1f3d-4e5a-9b6c-7d8e9f0a1b2c";

// Pid and process start equal those the fixture writes for its session, so a job made here for
// sessionID belongs to the live process. Changing either value makes it a job of some earlier
// process. Without dueAt the job has no retry time.
Job jobIn(const std::string& id, const std::string& phase, std::optional<Date> dueAt = std::nullopt) {
    Job job;
    job.sessionID = id;
    job.failureMarker = "F-" + id;
    job.baseline = "B";
    job.kind = "quota";
    job.pid = ::getpid();
    job.processStartedAt = testing::startedAt;
    job.createdAt = at("2026-12-31T10:12:00Z");
    job.seriesStartedAt = job.createdAt;
    job.dueAt = dueAt;
    job.phase = phase;
    job.detail = "detail of " + phase;
    return job;
}

// Saves the jobs and both switches under the state lock. The switches are overwritten, not merged,
// so leaving out keepAwake stores it as never set; a job replaces a saved one with the same
// session id.
void store(QuotaRecovery& recovery, const std::vector<Job>& jobs, bool enabled = true,
           std::optional<bool> keepAwake = std::nullopt) {
    recovery.withLockedState("test", [&](QuotaRecovery::State& state) {
        state.enabled = enabled;
        state.keepAwake = keepAwake;
        for (const Job& job : jobs) state.jobs[job.sessionID] = job;
        recovery.saveState(state);
    });
}

TEST(QuotaRecoveryStatus, WithoutADirectoryRecoveryIsOffAndNothingIsCreated) {
    Fixture fixture;
    const QuotaRecovery recovery = fixture.recovery();
    EXPECT_EQ(recovery.statusText(), "Automatic recovery: off; no saved attempts");
    EXPECT_TRUE(recovery.jobSnapshots().empty());
    EXPECT_FALSE(recovery.isEnabled());
    // Asking for status, snapshots or the switch must not create the state folder.
    EXPECT_FALSE(std::filesystem::exists(fixture.claude.folder.path("state/recovery")));
}

TEST(QuotaRecoveryStatus, JobsAreListedBySessionWithTheirDueTimeOrAwaitingAReset) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    // Stored in the opposite order to the expected text, which lists "0c4b..." before "a700...".
    // The job without a due time shows the wait for a reset instead.
    store(recovery, {jobIn(sessionID, "needs-reset"), jobIn(otherSession, "waiting", due)}, true, true);
    EXPECT_EQ(recovery.statusText(),
              "Automatic recovery: on\n"
              "Keep Awake: on (AC power during pending retries)\n"
              "Supported: claude-code local sessions.\n"
              "0c4b7a2e-1f3d-4e5a-9b6c-7d8e9f0a1b2c  waiting  attempt 1/3  2026-12-31T11:14:00Z\n"
              "  detail of waiting\n"
              "a7008057-8ce8-41bc-baab-dbdc8fa33d73  needs-reset  attempt 1/3  awaiting a reported reset\n"
              "  detail of needs-reset");
}

TEST(QuotaRecoverySnapshots, EveryFieldComesFromTheJobAndChildrenLoseTheirAgentPrefix) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    Job job = jobIn(sessionID, "needs-reset", due);
    job.kind = "transient";
    job.dueIsCap = true;
    job.attempt = 2;
    // Three shapes of child name: the prefix is cut from "agent-a1b2", "helper" has none and stays
    // as it is, and "agent-" becomes an empty string that still keeps its place.
    job.failedChildren = {"agent-a1b2", "helper", "agent-"};
    Job odd = jobIn(otherSession, "resting");
    // Neither "resting" nor "overloaded" is a known word. The phase has a value for that, unknown,
    // while the kind is left empty.
    odd.kind = "overloaded";
    store(recovery, {job, odd});
    std::vector<RecoveryJobSnapshot> snapshots = recovery.jobSnapshots();
    ASSERT_EQ(snapshots.size(), 2u);
    // Sorting frees the test from the order of the snapshots: "0c4b...", the odd job, lands at
    // index 0 and "a700..." at index 1.
    std::sort(snapshots.begin(), snapshots.end(),
              [](const auto& a, const auto& b) { return a.session.native < b.session.native; });
    const RecoveryJobSnapshot& known = snapshots[1];
    EXPECT_EQ(known.session, (SessionID{HarnessID{"claude-code"}, sessionID}));
    EXPECT_EQ(known.phase, RecoveryJobSnapshot::Phase::needsReset);
    EXPECT_EQ(known.kind, RecoveryFailureKind::transient);
    EXPECT_EQ(known.dueAt, due);
    EXPECT_TRUE(known.dueIsUpperBound);
    // The scheduled time is when the job was created, not when it is due.
    EXPECT_EQ(known.scheduledAt, job.createdAt);
    EXPECT_FALSE(known.requiresEnabled);
    EXPECT_EQ(known.attempt, 2);
    EXPECT_EQ(known.detail, "detail of needs-reset");
    EXPECT_EQ(known.failedChildren, (std::vector<std::string>{"a1b2", "helper", ""}));
    EXPECT_EQ(snapshots[0].phase, RecoveryJobSnapshot::Phase::unknown);
    EXPECT_EQ(snapshots[0].kind, std::nullopt);
    EXPECT_FALSE(snapshots[0].dueIsUpperBound);
}

TEST(QuotaRecoverySwitches, SwitchingOffCancelsOnlyJobsThatWaitAndOnAgainRevivesNone) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    // Each id is a digit, a hyphen and the phase, so substr(2) recovers the phase: "3-sent" gives
    // "sent".
    const std::vector<std::string> ids = {"1-waiting", "2-needs-reset", "3-sent", "4-confirmed", "5-sending"};
    std::vector<Job> jobs;
    for (const std::string& id : ids) jobs.push_back(jobIn(id, id.substr(2), due));
    store(recovery, jobs);
    recovery.setEnabled(false);
    // The state is read only after both switches, so a job cancelled by switching off must still
    // be cancelled once recovery is on again.
    recovery.setEnabled(true);
    const QuotaRecovery::State state = recovery.readState();
    EXPECT_TRUE(state.enabled);
    for (const std::string& id : ids) {
        const Job& job = state.jobs.at(id);
        // A job already in "sending" is past waiting, so switching off leaves its phase and detail
        // alone.
        const bool waited = id == "1-waiting" || id == "2-needs-reset";
        EXPECT_EQ(job.phase, waited ? "cancelled" : id.substr(2)) << id;
        EXPECT_EQ(job.detail, waited ? "Automatic recovery disabled" : "detail of " + id.substr(2)) << id;
    }
}

TEST(QuotaRecoveryDescribe, NamesWhatArmingWouldDoAfterReachingTheSocketAndWritesNothing) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    EXPECT_EQ(recovery.describeSessions({}, fixture.clock->now()), "");
    ::umask(077);
    // The umask set just above denies group and others access to the new socket file; a socket
    // open to the group is refused as not private.
    sys::UnixListener listener = sys::UnixListener::listen(fixture.claude.folder.path("peer.sock"));
    EXPECT_EQ(
        recovery.describeSessions({sessionID}, fixture.clock->now()),
        sessionID + ": cli, quota, socket verified, retry 2026-12-31T11:14:00Z, 0 quota-failed subagents");
    EXPECT_FALSE(std::filesystem::exists(fixture.claude.folder.path("state/recovery")));

    // Only the transcript changes. The same recovery object must notice it on the next call, so an
    // earlier successful description may not be reused.
    fixture.records[2]["permissionMode"] = "bypassPermissions";
    fixture.claude.writeTranscript(fixture.records);
    // The outer macro checks the exception's type and the inner handler its text. The rethrow is
    // needed, or the outer check would see no exception at all.
    EXPECT_THROW(
        {
            try {
                recovery.describeSessions({sessionID}, fixture.clock->now());
            } catch (const RecoveryFailure& failure) {
                EXPECT_STREQ(failure.what(),
                             "Session bypasses permissions; unattended peer delivery needs explicit inbound "
                             "configuration");
                throw;
            }
        },
        RecoveryFailure);
}

TEST(QuotaRecoveryDescribe, ASessionWithoutAListenerIsRefused) {
    // The session is the same as in the test before, but nothing listens on its socket, so the
    // refusal comes from trying to reach it.
    Fixture fixture;
    const QuotaRecovery recovery = fixture.recovery();
    EXPECT_THROW(recovery.describeSessions({sessionID}, fixture.clock->now()), RecoveryFailure);
}

TEST(QuotaRecoveryKeepAwake, ARetryOfALiveSessionOrOfTheOtherWorker) {
    // One row of the decision table. `change` alters the job before it is saved, an empty
    // ownerStatus writes no owner file, and otherPending is what the callback answers for the
    // other worker.
    struct Case {
        const char* name;
        std::optional<bool> keepAwake;
        bool enabled;
        std::string phase;
        std::function<void(Job&)> change;
        bool claudeCodeEnabled;
        bool otherPending;
        std::string ownerStatus;
        bool needed;
    };
    // Two routes can ask for keep-awake: a job that waits for the live process while sessions are
    // observed, or the other worker's pending retry while recovery is on. The rows with keep-awake
    // unset or off and with the owner off leave both routes open and still expect false, which
    // shows that these settings overrule both.
    const std::vector<Case> cases = {
        {"waiting job of the live process", true, true, "waiting", {}, true, false, "", true},
        {"needs-reset job of the live process", true, true, "needs-reset", {}, true, false, "", true},
        {"keep-awake never set", std::nullopt, true, "waiting", {}, true, true, "", false},
        {"keep-awake off", false, true, "waiting", {}, true, true, "", false},
        {"owner off", true, true, "waiting", {}, true, true, "off\n", false},
        {"a sent job waits for nothing", true, true, "sent", {}, true, false, "", false},
        {"the process restarted", true, true, "waiting", [](Job& job) { job.processStartedAt = 1; }, true,
         false, "", false},
        {"window closed", true, true, "waiting",
         [](Job& job) {
             // Due at midnight on 29 December and judged at 11:14 on the 31st, the job is more
             // than 59 hours late, and it no longer counts though its phase is still "waiting".
             job.createdAt = at("2026-12-29T00:00:00Z");
             job.dueAt = job.createdAt;
         },
         true, false, "", false},
        {"sessions not observed", true, true, "waiting", {}, false, false, "", false},
        {"the other worker, recovery on", true, true, "sent", {}, false, true, "", true},
        {"the other worker, recovery off", true, false, "sent", {}, true, true, "", false},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        QuotaRecovery recovery = fixture.recovery();
        Job job = jobIn(sessionID, c.phase, due);
        if (c.change) c.change(job);
        store(recovery, {job}, c.enabled, c.keepAwake);
        // An output stream creates no folders, so this follows store, which has already saved
        // state below the same "state" folder.
        if (!c.ownerStatus.empty())
            std::ofstream(fixture.claude.folder.path("state/owner-status")) << c.ownerStatus;
        std::vector<Date> asked;
        // Records each date the callback is given, so the loop below can check that the time asked
        // about is passed on unchanged. When the callback is not consulted there is nothing to
        // compare.
        const bool needed = recovery.needsKeepAwake(due, c.claudeCodeEnabled, [&](Date date) {
            asked.push_back(date);
            return c.otherPending;
        });
        EXPECT_EQ(needed, c.needed) << c.name;
        for (const Date& date : asked) EXPECT_EQ(date, due) << c.name;
    }
    Fixture fixture;
    // With no saved state keep-awake was never switched on, so even a pending retry of the other
    // worker does not count.
    EXPECT_FALSE(fixture.recovery().needsKeepAwake(due, true, [](Date) { return true; }));
}

// Claude Code's state file with its cached usage: the five-hour and the weekly window.
std::string usageFile(Date fetched, std::optional<double> fiveHourPercent,
                      std::optional<std::string> fiveHourReset, std::optional<double> weekPercent,
                      std::optional<std::string> weekReset) {
    // A missing percentage leaves the whole window out, while a missing reset leaves out only
    // "resets_at". That makes "limit unknown" and "limit known, reset unknown" separate inputs.
    nlohmann::json utilisation = nlohmann::json::object();
    const auto window = [](std::optional<double> percent, std::optional<std::string> reset) {
        nlohmann::json made = {{"utilization", percent.value_or(0)}};
        if (reset) made["resets_at"] = *reset;
        return made;
    };
    if (fiveHourPercent) utilisation["five_hour"] = window(fiveHourPercent, fiveHourReset);
    if (weekPercent) utilisation["seven_day"] = window(weekPercent, weekReset);
    // The file counts in milliseconds, hence the factor of 1000 on the Unix seconds.
    return nlohmann::json{{"cachedUsageUtilization",
                           {{"fetchedAtMs", fetched.unixSeconds() * 1000}, {"utilization", utilisation}}}}
        .dump();
}

TEST(ResetEstimate, TheUsageFile) {
    const Date failure = at("2026-12-31T14:00:00Z");
    const std::string fiveHourReset = "2026-12-31T15:00:00Z";
    const std::string weekReset = "2027-01-04T09:00:00Z";
    struct Case {
        const char* name;
        std::set<std::string> limits;
        std::string usage;
        bool saturatedOnly;
        std::optional<Date> expected;
    };
    // An accepted reset gets one minute added, so 15:00 becomes 15:01. The first two rows bracket
    // the greatest age allowed for the usage, between 29 and 31 minutes before the failure. When
    // several limits count, the latest reset decides: with the five-hour window at 80 % and the
    // week at 100 %, the answer is the week's 09:00 plus a minute. A counted limit without a
    // reset, or a reset equal to the failure time, gives no answer.
    const std::vector<Case> cases = {
        {"updated 29 minutes before the failure",
         {"5h"},
         usageFile(failure.advanced(-29 * 60), 100, fiveHourReset, std::nullopt, std::nullopt),
         false,
         at("2026-12-31T15:01:00Z")},
        {"updated 31 minutes before the failure",
         {"5h"},
         usageFile(failure.advanced(-31 * 60), 100, fiveHourReset, std::nullopt, std::nullopt),
         false,
         std::nullopt},
        {"a named limit without a reset",
         {"5h", "Week"},
         usageFile(failure, 100, fiveHourReset, 40, std::nullopt),
         false,
         std::nullopt},
        {"the saturated week wins when saturated only",
         {"5h", "Week"},
         usageFile(failure, 60, fiveHourReset, 100, weekReset),
         true,
         at("2027-01-04T09:01:00Z")},
        {"saturated only with no limit at 100 %",
         {"5h"},
         usageFile(failure, 99.5, fiveHourReset, 20, weekReset),
         true,
         std::nullopt},
        {"a saturated limit the failure did not name still counts",
         {"5h"},
         usageFile(failure, 80, fiveHourReset, 100, weekReset),
         false,
         at("2027-01-04T09:01:00Z")},
        {"the old window: reset not after the failure",
         {"5h"},
         usageFile(failure, 100, "2026-12-31T14:00:00Z", std::nullopt, std::nullopt),
         false,
         std::nullopt},
        {"no limits named",
         {},
         usageFile(failure, 100, fiveHourReset, std::nullopt, std::nullopt),
         false,
         std::nullopt},
        {"not Claude Code's state", {"5h"}, "{\"other\":1}", false, std::nullopt},
    };
    for (const Case& c : cases) {
        RecoveryObservation observation;
        observation.failureAt = failure;
        observation.limits = c.limits;
        // The text goes through ClaudeState::usageLimits first, so the row with a foreign state
        // file covers that parser as well.
        EXPECT_EQ(ResetEstimate::usageReset(observation, ClaudeState::usageLimits(c.usage), c.saturatedOnly),
                  c.expected)
            << c.name;
    }
    RecoveryObservation stated;
    stated.failureAt = failure;
    stated.limits = {"5h"};
    stated.statedResets = {{"5h", at("2026-12-31T15:00:00Z")}};
    EXPECT_EQ(ResetEstimate::reportedReset(stated, std::nullopt, false), at("2026-12-31T15:01:00Z"));
    // A stated reset does not say which limit is at 100 %, so it gives no answer when only
    // saturated limits may count.
    EXPECT_EQ(ResetEstimate::reportedReset(stated, std::nullopt, true), std::nullopt);
    // The cap is counted from the failure, not from the stated reset: 14:00 plus five hours is
    // 19:00, and eleven minutes come on top.
    EXPECT_EQ(ResetEstimate::resetCap(stated), at("2026-12-31T19:11:00Z"));
    stated.limits = {"5h", "Week"};
    // The longest named limit sets the cap: seven days after the failure, plus an hour and one
    // minute.
    EXPECT_EQ(ResetEstimate::resetCap(stated), at("2027-01-07T15:01:00Z"));
    // The week has no stated reset, so the known five-hour reset is not enough for an answer.
    EXPECT_EQ(ResetEstimate::reportedReset(stated, std::nullopt, false), std::nullopt);
}

// Claude Code replaces its state file whole, as here.
void replaceUsage(const Fixture& fixture, const std::string& bytes) {
    const std::string path = fixture.claude.folder.path("usage.json");
    // The stream is a temporary, closed at the end of this statement, so all bytes are written
    // before the rename. Renaming within one folder swaps the file in one step, and a reader sees
    // either the old content or the new.
    std::ofstream(path + ".new") << bytes;
    std::filesystem::rename(path + ".new", path);
}

TEST(QuotaRecoveryTick, ThePassesTakeTheirDueTimesFromTheUsageFile) {
    Fixture fixture;
    const Date failure = at("2026-12-31T10:11:07Z");
    // Later than the stated 11:11, so the usage wins.
    replaceUsage(fixture, usageFile(failure, 100, "2026-12-31T11:30:00Z", 20, "2027-01-03T18:00:00Z"));
    QuotaRecovery recovery = fixture.recovery();
    recovery.setEnabled(true);
    recovery.tick(fixture.clock->now());
    // The usage gives 11:30 and the job is due three minutes later, the same distance as from the
    // stated 11:11 to 11:14. The week stands at 20 % and does not count.
    EXPECT_EQ(recovery.readState().jobs.at(sessionID).dueAt, at("2026-12-31T11:33:00Z"));

    replaceUsage(fixture, usageFile(failure, 100, "2026-12-31T11:30:00Z", 100, "2027-01-03T18:00:00Z"));
    // This pass runs exactly at the due time and reads the usage again before sending. The week is
    // now at 100 % until 18:00 on 3 January, so the job moves to 18:03 that day and stays waiting.
    recovery.tick(at("2026-12-31T11:33:00Z"));
    const Job extended = recovery.readState().jobs.at(sessionID);
    EXPECT_EQ(extended.phase, "waiting");
    EXPECT_EQ(extended.dueAt, at("2027-01-03T18:03:00Z"));
    EXPECT_TRUE(testing::contains(fixture.events(), "due_extended"));
    // Extending takes the place of sending: the pass that moved the due time must not deliver as
    // well.
    EXPECT_TRUE(fixture.sent.empty());
}

}  // namespace
}  // namespace glim::claude
