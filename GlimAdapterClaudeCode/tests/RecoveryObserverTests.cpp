/*
 * Checks what the recovery observer concludes from session files and transcripts: the kind of
 * failure, its marker, its limits and stated resets, or the refusal to conclude anything. Each
 * case builds its own temporary home, writes the live session and then the records, most of them
 * captured ones with a new uuid, time or text, and compares the observation. The listing of idle
 * sessions is tested on the same kind of home. The parser of stated resets is called directly,
 * with the current moment passed in, so none of its results depend on the clock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/Recovery/StatedReset.hpp"
#include "GlimAdapterClaudeCode/tests/RecoveryFixtures.hpp"

namespace glim::claude {
namespace {

using testing::at;
using testing::capturedRecords;
using testing::ClaudeHome;
using testing::reworded;
using testing::sessionID;

// The number of a process that has surely ended, for session files whose process is gone.
pid_t exitedProcess() {
    const pid_t child = ::fork();
    // _exit leaves at once, without running exit handlers or flushing buffers the child inherited
    // from the test. The parent then has to wait for it: until it is reaped, an ended child
    // remains a zombie and still counts as existing to a signal probe.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The message of the refusal, or a fixed text when the action goes through, so that a missing
// refusal shows up as a mismatch. Exceptions of other types are not caught and fail the test.
std::string failureText(const std::function<void()>& action) {
    try {
        action();
    } catch (const RecoveryFailure& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(RecoveryObserver, AFiveHourLimitRecordFromClaudeCodeIsAQuotaFailureWithItsStatedReset) {
    ClaudeHome claude;
    claude.writeSession();
    claude.writeTranscript(capturedRecords("five-hour-limit.jsonl"));
    const RecoveryObservation observation = claude.observer().observe(sessionID);
    EXPECT_EQ(observation.failureKind, "quota");
    // The failed record's own uuid serves as the marker of the failure. As nothing follows the
    // failure, the general marker below is the same.
    EXPECT_EQ(observation.failureMarker, "1a508998-209e-4270-98e8-4113ebbfb375");
    EXPECT_EQ(observation.marker, "1a508998-209e-4270-98e8-4113ebbfb375");
    EXPECT_EQ(observation.limits, (std::set<std::string>{"5h"}));
    // "resets 12:11pm (Europe/Berlin)" one hour after 11:11 local.
    EXPECT_EQ(observation.statedResets, (std::map<std::string, Date>{{"5h", at("2026-12-31T11:11:00Z")}}));
    // Milliseconds are kept. The stated reset is given in full minutes, so it lies 59 minutes and
    // 52.458 seconds after this moment, not a full hour.
    EXPECT_EQ(observation.failureAt, at("2026-12-31T10:11:07.542Z"));
    EXPECT_EQ(observation.permissionMode, "auto");
    EXPECT_TRUE(observation.lastAssistantIsError);
    EXPECT_EQ(observation.session.status, "idle");
    EXPECT_EQ(observation.session.peerProtocol, 1);
}

TEST(RecoveryObserver, AWeeklyLimitStatesItsResetWithMonthDayAndYear) {
    ClaudeHome claude;
    claude.writeSession();
    claude.writeTranscript(capturedRecords("weekly-limit.jsonl"));
    const RecoveryObservation observation = claude.observer().observe(sessionID);
    EXPECT_EQ(observation.failureKind, "quota");
    EXPECT_EQ(observation.limits, (std::set<std::string>{"Week"}));
    // Resets are filed under the same label as the limits, so one can be looked up by the other.
    EXPECT_EQ(observation.statedResets, (std::map<std::string, Date>{{"Week", at("2027-01-03T10:11:00Z")}}));
}

TEST(RecoveryObserver, AServerErrorIsARetryableFailureWithoutLimits) {
    ClaudeHome claude;
    claude.writeSession();
    claude.writeTranscript(capturedRecords("server-error.jsonl"));
    const RecoveryObservation observation = claude.observer().observe(sessionID);
    EXPECT_EQ(observation.failureKind, "server_error");
    // A server error has a kind and a time like a quota failure, but names no limit.
    EXPECT_TRUE(observation.limits.empty());
    EXPECT_EQ(observation.failureAt, at("2026-12-31T10:15:38.990Z"));
}

// A message from a peer must not pass for something the user typed, and once it has been answered
// the earlier failure no longer counts.
TEST(RecoveryObserver, APeerMessageIsNoPromptAndItsAnswerEndsTheFailure) {
    ClaudeHome claude;
    claude.writeSession();
    const std::vector<nlohmann::json> records = capturedRecords("peer-message.jsonl");
    // Records are picked by their position, so the order of lines in the captured file matters
    // here.
    EXPECT_FALSE(RecoveryObserver::isUserPrompt(records[2]));
    EXPECT_TRUE(RecoveryObserver::isUserPrompt(records[0]));
    claude.writeTranscript(records);
    const RecoveryObservation observation = claude.observer().observe(sessionID);
    EXPECT_FALSE(observation.failureMarker);
    EXPECT_FALSE(observation.failureKind);
    EXPECT_FALSE(observation.lastAssistantIsError);
    // The marker is set even without a failure; only the failure's own marker and kind are empty.
    EXPECT_EQ(observation.marker, "3ed336dc-7321-4ca7-b698-5f84f849d939");
}

// The observer refuses with an exact message when the id, the live process, the socket or the
// transcript leaves room for doubt.
TEST(RecoveryObserver, RefusalsOfSessionsAndTranscripts) {
    const std::vector<nlohmann::json> limit = capturedRecords("five-hour-limit.jsonl");
    struct Case {
        const char* name;
        // Fills the home before the observer looks at it; `id` is what is then asked for and
        // `text` the whole message expected.
        std::function<void(ClaudeHome&)> build;
        std::string id;
        std::string text;
    };
    // The rows also fix the order of the checks. Those about processes and sockets with no
    // transcript still get their own message, so the transcript is looked for last. The parent
    // process serves as a second live one. Process number 0 needs its own row because a signal
    // sent to 0 goes to the caller's process group and succeeds, which a plain probe would take
    // for a live process.
    const std::vector<Case> cases = {
        {"not a UUID", [](ClaudeHome&) {}, "a7008057", "Expected a full parent session UUID"},
        {"two live files",
         [&](ClaudeHome& claude) {
             claude.writeSession();
             claude.writeSession(sessionID, ::getppid());
             claude.writeTranscript(limit);
         },
         sessionID, "Expected exactly one live process for " + sessionID + "; found 2"},
        {"pid 0 and an exited process do not count",
         [&](ClaudeHome& claude) {
             claude.writeSession(sessionID, 0);
             claude.writeSession(sessionID, exitedProcess());
         },
         sessionID, "Expected exactly one live process for " + sessionID + "; found 0"},
        {"protocol 2",
         [&](ClaudeHome& claude) {
             claude.writeSession(sessionID, ::getpid(), "idle", 1, {{"peerProtocol", 2}});
         },
         sessionID, "This session has no supported messaging socket"},
        {"no socket path",
         [&](ClaudeHome& claude) {
             claude.writeSession(sessionID, ::getpid(), "idle", 1, {{"messagingSocketPath", nullptr}});
         },
         sessionID, "This session has no supported messaging socket"},
        {"the transcript under two projects",
         [&](ClaudeHome& claude) {
             claude.writeSession();
             claude.writeTranscript(limit, sessionID, "-a");
             claude.writeTranscript(limit, sessionID, "-b");
         },
         sessionID, "Cannot establish the current transcript for " + sessionID},
        {"user records only",
         [&](ClaudeHome& claude) {
             claude.writeSession();
             claude.writeTranscript({limit[0], limit[2]});
         },
         sessionID, "Cannot establish the current transcript for " + sessionID},
    };
    for (const Case& c : cases) {
        ClaudeHome claude;
        // Both folders exist even for rows that write nothing, so the refusal comes from what is
        // in them and not from a missing folder.
        std::filesystem::create_directories(claude.home() + "/sessions");
        std::filesystem::create_directories(claude.home() + "/projects");
        c.build(claude);
        EXPECT_EQ(failureText([&] { claude.observer().observe(c.id); }), c.text) << c.name;
    }
}

// An error as the last answer is not enough for a failure to recover from: its text must name a
// known limit, and no newer prompt may follow it.
TEST(RecoveryObserver, FailuresThatAreNotOwnOrNotKnownLimits) {
    const std::vector<nlohmann::json> limit = capturedRecords("five-hour-limit.jsonl");
    // The captured file's fourth record is the limit error and its third the prompt before it; the
    // rows below are built from these two.
    const nlohmann::json error = limit[3];
    const nlohmann::json prompt = limit[2];
    struct Case {
        const char* name;
        std::vector<nlohmann::json> records;
        // Empty when the observer should report no failure.
        std::optional<std::string> kind;
        bool lastAssistantIsError;
    };
    // The first three rows expect no kind and still an error as the last answer: the two facts are
    // reported separately. In the third the prompt comes after the error both in the file and by
    // its time, 10:12:00 against 10:11:07.
    const std::vector<Case> cases = {
        {"a model-specific limit has no label",
         {prompt,
          reworded(error, "e1", "2026-12-31T10:11:07Z", "You've hit your Opus limit · resets 12:11pm")},
         std::nullopt,
         true},
        {"an API-key 429 has no label",
         {prompt, reworded(error, "e2", "2026-12-31T10:11:07Z",
                           "API Error: Request rejected (429) · this may be a temporary capacity issue")},
         std::nullopt,
         true},
        {"a newer prompt after the limit ends the own failure",
         {error, reworded(prompt, "p2", "2026-12-31T10:12:00Z", "Go on")},
         std::nullopt,
         true},
        {"the session limit wording",
         {prompt,
          reworded(error, "e3", "2026-12-31T10:11:07Z", "You've hit your session limit · resets 3pm")},
         "quota",
         true},
    };
    for (const Case& c : cases) {
        ClaudeHome claude;
        claude.writeSession();
        claude.writeTranscript(c.records);
        const RecoveryObservation observation = claude.observer().observe(sessionID);
        EXPECT_EQ(observation.failureKind, c.kind) << c.name;
        // Marker and kind come together or not at all.
        EXPECT_EQ(observation.failureMarker.has_value(), c.kind.has_value()) << c.name;
        EXPECT_EQ(observation.lastAssistantIsError, c.lastAssistantIsError) << c.name;
    }
}

// The parent itself has answered, but two of its subagents ended on a limit. They count because
// their prompts are not older than the parent's newest one.
TEST(RecoveryObserver, FailedSubagentsCountOnlyForTheCurrentPrompt) {
    const std::vector<nlohmann::json> limit = capturedRecords("five-hour-limit.jsonl");
    ClaudeHome claude;
    claude.writeSession();
    // The parent's newest prompt, then its own answer: no own failure.
    claude.writeTranscript(
        {limit[0], limit[1], limit[2], reworded(limit[1], "answer", "2026-12-31T10:11:08Z")});
    // Written before agent-a, though expected after it: the result is sorted by name, whatever
    // order the folder lists its files in.
    claude.writeSubagent("agent-b",
                         {reworded(limit[2], "bp", "2026-12-31T10:11:07.500Z"),
                          reworded(limit[3], "bf", "2026-12-31T10:11:09Z",
                                   "You've hit your 5-hour limit · resets 12:30pm (Europe/Berlin)")});
    claude.writeSubagent("agent-a", {reworded(limit[2], "ap", "2026-12-31T10:11:07.500Z"),
                                     reworded(limit[3], "af", "2026-12-31T10:11:10Z")});
    // Its prompt predates the parent's: an earlier turn.
    claude.writeSubagent("agent-old", {reworded(limit[2], "op", "2026-12-31T10:00:00Z"),
                                       reworded(limit[3], "of", "2026-12-31T10:11:10Z")});
    const RecoveryObservation observation = claude.observer().observe(sessionID);
    EXPECT_EQ(observation.failedChildren, (std::vector<std::string>{"agent-a", "agent-b"}));
    EXPECT_EQ(observation.failureKind, "quota");
    EXPECT_TRUE(observation.lastAssistantIsError);
    // The latest of the counted failures: agent-b failed at 10:11:09 and agent-a at 10:11:10. The
    // old subagent's failure bears the same time as agent-a's but adds no child to the list.
    EXPECT_EQ(observation.failureAt, at("2026-12-31T10:11:10Z"));
    // The later of the two stated resets.
    EXPECT_EQ(observation.statedResets.at("5h"), at("2026-12-31T11:30:00Z"));
    // The parent's answer is its newest record, yet its uuid would not tell this state from one
    // without failed subagents. The marker is a text of 64 characters instead, as long as the
    // digests made for records without a uuid.
    EXPECT_NE(observation.marker, "answer");
    EXPECT_EQ(observation.marker.size(), 64u);
}

// A record without a uuid is identified by its content, so reading it again must give the same
// marker.
TEST(RecoveryObserver, ARecordWithoutUuidHasAStableDigestMarker) {
    const nlohmann::json record = {{"type", "assistant"}, {"message", {{"content", "x"}}}};
    // Writing the record out and parsing it back gives equal content, since this JSON type keeps
    // its keys sorted.
    EXPECT_EQ(RecoveryObserver::recordMarker(record),
              RecoveryObserver::recordMarker(nlohmann::json::parse(record.dump())));
    EXPECT_EQ(RecoveryObserver::recordMarker(record).size(), 64u);
}

// Five files, two results: the session held by two processes is listed once, and the busy one and
// the one whose process has ended are left out. The ids are written in reverse, so the order
// expected is the observer's own.
TEST(RecoveryObserver, IdleSessionsAreLiveSortedAndDistinct) {
    ClaudeHome claude;
    claude.writeSession("bbbbbbbb-8ce8-41bc-baab-dbdc8fa33d73");
    claude.writeSession("aaaaaaaa-8ce8-41bc-baab-dbdc8fa33d73");
    claude.writeSession("aaaaaaaa-8ce8-41bc-baab-dbdc8fa33d73", ::getppid());
    claude.writeSession("cccccccc-8ce8-41bc-baab-dbdc8fa33d73", ::getpid(), "busy");
    claude.writeSession("dddddddd-8ce8-41bc-baab-dbdc8fa33d73", exitedProcess());
    EXPECT_EQ(claude.observer().idleSessionIDs(),
              (std::vector<std::string>{"aaaaaaaa-8ce8-41bc-baab-dbdc8fa33d73",
                                        "bbbbbbbb-8ce8-41bc-baab-dbdc8fa33d73"}));
}

// Entries named like session files that are none are passed over without being read: a named
// pipe that a writer holds open would otherwise keep the read waiting for its data.
TEST(RecoveryObserver, SessionEntriesThatAreNoRegularFilesArePassedOverUnread) {
    // One real session, so the test also shows that the odd entries do not stop the search.
    ClaudeHome claude;
    claude.writeSession("aaaaaaaa-8ce8-41bc-baab-dbdc8fa33d73");
    const std::string sessions = claude.home() + "/sessions/";
    // Begins with a number and ends in ".json", as the real session files do.
    const std::string fifo = sessions + "1-pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: this process is the pipe's writer, without blocking on a reader.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // Reading this device would never come to an end. It is reached through a link, so a check
    // that stops at the link's name would not tell what lies behind it. The folder below can be
    // opened but not read as a file.
    std::filesystem::create_symlink("/dev/zero", sessions + "2-device.json");
    std::filesystem::create_directories(sessions + "3-folder.json");
    EXPECT_EQ(claude.observer().idleSessionIDs(),
              std::vector<std::string>{"aaaaaaaa-8ce8-41bc-baab-dbdc8fa33d73"});
    ::close(writer);
}

// A reset is the first moment after the given one that fits the text, and it counts only if it
// falls within the window of its limit.
TEST(StatedReset, TheTextsAndWindows) {
    const TimeZone utc = *TimeZone::named("UTC");
    struct Case {
        const char* text;
        // Picks the window: "5h" allows 5 hours and 10 minutes, "Week" 7 days and 1 hour.
        const char* limit;
        const char* after;
        // Empty when the text states no reset that can be used.
        std::optional<std::string> reset;
    };
    // 12am is the hour 0, so after 05:00 it means the coming midnight; 12pm is noon. Hours above
    // 12, minutes above 59 and unknown zones give nothing. A zone in the text decides the result:
    // 10:12am in Berlin is 09:12 UTC in winter. For the window's edge, 10:00 to 15:10 is 18,600 s
    // and accepted, while 15:11 is 60 s too far.
    const std::vector<Case> cases = {
        {"resets 9:12am (UTC)", "5h", "2026-12-31T05:00:00Z", "2026-12-31T09:12:00Z"},
        {"resets 12am (UTC)", "Week", "2026-12-31T05:00:00Z", "2027-01-01T00:00:00Z"},
        {"resets 12pm (UTC)", "5h", "2026-12-31T08:00:00Z", "2026-12-31T12:00:00Z"},
        {"resets 13pm (UTC)", "5h", "2026-12-31T08:00:00Z", std::nullopt},
        {"resets 3:75pm (UTC)", "5h", "2026-12-31T12:00:00Z", std::nullopt},
        {"resets 3pm (Not/AZone)", "5h", "2026-12-31T12:00:00Z", std::nullopt},
        {"RESETS 3PM", "5h", "2026-12-31T12:00:00Z", "2026-12-31T15:00:00Z"},
        // At 16:00 a 3pm reset is tomorrow: too far for 5 h, within a week.
        {"resets 3pm (UTC)", "5h", "2026-12-31T16:00:00Z", std::nullopt},
        {"resets 3pm (UTC)", "Week", "2026-12-31T16:00:00Z", "2027-01-01T15:00:00Z"},
        {"resets 10:12am (Europe/Berlin)", "5h", "2026-12-31T08:00:00Z", "2026-12-31T09:12:00Z"},
        {"resets Jan 3, 2027, 7:32pm (Europe/Berlin)", "Week", "2026-12-31T10:00:00Z",
         "2027-01-03T18:32:00Z"},
        // The year must match: the same day a year on is out of the window, and 2026's is past.
        {"resets Jan 3, 2026, 7:32pm (Europe/Berlin)", "Week", "2026-12-31T10:00:00Z", std::nullopt},
        {"resets Jan 3 at 7:32pm (UTC)", "Week", "2026-12-31T10:00:00Z", "2027-01-03T19:32:00Z"},
        // A past month and day resolve to next year, outside both windows.
        {"resets Dec 1, 7:32pm (UTC)", "Week", "2026-12-31T10:00:00Z", std::nullopt},
        // 2:30 is skipped on 2027-03-28 in Berlin: the next 2:30 is a day later.
        {"resets 2:30am (Europe/Berlin)", "Week", "2027-03-27T12:00:00Z", "2027-03-29T00:30:00Z"},
        // 2:30 shows twice on 2027-10-31: the first of the two.
        {"resets 2:30am (Europe/Berlin)", "5h", "2027-10-30T23:00:00Z", "2027-10-31T00:30:00Z"},
        // 18,600 s is the five-hour window, inclusive; 608,400 s the long one.
        {"resets 3:10pm (UTC)", "5h", "2026-12-31T10:00:00Z", "2026-12-31T15:10:00Z"},
        {"resets 3:11pm (UTC)", "5h", "2026-12-31T10:00:00Z", std::nullopt},
        {"resets Jan 7, 2027, 11am (UTC)", "Week", "2026-12-31T10:00:00Z", "2027-01-07T11:00:00Z"},
        {"resets Jan 7, 2027, 11:01am (UTC)", "Week", "2026-12-31T10:00:00Z", std::nullopt},
        {"no reset here", "5h", "2026-12-31T10:00:00Z", std::nullopt},
    };
    for (const Case& c : cases) {
        // The zone passed last applies when the text names none, as in "RESETS 3PM", which gives
        // 15:00 UTC. A zone in the text takes precedence over it.
        const std::optional<Date> reset = statedReset(c.text, c.limit, at(c.after), utc);
        const std::optional<Date> expected = c.reset ? std::optional<Date>(at(*c.reset)) : std::nullopt;
        EXPECT_EQ(reset, expected) << c.text << " after " << c.after
                                   << (reset ? " gave " + ISO8601::format(*reset)
                                             : std::string(" gave none"));
    }
}

}  // namespace
}  // namespace glim::claude
