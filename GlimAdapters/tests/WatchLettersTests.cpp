/*
 * Drives the letters pass against a real ledger and hand-off store, with scripted adapters in
 * place of the watched harness and the watcher. A typical test selects a session in the ledger,
 * then gives handle() one checkpoint. From there the source supplies evidence, the watcher is
 * asked for a letter, and the outcome lands in the ledger's end notes or on the hand-off record.
 * Assertions look at both ends: what the watcher was asked and what was stored, along with the
 * count of attempts. Dates are offsets from one fixed start, so whether a checkpoint falls inside
 * a watch depends on those offsets. The polling test swaps in a clock that moves when slept on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlimAdapters/WatchLetters/WatchLetters.hpp"
#include "GlimAdapters/tests/WatchTestAdapters.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimCore/Watch/WatchLetterPayload.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using namespace std::chrono;
using Checkpoint = WatchLetters::Checkpoint;

// System-clock time points built from sys_days count in UTC, so the result is the same whatever
// time zone the test machine uses.
Date utc(int y, unsigned m, unsigned d, int hour, int minute) {
    return Date::fromSystemClock(sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute));
}

// A real ledger and hand-off store in a temporary folder, a source and a watcher.
struct LetterWorld {
    // The two providers differ in harness, model and recipient, so an assertion on the provider
    // would notice if the source's were used where the watcher's belongs.
    LetterWorld() {
        // Needed on the source before a letter can be written: the failure table shows that an
        // unset or false value ends the watch with a reason instead. The watcher needs no such
        // setting.
        source->capabilities_.supervisable = true;
        source->provider =
            WatchProvider{HarnessID{"source"}, "source-model", "the Source service", std::nullopt};
        watcher->provider =
            WatchProvider{HarnessID{"watcher"}, "watcher-model", "the Watcher service", std::nullopt};
        preferences.enabled = true;
    }

    // Makes a new pass per call, so two handle() calls in a test share nothing but the ledger,
    // inbox, adapters and preferences. Preferences are handed over as a callback, which lets a
    // change made while a letter is under way be noticed at the next read. The fixed locale and
    // zone keep times in messages predictable.
    WatchLetters letters() {
        return WatchLetters({.ledger = ledger,
                             .preferences = [this] { return preferences; },
                             .adapters = {source, watcher},
                             .inbox = inbox,
                             .clock = clock,
                             .timeOfDay = TimeOfDayFormatter("en_GB", TimeZone::named("UTC"))});
    }

    // Selects with the watcher's provider as it is at this moment. A test that alters the provider
    // afterwards therefore creates a mismatch with the stored selection. The nullopt means that no
    // repository rule is set up along with the watch.
    WatchLedger::Selection watch(const SessionID& watched, Date at) {
        return ledger.select(watched, *watcher->provider, preferences, true, std::nullopt, at);
    }

    // A ready Away hand-off record of the session, completed at `at`.
    AwayHandoff readyHandoff(const SessionID& watched, Date at) {
        // The owner goes away at start minus 100, ahead of the earliest record made in these
        // tests, at start minus 10, so that the hand-off arrives while the owner is away.
        inbox->followOwnerStatus(OwnerStatus::away, start.advanced(-100));
        const auto record =
            inbox->receiveHandoff(watched, OutputEntry::make({.text = "Done: the parser.", .timestamp = at}),
                                  nullptr, source->identity(), at);
        EXPECT_TRUE(record && record->state == AwayHandoff::State::ready);
        return *record;
    }

    // Takes a new snapshot and returns a copy, so a value kept from before a handle() call can be
    // compared with the record after it.
    AwayHandoff storedHandoff() const { return inbox->snapshot().records.at(0); }

    // The defaults describe an end that may have a letter. With mayWrite false the watch is closed
    // with neither letter nor note.
    static Checkpoint ended(const SessionID& watched, Date at, bool mayWrite = true,
                            std::optional<std::string> title = "Parser work") {
        return Checkpoint{
            Checkpoint::Ended{.session = watched, .at = at, .mayWrite = mayWrite, .title = title}};
    }

    // Members are built in declaration order and destroyed in reverse. The folder comes first
    // because the ledger and the inbox keep their files in it, and start and clock come before the
    // members that are built from them.
    testing::TemporaryDirectory dir;
    // Written as "14:05" by the en_GB formatter in UTC.
    const Date start = utc(2026, 7, 1, 14, 5);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    WatchLedger ledger{WatchLedger::filePath(dir.path()),
                       {.clock = clock, .timeZone = TimeZone::named("UTC")}};
    std::shared_ptr<AwayHandoffStore> inbox = AwayHandoffStore::make(dir.path(), clock);
    WatchPreferences preferences{};
    // Both adapters are created by their member initialisers, before the constructor body runs,
    // which is why that body can already configure them.
    std::shared_ptr<fakes::LetterAdapter> source =
        std::make_shared<fakes::LetterAdapter>(hooks::fakes::testIdentity("source", "Source"));
    std::shared_ptr<fakes::LetterAdapter> watcher =
        std::make_shared<fakes::LetterAdapter>(hooks::fakes::testIdentity("watcher", "Watcher"));
    // The harness id has to equal the id in the source adapter's identity, since the pass is given
    // its adapters as a plain list.
    const SessionID session{HarnessID{"source"}, "session-1"};
};

// The world is a separate base class rather than part of the fixture so that one test can also
// build several independent worlds, as the failure table does.
class WatchLettersTest : public ::testing::Test, public LetterWorld {};

// The fake watcher puts its own title on every letter it returns. Finding the checkpoint's title
// on the note, or none at all in the second round, shows that the checkpoint's value replaces the
// watcher's even when it is empty.
TEST_F(WatchLettersTest, AnEndedSessionsLetterClosesTheWatchWithTheCheckpointsTitle) {
    for (const std::optional<std::string>& title :
         {std::optional<std::string>("Parser work"), std::optional<std::string>()}) {
        // Each round uses its own session, so the attempt count starts from zero and the second
        // round isn't checking a watch that the first one closed.
        const SessionID watched{HarnessID{"source"}, title ? "titled" : "untitled"};
        watch(watched, start);
        letters().handle(ended(watched, start.advanced(60), true, title), {});

        EXPECT_FALSE(ledger.selection(watched, start.advanced(60)));
        EXPECT_EQ(ledger.calls(watched), 1);
        const auto notes = ledger.endNotes();
        ASSERT_FALSE(notes.empty());
        // Notes accumulate over the two rounds, so the last one belongs to the session just ended.
        const WatchLedger::EndNote& note = notes.back();
        EXPECT_EQ(note.session, watched);
        EXPECT_EQ(note.completedAt, start.advanced(60));
        EXPECT_FALSE(note.unavailableReason);
        ASSERT_TRUE(note.letter);
        EXPECT_EQ(note.letter->watchedSince, start);
        EXPECT_EQ(note.letter->sourceHarnessName, "Source");
        EXPECT_EQ(note.letter->sessionTitle, title) << "the checkpoint's title, also when there is none";
        EXPECT_EQ(note.letter->findings.size(), 1u);
    }
    // One request per round. The hand-off text is absent in both because an ended session has no
    // Away report to pass on.
    EXPECT_EQ(watcher->handoffs, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(watcher->providers, (std::vector<WatchProvider>{*watcher->provider, *watcher->provider}));
}

// Unlike an end, a hand-off leaves the watch running: the letter is stored on the record, no end
// note appears, and the selection is still there afterwards. The checkpoint brings no title of its
// own, so the watcher's is kept.
TEST_F(WatchLettersTest, AHandoffLetterGoesOnTheRecordAndTheWatchGoesOn) {
    watch(session, start);
    const AwayHandoff record = readyHandoff(session, start.advanced(30));
    letters().handle(Checkpoint{Checkpoint::Handoff{record}}, {});

    EXPECT_EQ(watcher->handoffs, (std::vector<std::optional<std::string>>{"Done: the parser."}));
    const AwayHandoff stored = storedHandoff();
    ASSERT_TRUE(stored.watchLetter);
    EXPECT_EQ(stored.watchLetter->sessionTitle, "The watcher's title");
    EXPECT_EQ(stored.watchLetter->watchedSince, start);
    EXPECT_TRUE(ledger.selection(session, start.advanced(30)));
    EXPECT_TRUE(ledger.endNotes().empty());
    EXPECT_EQ(ledger.calls(session), 1);

    // The same moment again is a stale attempt: counted once, nothing recorded the second time.
    letters().handle(Checkpoint{Checkpoint::Handoff{record}}, {});
    // The fake notes a request before it calls authorise(), so two requests beside a count of one
    // show that the repeat reached the watcher without a second attempt being reserved.
    EXPECT_EQ(watcher->handoffs.size(), 2u);
    EXPECT_EQ(ledger.calls(session), 1);
    EXPECT_FALSE(storedHandoff().watchUnavailableReason);
    EXPECT_EQ(storedHandoff().watchLetter, stored.watchLetter);
}

// A stop letter takes two steps. The request marks the selection as waiting for its letter, and
// the checkpoint then has to name the same time and the same selection id for the pass to act on
// it.
TEST_F(WatchLettersTest, AStopLetterKeepsTheWatchersTitleAndEndsTheWatch) {
    const auto selection = watch(session, start);
    ASSERT_TRUE(ledger.requestStopLetter(selection.id, preferences, start.advanced(90)));
    letters().handle(Checkpoint{Checkpoint::StopRequested{session, start.advanced(90), selection.id}}, {});

    // The selection outlives the request and goes away once the letter has been handled.
    EXPECT_TRUE(ledger.selections().empty());
    ASSERT_EQ(ledger.endNotes().size(), 1u);
    ASSERT_TRUE(ledger.endNotes()[0].letter);
    EXPECT_EQ(ledger.endNotes()[0].letter->sessionTitle, "The watcher's title");
    EXPECT_EQ(ledger.calls(session), 1);
}

// Covers two reasons to ignore a checkpoint: it lies before the watch began, or a stop letter is
// already pending and it isn't the checkpoint for that letter.
TEST_F(WatchLettersTest, CheckpointsOutsideTheWatchOrBesideAPendingStopLetterDoNothing) {
    const auto selection = watch(session, start);
    // Completed at start minus 10 while the watch begins at start, so the record is outside the
    // watch although its session is being watched.
    const AwayHandoff earlier = readyHandoff(session, start.advanced(-10));
    letters().handle(Checkpoint{Checkpoint::Handoff{earlier}}, {});
    EXPECT_TRUE(watcher->handoffs.empty()) << "the watch began after the record";

    ASSERT_TRUE(ledger.requestStopLetter(selection.id, preferences, start.advanced(90)));
    // Kept as a whole for the later comparison, which would also catch a change to a field of the
    // pending selection, not just its removal.
    const auto pending = ledger.selections();
    AwayHandoff later = earlier;
    // Moved to 60 after the start, inside the watch, so that its time can no longer be the reason
    // for ignoring it.
    later.completedAt = start.advanced(60);
    // The pending letter is for selection.id at 90. The first entry has the right time and a
    // foreign id, the second the right id and a time of 91. The two ends and the hand-off at 60
    // would each have an effect if no stop letter were pending; even the end with mayWrite false
    // would close the watch.
    const Checkpoint ignored[] = {
        Checkpoint{Checkpoint::StopRequested{session, start.advanced(90), UUID::random()}},
        Checkpoint{Checkpoint::StopRequested{session, start.advanced(91), selection.id}},
        ended(session, start.advanced(60)),
        ended(session, start.advanced(60), false),
        Checkpoint{Checkpoint::Handoff{later}},
    };
    for (const Checkpoint& checkpoint : ignored) letters().handle(checkpoint, {});

    EXPECT_TRUE(watcher->handoffs.empty());
    EXPECT_EQ(ledger.selections(), pending);
    EXPECT_TRUE(ledger.endNotes().empty());
    EXPECT_EQ(ledger.calls(session), 0);
    EXPECT_FALSE(storedHandoff().watchUnavailableReason);
}

// An attempt that was started and then cut off may already have cost a call, so it isn't repeated.
// The watch ends with a reason in place of the letter.
TEST_F(WatchLettersTest, AStopLetterStartedBeforeARestartEndsTheWatchWithoutASecondAttempt) {
    const auto selection = watch(session, start);
    ASSERT_TRUE(ledger.requestStopLetter(selection.id, preferences, start.advanced(90)));
    // Writes the started mark straight into the ledger's document, leaving the state an
    // interrupted process would leave. No attempt goes through the reservation here, which is why
    // the count checked below is 0 although the note speaks of a reserved one.
    ledger.transaction(WatchLedger::LockWait::no, [](WatchLedger::Document& document) {
        document.selections.at(0).stopLetterStarted = true;
    });
    letters().handle(Checkpoint{Checkpoint::StopRequested{session, start.advanced(90), selection.id}}, {});

    EXPECT_TRUE(watcher->handoffs.empty());
    EXPECT_EQ(ledger.calls(session), 0);
    EXPECT_TRUE(ledger.selections().empty());
    ASSERT_EQ(ledger.endNotes().size(), 1u);
    EXPECT_EQ(ledger.endNotes()[0].unavailableReason,
              "The final Watch letter was interrupted. An attempt was already reserved.");
    EXPECT_FALSE(ledger.endNotes()[0].letter);
}

// The opposite of a failed letter, which would leave a note with its reason. Here the selection
// goes and nothing else is recorded.
TEST_F(WatchLettersTest, AnEndTheOwnerWasNotThereForClosesTheWatchWithoutANoteOrAttempt) {
    watch(session, start);
    letters().handle(ended(session, start.advanced(60), false), {});
    EXPECT_TRUE(ledger.selections().empty());
    EXPECT_TRUE(ledger.endNotes().empty());
    EXPECT_EQ(ledger.calls(session), 0);
    EXPECT_TRUE(watcher->handoffs.empty());
}

// One way for a letter to fail. The arrange step runs after the session was selected and before
// its end is handled, so what it changes differs from what the selection was made with.
struct FailureCase {
    const char* what;
    // Takes the preferences by reference because some cases install a hook that changes them
    // later, while the watcher is writing.
    std::function<void(fakes::LetterAdapter& source, fakes::LetterAdapter& watcher, WatchPreferences&)>
        arrange;
    // The text expected on the end note. Null stands for the description of
    // ScriptExplainError::failed(), which the test looks up when it runs.
    const char* reason;
    // Attempts counted afterwards: 0 when the letter fails before or at the reservation, 1 when
    // the fake throws its failure, which it does after authorise() has returned.
    std::int64_t attempts;
};

// Ordered by how far the letter gets: first checks that fail before the watcher is asked, then
// settings that change just before the reservation, then failures of a run whose attempt is
// already counted.
const FailureCase failureCases[] = {
    {"a source without the supervisable capability",
     [](auto& source, auto&, auto&) { source.capabilities_.supervisable.reset(); },
     "The chosen Watch provider is unavailable or its settings changed. Select it again.", 0},
    {"a source that is not supervisable",
     [](auto& source, auto&, auto&) { source.capabilities_.supervisable = false; },
     "The chosen Watch provider is unavailable or its settings changed. Select it again.", 0},
    {"the watcher's destination moved",
     [](auto&, auto& watcher, auto&) { watcher.provider->endpoint = "http://127.0.0.1:9"; },
     "The Watch provider, model or destination changed. Select it again.", 0},
    {"no evidence", [](auto& source, auto&, auto&) { source.hasEvidence = false; },
     "The session's task and activity are needed to write a letter.", 0},
    {"evidence over the input limit", [](auto& source, auto&, auto&) { source.oversized = true; },
     "The session evidence exceeds the letter's input limit.", 0},
    {"the letter model changed before the reservation",
     [](auto&, auto& watcher, auto& preferences) {
         // Runs inside writeWatchLetter, just before authorise(), so the pass has begun with the
         // old preferences. The model named here equals the provider's own, yet it counts as a
         // change because there was no explicit choice before.
         watcher.beforeReserve = [&preferences] { preferences.letterModels["watcher"] = "watcher-model"; };
     },
     "The Watch letter model changed. Select it again.", 0},
    {"the watcher was switched off before the reservation",
     [](auto&, auto& watcher, auto& preferences) {
         watcher.beforeReserve = [&preferences] { preferences.disabledWatchers.insert("watcher"); };
     },
     "This watcher is switched off in Settings \u203a Watch.", 0},
    {"the session budget ran out at the reservation",
     [](auto&, auto& watcher, auto& preferences) {
         // The time in the message comes from the manual clock, which stays at start: 14:05 in
         // UTC.
         watcher.beforeReserve = [&preferences] { preferences.callsPerSession = 0; };
     },
     "Watching stopped at 14:05 when it reached its letter attempt limit. No letter.", 0},
    {"a budget failure on a selection the ledger did not stop",
     [](auto&, auto& watcher, auto&) {
         // Thrown by the watcher after a successful reservation, so the ledger hasn't stopped the
         // watch and the note gets the general budget sentence, without a time.
         watcher.failure = std::make_exception_ptr(WatchLedgerFailure::budget());
     },
     "No letter attempts remain for this session or watcher.", 1},
    {"an unreadable reply",
     [](auto&, auto& watcher, auto&) {
         watcher.failure = std::make_exception_ptr(WatchLetterRequestFailure::invalidResponse());
     },
     "The watcher returned an unreadable letter.", 1},
    {"a timed-out run",
     [](auto&, auto& watcher, auto&) {
         watcher.failure = std::make_exception_ptr(ScriptExplainError::timedOut(30));
     },
     "The explanation timed out after 30 seconds.", 1},
    {"an unavailable watcher",
     [](auto&, auto& watcher, auto&) {
         // The text given to unavailable() appears on the note word for word, as does the text of
         // the adapter failure further down.
         watcher.failure =
             std::make_exception_ptr(ScriptExplainError::unavailable("Claude Code is not logged in."));
     },
     "Claude Code is not logged in.", 1},
    {"a run that failed",
     [](auto&, auto& watcher, auto&) {
         watcher.failure = std::make_exception_ptr(ScriptExplainError::failed());
     },
     nullptr, 1},
    {"an adapter failure",
     [](auto&, auto& watcher, auto&) {
         watcher.failure = std::make_exception_ptr(AdapterError::io("The watcher is offline."));
     },
     "The watcher is offline.", 1},
    {"anything else",
     [](auto&, auto& watcher, auto&) {
         // An exception of no known kind gets a general sentence. Its own what() text stays out of
         // the note the owner reads.
         watcher.failure = std::make_exception_ptr(std::runtime_error("bad_alloc somewhere"));
     },
     "The watcher could not write a letter.", 1},
};

TEST_F(WatchLettersTest, EachFailureLeavesItsReasonAsTheEndNote) {
    int index = 0;
    for (const FailureCase& entry : failureCases) {
        // Cases alter adapters, preferences and hooks, so each one gets its own folder, ledger and
        // adapters and can't influence the next.
        LetterWorld fresh;
        const SessionID watched{HarnessID{"source"}, "session-" + std::to_string(index++)};
        fresh.watch(watched, fresh.start);
        // Must follow watch(): a destination changed before the selection would simply be the one
        // selected, and nothing would be found to differ.
        entry.arrange(*fresh.source, *fresh.watcher, fresh.preferences);
        fresh.letters().handle(ended(watched, fresh.start.advanced(60)), {});

        const auto notes = fresh.ledger.endNotes();
        ASSERT_EQ(notes.size(), 1u) << entry.what;
        EXPECT_FALSE(notes[0].letter) << entry.what;
        const std::string expected = entry.reason ? entry.reason : ScriptExplainError::failed().description();
        EXPECT_EQ(notes[0].unavailableReason, expected) << entry.what;
        // Whatever the reason, the watch is over. A failed letter after a session's end isn't kept
        // for another try.
        EXPECT_TRUE(fresh.ledger.selections().empty()) << entry.what;
        EXPECT_EQ(fresh.ledger.calls(watched), entry.attempts) << entry.what;
    }
}

TEST_F(WatchLettersTest, ALongSessionsLetterIsWrittenFromItsNewestActivityThatFits) {
    // By the fake's figure of about 650 bytes a command, 200 of them come to roughly 130,000
    // bytes.
    source->commandCount = 200;
    watch(session, start);
    // Asks the source directly for what the pass will gather. The fake builds the same request for
    // the same session and time, so this is the full evidence to compare the sent request with.
    const auto gathered = source->watchLetterRequest(session, start.advanced(60), {});
    ASSERT_TRUE(gathered);
    // Guards the test's own premise: if the evidence fitted, nothing would be cut and the checks
    // below would say nothing about shortening.
    ASSERT_GT(encodedPayload(*gathered, std::nullopt).size(), WatchLetterRequest::inputLimit);

    letters().handle(ended(session, start.advanced(60)), {});

    const auto notes = ledger.endNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].unavailableReason, std::nullopt);
    ASSERT_TRUE(notes[0].letter);
    ASSERT_EQ(watcher->requests.size(), 1u);
    const WatchLetterRequest& sent = watcher->requests[0];
    EXPECT_LE(encodedPayload(sent, std::nullopt).size(), WatchLetterRequest::inputLimit);
    EXPECT_NO_THROW(sent.checkPrompt(std::nullopt));
    // The watcher is told that evidence was left out, by exactly one note.
    EXPECT_EQ(sent.evidenceLimits, std::vector<std::string>{std::string(WatchLetterRequest::reductionNote)});
    ASSERT_FALSE(sent.observations.empty());
    EXPECT_LT(sent.observations.size(), gathered->observations.size());
    // Observations run from "make test" through call-0 to call-199. Keeping call-199 while the
    // list gets shorter means that older ones gave way.
    EXPECT_EQ(sent.observations.back(), gathered->observations.back()) << "the newest activity is kept";
    EXPECT_EQ(ledger.calls(session), 1);
}

// The reason goes on the record and not into an end note, because the session is still running and
// its watch continues.
TEST_F(WatchLettersTest, AFailedHandoffLetterIsMarkedOnTheRecordAndTheWatchStays) {
    watch(session, start);
    AwayHandoff record = readyHandoff(session, start.advanced(30));
    watcher->failure = std::make_exception_ptr(WatchLetterRequestFailure::invalidResponse());
    letters().handle(Checkpoint{Checkpoint::Handoff{record}}, {});
    EXPECT_EQ(storedHandoff().watchUnavailableReason, "The watcher returned an unreadable letter.");
    EXPECT_EQ(ledger.selections().size(), 1u);
    EXPECT_TRUE(ledger.endNotes().empty());

    // A record without its report asks no watcher.
    record.state = AwayHandoff::State::unavailable;
    letters().handle(Checkpoint{Checkpoint::Handoff{record}}, {});
    // The new reason takes the place of the earlier one on the same record, while the request
    // count stays at the one from the first call.
    EXPECT_EQ(storedHandoff().watchUnavailableReason,
              "The agent\u2019s Away handoff was unavailable. No letter.");
    EXPECT_EQ(watcher->handoffs.size(), 1u);
}

// Neither a stop nor a cancellation says anything about the letter itself, so no reason is
// recorded and the watch stays as it was.
TEST_F(WatchLettersTest, AStopOrACancelledRunRecordsNothing) {
    watch(session, start);
    std::stop_source stopped;
    stopped.request_stop();
    letters().handle(ended(session, start.advanced(60)), stopped.get_token());
    EXPECT_EQ(ledger.calls(session), 0) << "no attempt is reserved once stopped";

    // The fake throws this after authorise(), so the attempt counts even though its run was
    // cancelled. The earlier call left the count at 0, so the 1 below is this run's.
    watcher->failure = std::make_exception_ptr(CancellationError());
    letters().handle(ended(session, start.advanced(60)), {});
    EXPECT_EQ(ledger.calls(session), 1);

    EXPECT_EQ(ledger.selections().size(), 1u);
    EXPECT_TRUE(ledger.endNotes().empty());
}

// Four sessions that must not be picked up are followed by one that must, so the final selection
// shows that the rule was in force throughout.
TEST_F(WatchLettersTest, ARepositoryRuleWatchesOnlyNewTopLevelSessionsOfItsRepository) {
    const testing::CapturedLog log("runtime");
    const std::string repository = dir.path() + "/repo";
    std::filesystem::create_directory(repository);
    const SessionID first{HarnessID{"source"}, "first"};
    // Passing the repository creates the rule as well as the watch on this first session.
    ledger.select(first, *watcher->provider, preferences, true, repository, start);
    const auto kept = ledger.selections();

    // Builds a start checkpoint. The root given here replaces the one sessionInfo() fills in, and
    // nullopt stands for a session outside any repository.
    const auto info = [&](const std::string& native, std::optional<std::string> root,
                          std::optional<SessionID> parent = std::nullopt) {
        SessionInfo started =
            fakes::sessionInfo(SessionID{HarnessID{"source"}, native}, start.advanced(10), std::move(parent));
        started.repositoryRoot = root ? std::optional(fileLocation(*root)) : std::nullopt;
        return Checkpoint{Checkpoint::Started{.info = started, .at = start.advanced(10)}};
    };
    // In turn: a session with a parent, one without a repository, one rooted in the folder above
    // the repository, and one that is watched already. The last would show up as a changed
    // selection if it were selected anew.
    letters().handle(info("helper", repository, first), {});
    letters().handle(info("elsewhere", std::nullopt), {});
    letters().handle(info("other-repo", dir.path()), {});
    letters().handle(info("first", repository), {});
    EXPECT_EQ(ledger.selections(), kept);

    // The trailing slash makes the text differ from the rule's path, but both name the same folder
    // and have to match.
    letters().handle(info("second", repository + "/"), {});
    const auto selected = ledger.selection(SessionID{HarnessID{"source"}, "second"}, start.advanced(10));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->provider, *watcher->provider);
    // The watch starts at the checkpoint's time, 10 after start, not at the time the rule was
    // made.
    EXPECT_EQ(selected->startedAt, start.advanced(10));
    EXPECT_TRUE(log.messages(sys::LogLevel::error).empty());
}

// A rule selects sessions on the owner's behalf, so it has to stop doing so once the watcher no
// longer matches what the owner chose.
TEST_F(WatchLettersTest, ARepositoryRuleWhoseWatcherChangedSelectsNothing) {
    const std::string repository = dir.path() + "/repo";
    std::filesystem::create_directory(repository);
    ledger.select(SessionID{HarnessID{"source"}, "first"}, *watcher->provider, preferences, true, repository,
                  start);
    SessionInfo started = fakes::sessionInfo(SessionID{HarnessID{"source"}, "second"}, start.advanced(10));
    started.repositoryRoot = fileLocation(repository);
    const Checkpoint checkpoint{Checkpoint::Started{.info = started, .at = start.advanced(10)}};

    watcher->provider->recipient = "someone else";
    letters().handle(checkpoint, {});
    EXPECT_EQ(ledger.selections().size(), 1u);

    // The letter model changes while the watcher is asked for its destination.
    watcher->provider->recipient = "the Watcher service";
    // The recipient is put back first, because otherwise the earlier mismatch alone would explain
    // an unchanged count.
    watcher->onPreferred = [&] { preferences.letterModels["watcher"] = "watcher-model"; };
    letters().handle(checkpoint, {});
    EXPECT_EQ(ledger.selections().size(), 1u);
}

// A monotonic clock that moves only when the pass sleeps, running the test's step first, so each
// cycle of the pass is seen whole on the test's own thread.
class SteppedClock final : public Clock {
public:
    // The step is called on the thread that sleeps, so it needs no locking against the pass.
    explicit SteppedClock(std::function<void()> step) : step_(std::move(step)) {}

    // Wall time stands still, so the intervals seen in the test come from the monotonic readings.
    Date now() const override { return Date{0}; }
    nanoseconds monotonic() const override { return monotonic_; }
    nanoseconds continuous() const override { return monotonic_; }
    // The step sees the state as the pass left it, before time moves. Taking the maximum keeps the
    // clock from going backwards when the deadline has passed already. The stop is read after the
    // step, so a step that requests it makes this same wait return false.
    bool waitUntil(nanoseconds deadline, std::stop_token stop) const override {
        step_();
        monotonic_ = std::max(monotonic_, deadline);
        return !stop.stop_requested();
    }
    bool waitUntilContinuous(nanoseconds deadline, std::stop_token stop) const override {
        return waitUntil(deadline, std::move(stop));
    }

private:
    std::function<void()> step_;
    // Mutable because the waits are const in the Clock interface and still have to move the time.
    mutable nanoseconds monotonic_{};
};

TEST_F(WatchLettersTest, PendingStopLettersAreOfferedEveryFiveSecondsAndADroppedOneNextSecond) {
    const auto first = watch(session, start);
    const SessionID other{HarnessID{"source"}, "session-2"};
    const auto second = watch(other, start);
    // Watched without a requested stop letter, so it must not turn up in any cycle.
    watch(SessionID{HarnessID{"source"}, "no-stop-letter"}, start);
    ASSERT_TRUE(ledger.requestStopLetter(first.id, preferences, start.advanced(5)));
    ASSERT_TRUE(ledger.requestStopLetter(second.id, preferences, start.advanced(6)));

    // With room for one checkpoint and the oldest kept, the second offer of a cycle is dropped
    // while the first is still unread.
    auto [stream, continuation] = WatchLetters::Channel::make(BufferingPolicy::bufferingOldest(1));
    std::vector<std::vector<std::string>> cycles;
    // Held in an optional so that the test can destroy the consumer later and see how the pass
    // reacts.
    std::optional<WatchLetters::Channel::Stream> consumer(std::move(stream));
    std::stop_source stop;
    const auto step = [&] {
        ASSERT_TRUE(consumer) << "the pass slept after its consumer went away";
        std::vector<std::string> offered;
        // Empties the channel at every sleep, which makes room for the next cycle and gathers what
        // this one offered.
        while (auto checkpoint = consumer->tryNext()) {
            const auto& stop = std::get<Checkpoint::StopRequested>(checkpoint->value);
            EXPECT_EQ(stop.assignment, stop.session == session ? first.id : second.id);
            EXPECT_EQ(stop.at, start.advanced(stop.session == session ? 5 : 6));
            offered.push_back(stop.session.native);
        }
        cycles.push_back(std::move(offered));
        // Seven cycles are enough to see both letters offered again. The wait that runs this step
        // then reports the stop and the pass returns.
        if (cycles.size() == 7) stop.request_stop();
    };
    // Offering checkpoints asks no adapter, so the list can stay empty.
    const WatchLetters poller({.ledger = ledger,
                               .preferences = [this] { return preferences; },
                               .adapters = {},
                               .inbox = inbox,
                               .clock = std::make_shared<SteppedClock>(step)});
    poller.pollStopLetters(continuation, stop.get_token());

    using Offers = std::vector<std::string>;
    // The first cycle is at second 0. Session-1 is taken then and is due again at 5, the sixth
    // cycle. Session-2 is dropped at 0, gets through at 1 and is due again at 6, the seventh.
    EXPECT_EQ(cycles, (std::vector<Offers>{{"session-1"},  // the second dropped: the channel holds one
                                           {"session-2"},
                                           {},
                                           {},
                                           {},
                                           {"session-1"},  // five seconds after its offer
                                           {"session-2"}}));

    // A channel whose consumer went away ends the pass at its first offer, without a sleep.
    consumer.reset();
    // Makes certain that a letter is pending; with nothing to offer, the pass would have no way to
    // notice that the consumer is gone.
    ASSERT_TRUE(ledger.requestStopLetter(first.id, preferences, start.advanced(5)));
    // The empty token can't request a stop, so returning at all shows that the pass ended by
    // itself.
    poller.pollStopLetters(continuation, {});
    EXPECT_EQ(cycles.size(), 7u);
}

}  // namespace
}  // namespace glim::adapters
