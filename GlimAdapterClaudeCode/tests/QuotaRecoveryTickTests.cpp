/*
 * Exercises the recovery state machine that waits out a quota failure and then writes one message
 * to the session. Each test builds its own Fixture, whose transcript, session file, clock, trace
 * and list of sent messages replace the real surroundings. A job starts from adopt or arm, is
 * stored under the state lock, and is moved on by tick, which gets the time as an argument, so no
 * test here sleeps. Results are read back from the stored state, the trace events and the sent
 * list. The rule behind most of the cases is that an attempt is stored before delivery and is not
 * repeated when its outcome is unknown.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/tests/QuotaRecoveryFixture.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

namespace glim::claude {
namespace {

using testing::at;
using testing::capturedRecords;
using testing::ClaudeHome;
using testing::reworded;
using testing::sessionID;
using Job = QuotaRecovery::Job;

using testing::contains;
using testing::due;
using testing::emptySessions;
using testing::Fixture;
using testing::startedAt;

TEST(QuotaRecoveryTick, TheTransitionTable) {
    // One pass over one stored job: the phase it starts in, what has changed around it, the time
    // of the pass, and the phase, detail, events and number of messages that must follow.
    struct Row {
        const char* name;
        std::string phase;
        std::function<void(Fixture&, Job&)> arrange;
        Date now;
        std::string expectedPhase;
        // Empty does not mean an empty detail. It means the detail must stay as it was, or, when
        // the first expected event is observation_error, that it must report the missing process.
        std::string expectedDetail;
        std::vector<std::string> expectedEvents;
        std::size_t messages;
    };
    // A row with an empty arrange changes nothing after adoption. Rows come in pairs where a limit
    // matters, one on each side of it.
    const std::vector<Row> rows = {
        {"not due yet",
         "waiting",
         {},
         due.advanced(-1),
         "waiting",
         "quota failure; parent will coordinate 0 quota-failed subagents",
         {"job_waiting"},
         0},
        {"due and idle: sent once",
         "waiting",
         {},
         due,
         "sent",
         "Message written; awaiting assistant response",
         {"dispatch_started", "dispatch_written"},
         1},
        {"delivery fails: uncertain, not resent",
         "waiting",
         [](Fixture& f, Job&) { f.deliveryFailure = "Messaging socket is unavailable"; },
         due,
         "uncertain",
         "Delivery not confirmed: Messaging socket is unavailable. Not resent.",
         {"dispatch_error"},
         0},
        {"due but busy",
         "waiting",
         [](Fixture& f, Job&) { f.claude.writeSession(sessionID, ::getpid(), "busy", startedAt); },
         due,
         "waiting",
         "quota failure; parent will coordinate 0 quota-failed subagents",
         {"job_waiting"},
         0},
        {"process restarted",
         "waiting",
         [](Fixture&, Job& job) { job.processStartedAt = 1; },
         due,
         "cancelled",
         "The owning process changed; no prompt sent",
         {"job_cancelled"},
         0},
        {"conversation moved on (Claude Code continued itself)",
         "waiting",
         [](Fixture& f, Job&) {
             // A copy of an earlier record, with a new identity and a later time, makes the
             // transcript differ from the one the job was adopted on. That alone has to cancel the
             // job, because the session is no longer stuck.
             f.records.push_back(reworded(f.records[1], "continued", "2026-12-31T11:12:30Z"));
             f.claude.writeTranscript(f.records);
         },
         due,
         "cancelled",
         "Conversation changed after scheduling; no prompt sent",
         {"job_cancelled"},
         0},
        {"window closed",
         "waiting",
         {},
         at("2027-01-01T17:14:01Z"),
         "expired",
         "Recovery window expired",
         {"job_expired"},
         0},
        {"sent, no reply after 119 s",
         "sent",
         [](Fixture&, Job& job) {
             // The attempt is dated at due, so the pass at due plus 119 seconds is still inside
             // the time allowed for a reply, and the job keeps both its phase and its detail.
             job.attemptedAt = due;
             job.messageID = "M";
         },
         due.advanced(119),
         "sent",
         "",
         {"delivery_observed"},
         0},
        {"sent, no reply after 121 s",
         "sent",
         [](Fixture&, Job& job) {
             // Two seconds later than the row before, at 121 seconds, the same job gives up
             // waiting. It becomes uncertain, not waiting, so that no later pass delivers again.
             job.attemptedAt = due;
             job.messageID = "M";
         },
         due.advanced(121),
         "uncertain",
         "No assistant response confirmed; check inbound-message settings. Not resent.",
         {"delivery_observed"},
         0},
        {"sent, answered",
         "sent",
         [](Fixture& f, Job& job) {
             // No messageID is set here: assistant output that follows the attempt is enough to
             // confirm it.
             job.attemptedAt = due;
             f.records.push_back(reworded(f.records[1], "answered", "2026-12-31T11:14:05Z"));
             f.claude.writeTranscript(f.records);
         },
         due.advanced(10),
         "confirmed",
         "Assistant output observed after the recovery attempt",
         {"delivery_observed"},
         0},
        {"sending after a crash, failed again",
         "sending",
         [](Fixture& f, Job& job) {
             // The phase sending with an attempt time is what a process leaves behind when it dies
             // during delivery. The copied failure record is dated after the attempt, so the pass
             // reads it as the new turn failing and sends nothing itself.
             job.attemptedAt = due;
             f.records.push_back(reworded(f.records[3], "failed-again", "2026-12-31T11:14:05Z"));
             f.claude.writeTranscript(f.records);
         },
         due.advanced(10),
         "failed",
         "The new turn failed; a new eligible failure may be scheduled within the retry budget",
         {"delivery_observed"},
         0},
        {"session gone, window open",
         "waiting",
         [](Fixture& f, Job&) { emptySessions(f); },
         due,
         "waiting",
         "",
         {"observation_error"},
         0},
        {"session gone, window closed",
         "waiting",
         [](Fixture& f, Job&) { emptySessions(f); },
         at("2027-01-01T17:14:01Z"),
         "expired",
         "",
         {"observation_error"},
         0},
    };
    // Every row gets a fresh fixture, so the events and messages counted below belong to that row
    // alone.
    for (const Row& row : rows) {
        Fixture fixture;
        QuotaRecovery recovery = fixture.recovery();
        // Adoption comes before arrange, so the job remembers the conversation as it was. Were the
        // order reversed, the row in which the conversation moves on would be adopted with the new
        // record already in it and would show no change.
        Job job = recovery.adopt(fixture.claude.observer().observe(sessionID), std::nullopt,
                                 fixture.clock->now(), recovery.readUsage());
        // The times in the rows are set around due, so the whole table stops here if adoption
        // computes another due time.
        ASSERT_EQ(job.dueAt, due) << row.name;
        job.phase = row.phase;
        if (row.arrange) row.arrange(fixture, job);
        // Read after arrange, so that rows which expect an unchanged detail compare with exactly
        // what gets stored.
        const std::string detailBefore = job.detail;
        // The job is put straight into the stored state, which lets a row begin in a phase such as
        // sending without playing through the passes that lead to it.
        recovery.withLockedState("test", [&](QuotaRecovery::State& state) {
            state.enabled = true;
            state.jobs[sessionID] = job;
            recovery.saveState(state);
        });
        recovery.tick(row.now);
        const Job after = recovery.readState().jobs.at(sessionID);
        EXPECT_EQ(after.phase, row.expectedPhase) << row.name;
        // Three ways to check the detail: the row's own text, no change at all, or the message
        // about the missing process. The choice reads the first expected event, so a row with an
        // empty detail needs at least one event.
        if (!row.expectedDetail.empty())
            EXPECT_EQ(after.detail, row.expectedDetail) << row.name;
        else if (row.expectedEvents.front() != "observation_error")
            EXPECT_EQ(after.detail, detailBefore) << row.name;
        else
            EXPECT_EQ(after.detail, "Expected exactly one live process for " + sessionID + "; found 0")
                << row.name;
        // Only the presence of each event is checked; further events and their order do not fail a
        // row.
        for (const std::string& event : row.expectedEvents)
            EXPECT_TRUE(contains(fixture.events(), event)) << row.name << ": " << event;
        EXPECT_EQ(fixture.sent.size(), row.messages) << row.name;
        if (row.messages == 1) {
            // The identifier handed to delivery must equal the one kept in the job, since the
            // stored one is what ties a later pass to this message.
            EXPECT_EQ(fixture.sent.front().message, *after.messageID) << row.name;
            EXPECT_EQ(fixture.sent.front().session, sessionID) << row.name;
            EXPECT_TRUE(fixture.sent.front().prompt.ends_with("quota-failed subagents: none recorded."))
                << row.name;
        }
    }
}

// Starts without a stored job: the first pass finds the idle failure and adopts it, the second
// sends, and the third must leave it alone.
TEST(QuotaRecoveryTick, DiscoveryAdoptsAnIdleFailureAndASecondPassSendsNothingMore) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    recovery.setEnabled(true);
    recovery.tick(fixture.clock->now());
    ASSERT_EQ(recovery.readState().jobs.at(sessionID).phase, "waiting");
    recovery.tick(due);
    // Thirty seconds is well within the time allowed for a reply, so the job is still sent and not
    // yet uncertain.
    recovery.tick(due.advanced(30));
    EXPECT_EQ(fixture.sent.size(), 1u);
    EXPECT_EQ(recovery.readState().jobs.at(sessionID).phase, "sent");
    const std::vector<std::string> events = fixture.events();
    // Counting the event as well as the messages shows that the third pass did not even begin
    // another delivery.
    EXPECT_EQ(std::count(events.begin(), events.end(), "dispatch_started"), 1);
}

TEST(QuotaRecoveryTick, AStateThatCannotBeWrittenBeforeDeliverySendsNothing) {
    Fixture fixture;
    // The state folder lies under a parent named missing, which this test does not create.
    QuotaRecovery recovery = fixture.recovery(fixture.claude.folder.path("missing/recovery"));
    QuotaRecovery::State state;
    state.enabled = true;
    Job job = recovery.adopt(fixture.claude.observer().observe(sessionID), std::nullopt, fixture.clock->now(),
                             recovery.readUsage());
    state.jobs[sessionID] = job;
    // lockedTick gets the state from memory, so no earlier locked read or save has to succeed
    // first. The pass must throw before it delivers: a message sent without a stored attempt could
    // be sent again by the next pass.
    EXPECT_ANY_THROW(recovery.lockedTick(state, due));
    EXPECT_TRUE(fixture.sent.empty());
}

TEST(QuotaRecoveryTick, TheOwnerSwitchedOffSkipsThePass) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    recovery.setEnabled(true);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // pass reads it.
    std::ofstream(fixture.claude.folder.path("state/owner-status")) << "off\n";
    recovery.tick(due);
    const std::vector<std::string> events = fixture.events();
    EXPECT_TRUE(contains(events, "tick_skipped"));
    // Recovery itself is enabled and the session has a failure that could be adopted, so an empty
    // job list shows that the owner's setting stopped discovery too.
    EXPECT_TRUE(recovery.readState().jobs.empty());
}

// A child process records "sending" and dies while delivering; the next pass, in this process,
// must end the attempt without a second message.
TEST(QuotaRecoveryNeverTwice, AKilledDeliveryIsNeverSentAgain) {
    Fixture fixture;
    {
        // The first pass adopts the job while its due time is still ahead. The inner scope then
        // ends this object before the fork, so the child starts from the stored state with an
        // object of its own.
        QuotaRecovery recovery = fixture.recovery();
        recovery.setEnabled(true);
        recovery.tick(fixture.clock->now());
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Delivery kills the child with SIGKILL, which cannot be caught and runs no destructors.
        // Only what was already written survives, as in a real crash.
        QuotaRecovery recovery = QuotaRecovery(QuotaRecovery::Parts{
            fixture.claude.folder.path("state/recovery"), fixture.claude.observer(), "",
            std::make_shared<RecoveryTrace>(std::nullopt, std::nullopt),
            [](const RecoverySession&, std::string_view, std::string_view) { ::kill(::getpid(), SIGKILL); },
            fixture.clock});
        // Whatever happens, the child must not return into the test runner. An exception is
        // swallowed and _exit ends the process without running the exit handlers and static
        // destructors it inherited.
        try {
            recovery.tick(due);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tells a child killed during delivery from one that never got there, which would leave with
    // exit code 3.
    ASSERT_TRUE(WIFSIGNALED(status));
    QuotaRecovery recovery = fixture.recovery();
    ASSERT_EQ(recovery.readState().jobs.at(sessionID).phase, "sending");
    ASSERT_EQ(recovery.readState().jobs.at(sessionID).detail, "Attempt recorded before delivery");
    // The pass has to take the lock again although the killed holder never released it itself.
    // Fifteen seconds after due is too early to give up; 200 seconds is past the limit, so the
    // second pass settles the job as uncertain.
    recovery.tick(due.advanced(15));
    recovery.tick(due.advanced(200));
    // The child had its own copy of this list, so an empty list here speaks for the passes of this
    // process.
    EXPECT_TRUE(fixture.sent.empty());
    EXPECT_EQ(recovery.readState().jobs.at(sessionID).phase, "uncertain");
}

TEST(QuotaRecoveryNeverTwice, ALockHeldElsewhereFailsAtOnceAndNamesItsHolder) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    // Two objects over the same state folder, so the lock has to keep them apart even within one
    // process.
    QuotaRecovery other = fixture.recovery();
    std::string failure;
    recovery.withLockedState("tick(now:)", [&](QuotaRecovery::State&) {
        // Caught inside the callback, so the refusal does not unwind through the outer call while
        // that still holds the lock.
        try {
            other.setEnabled(true);
        } catch (const RecoveryFailure& error) {
            failure = error.what();
        }
    });
    EXPECT_EQ(failure, "Another recovery worker is updating state");
    std::ifstream file(fixture.claude.folder.path("trace.jsonl"));
    bool found = false;
    for (std::string line; std::getline(file, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        // The trace holds one JSON object per line, and lines about other events are passed over.
        if (record["event"] != "lock_busy") continue;
        found = true;
        EXPECT_EQ(record["fields"]["context"], "setEnabled(_:)");
        // The outer context names the caller that was refused, and the owner's context names the
        // holder, so the two must differ here.
        EXPECT_EQ(record["fields"]["owner"]["context"], "tick(now:)");
        EXPECT_EQ(record["fields"]["owner"]["pid"], ::getpid());
        EXPECT_EQ(record["fields"]["owner"]["worker"], recovery.trace().worker());
        EXPECT_TRUE(record["fields"]["owner"].contains("acquired_at"));
    }
    EXPECT_TRUE(found);
    // The note about the holder must go when the lock is released, or a later refusal could name a
    // worker that has finished.
    EXPECT_FALSE(
        std::filesystem::exists(fixture.claude.folder.path("state/recovery/recovery.lock-owner.json")));
    // The refused call must leave the stored setting untouched.
    EXPECT_FALSE(recovery.isEnabled());
}

TEST(QuotaRecoveryAdoption, TheGuards) {
    // An empty failure means adopt has to return a job in the given phase; an empty phase means it
    // has to throw with the given text.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        Date now;
        std::optional<Job> existing;
        std::string failure;
        std::string phase;
    };
    // With now at 10:12, this series is 2 hours 12 minutes old, so its three attempts still count
    // and the next one is over the budget.
    Job third;
    third.attempt = 3;
    third.seriesStartedAt = at("2026-12-31T08:00:00Z");
    // Same three attempts, but begun 25 hours 12 minutes before 10:12. The 24 hours have passed,
    // so the count starts again and the job may wait.
    Job old = third;
    old.seriesStartedAt = at("2026-12-30T09:00:00Z");
    // The failure dates from 10:11:07.542 on 31 December. One minute short of a day later it is
    // still accepted, exactly 24 hours later it is refused, and so is a clock that reads 7.542
    // seconds before it.
    const std::vector<Case> cases = {
        {"busy", [](Fixture& f) { f.claude.writeSession(sessionID, ::getpid(), "busy", startedAt); },
         at("2026-12-31T10:12:00Z"), std::nullopt,
         "Session is not idle on a recent, explicitly retryable failure", ""},
        {"23 h 59 min old", {}, at("2027-01-01T10:10:07.542Z"), std::nullopt, "", "waiting"},
        {"24 h old",
         {},
         at("2027-01-01T10:11:07.542Z"),
         std::nullopt,
         "Session is not idle on a recent, explicitly retryable failure",
         ""},
        {"in the future",
         {},
         at("2026-12-31T10:11:00Z"),
         std::nullopt,
         "Session is not idle on a recent, explicitly retryable failure",
         ""},
        {"bypassPermissions",
         [](Fixture& f) {
             f.records[2]["permissionMode"] = "bypassPermissions";
             f.claude.writeTranscript(f.records);
         },
         at("2026-12-31T10:12:00Z"), std::nullopt,
         "Session bypasses permissions; unattended peer delivery needs explicit inbound configuration", ""},
        {"fourth attempt in 24 h", {}, at("2026-12-31T10:12:00Z"), third, "", "exhausted"},
        {"a series begun 25 h ago starts over", {}, at("2026-12-31T10:12:00Z"), old, "", "waiting"},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        // Here the change comes before the observation, because adopt itself has to judge it.
        if (c.arrange) c.arrange(fixture);
        QuotaRecovery recovery = fixture.recovery();
        try {
            const Job job = recovery.adopt(fixture.claude.observer().observe(sessionID), c.existing, c.now,
                                           recovery.readUsage());
            EXPECT_EQ(job.phase, c.phase) << c.name;
            // Catches a case that should have been refused but came back with a job.
            EXPECT_EQ(c.failure, "") << c.name;
            // A spent budget is reported as a job in its own phase, not as an exception, so it can
            // be stored and shown.
            if (c.phase == "exhausted") {
                EXPECT_EQ(job.attempt, 4) << c.name;
                EXPECT_EQ(job.detail, "Three-attempt budget exhausted for this session in 24 hours")
                    << c.name;
            }
        } catch (const RecoveryFailure& error) {
            EXPECT_EQ(error.what(), c.failure) << c.name;
        }
    }
}

TEST(QuotaRecoveryAdoption, ArmingRefusesAFailureWithAnAttemptInFlightAndChangesNothing) {
    Fixture fixture;
    QuotaRecovery recovery = fixture.recovery();
    recovery.arm({sessionID}, fixture.clock->now());
    recovery.withLockedState("test", [&](QuotaRecovery::State& state) {
        // Puts the armed job in flight without delivering anything; at throws if arm stored no
        // job.
        state.jobs.at(sessionID).phase = "sent";
        recovery.saveState(state);
    });
    // The encoded text covers every stored field, so comparing it before and after shows that the
    // refused call wrote no partial change.
    const std::string before = recovery.readState().encoded();
    try {
        recovery.arm({sessionID}, fixture.clock->now());
        ADD_FAILURE() << "armed twice";
    } catch (const RecoveryFailure& error) {
        EXPECT_STREQ(error.what(),
                     "This failure already has an attempt; check the session before trying again");
    }
    EXPECT_EQ(recovery.readState().encoded(), before);
    // An empty selection is an error, not a silent success.
    EXPECT_THROW(recovery.arm({}, fixture.clock->now()), RecoveryFailure);
}

TEST(QuotaRecoveryState, TheStoredFormIsPinned) {
    // Fixes the text byte for byte: sorted keys, two-space indentation, a space on both sides of
    // the colon, and fields without a value, such as messageID, left out. A change here affects
    // state files that are already on disk.
    QuotaRecovery::State state;
    state.enabled = true;
    Job job;
    job.sessionID = sessionID;
    job.failureMarker = "F";
    job.baseline = "B";
    job.kind = "quota";
    job.pid = 2933;
    job.processStartedAt = startedAt;
    job.createdAt = Date{0};
    // A half next to whole numbers pins both forms: 0.5 keeps its fraction, while 120 is written
    // without one.
    job.seriesStartedAt = Date{0.5};
    job.dueAt = Date{120};
    job.dueIsCap = true;
    job.phase = "waiting";
    // The slash is there because the stored form escapes it.
    job.detail = "d/e";
    state.jobs[sessionID] = job;
    EXPECT_EQ(
        state.encoded(),
        "{\n  \"enabled\" : true,\n  \"jobs\" : {\n    \"a7008057-8ce8-41bc-baab-dbdc8fa33d73\" : {\n"
        "      \"attempt\" : 1,\n      \"baseline\" : \"B\",\n      \"createdAt\" : 0,\n"
        "      \"detail\" : \"d\\/e\",\n      \"dueAt\" : 120,\n      \"dueIsCap\" : true,\n"
        "      \"failedChildren\" : [],\n      \"failureMarker\" : \"F\",\n      \"kind\" : \"quota\",\n"
        "      \"phase\" : \"waiting\",\n      \"pid\" : 2933,\n      \"processStartedAt\" : 1798711851929,\n"
        "      \"seriesStartedAt\" : 0.5,\n      \"sessionID\" : \"a7008057-8ce8-41bc-baab-dbdc8fa33d73\"\n"
        "    }\n  },\n  \"version\" : 1\n}");
    EXPECT_EQ(QuotaRecovery::State::decode(state.encoded()), state);
    // An unknown version is refused outright, even though its other fields would be readable.
    EXPECT_THROW(QuotaRecovery::State::decode(R"({"version":2,"enabled":false,"jobs":{}})"), RecoveryFailure);
}

}  // namespace
}  // namespace glim::claude
