/*
 * Drives a watch ledger kept in a file through its operations: choosing a watcher for a session,
 * counting its calls against budgets, asking for a stop letter, and ending or revoking watches.
 * Select creates a selection that recordCall, requestStopLetter and recordEndNote then act on, and
 * consent pairs, repository rules, spend counts and end notes build up beside it in one document.
 * Callers hold copies of selections, so several tests act on an outdated copy on purpose and
 * expect it to be refused. Times are passed in explicitly around a fixed noon, and a few tests
 * write the document directly through a transaction to reach states that ordinary calls would not
 * leave.
 */
#include "GlimCore/Watch/WatchLedger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::contents;
using testing::TemporaryDirectory;
using Document = WatchLedger::Document;
using Selection = WatchLedger::Selection;
using FailureCase = WatchLedgerFailure::Case;

const HarnessID claude{"claude-code"};
const HarnessID codex{"codex"};
const HarnessID pi{"pi"};
// Both shared sessions belong to the claude harness, so that harness is the source in pairs and
// rules, while codex and pi act as watchers from another harness.
const SessionID first{claude, "s-1"};
const SessionID second{claude, "s-2"};
// The fields are the watching harness, the model, the recipient and an optional endpoint. Consent
// depends on the harness, recipient and endpoint but not on the model, which is why tests vary one
// field at a time.
const WatchProvider byCodex{codex, "gpt-x", "Vendor", std::nullopt};
const WatchProvider byClaude{claude, "opus", "Anthropic", std::nullopt};
// 2026-01-14 12:00 in Berlin.
constexpr Date noon{790081200};

// Turns a thrown ledger failure into a comparable value. Nothing thrown gives nullopt, so an
// expected case also fails when the action quietly succeeds. Other exception types pass through
// and fail the test, and the action's own return value is dropped.
std::optional<FailureCase> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const WatchLedgerFailure& failure) {
        return failure.failureCase();
    }
    return std::nullopt;
}

// Member order matters here: the ledger's path comes from the temporary directory and its options
// take the clock, so both must be built before it. Destruction runs the other way, so the ledger
// goes before its directory. The Berlin time zone decides where the daily budget's days begin.
class WatchLedgerOperationsTest : public ::testing::Test {
protected:
    TemporaryDirectory state{"glim-ledger-ops"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(noon);
    WatchLedger ledger{WatchLedger::filePath(state.path()),
                       {.clock = clock, .timeZone = TimeZone::named("Europe/Berlin")}};
    WatchPreferences preferences{.enabled = true};

    // Selects with consent given and no repository, so it leaves a pair behind but never makes a
    // repository rule. It throws when the session is already watched, so tests unassign or end a
    // watch before selecting the same session again.
    Selection watched(const SessionID& session, const WatchProvider& provider = byCodex, Date now = noon) {
        return ledger.select(session, provider, preferences, true, std::nullopt, now);
    }
    // Gives an empty string while the ledger file does not exist, so before and after comparisons
    // also work when nothing has been written yet.
    std::string fileText() const {
        return std::filesystem::exists(ledger.path()) ? contents(ledger.path()) : std::string();
    }
};

// Several rows break two checks at once, and the expected failure shows which check runs first. A
// row that broke only one rule could not reveal a changed order.
TEST_F(WatchLedgerOperationsTest, SelectChecksInOrderAndAFailedCheckChangesNothing) {
    // This watch supplies the already watched session for one row, and its consent pair makes the
    // later rows differ from a known recipient and endpoint.
    watched(second);
    const struct {
        const char* name;
        SessionID session;
        WatchProvider provider;
        WatchPreferences preferences;
        bool allowPair;
        FailureCase failure;
    } cases[] = {
        {"same harness before a switched-off watcher",
         first,
         byClaude,
         {.disabledWatchers = {"claude-code"}},
         true,
         FailureCase::sameHarness},
        {"switched-off watcher",
         first,
         byCodex,
         {.disabledWatchers = {"codex"}},
         true,
         FailureCase::watcherDisabled},
        {"already watched", second, byCodex, {}, true, FailureCase::alreadyWatching},
        {"no session budget before consent",
         first,
         {pi, "m", "Pi Vendor", std::nullopt},
         {.callsPerSession = 0},
         false,
         FailureCase::budget},
        {"no daily budget", first, byCodex, {.callsPerDay = 0}, true, FailureCase::budget},
        {"consent to a new recipient",
         first,
         {codex, "gpt-x", "Other", std::nullopt},
         {},
         false,
         FailureCase::disclosureRequired},
        {"consent to a new endpoint",
         first,
         {codex, "gpt-x", "Vendor", "https://x.example"},
         {},
         false,
         FailureCase::disclosureRequired},
    };
    const std::string before = fileText();
    for (const auto& row : cases) {
        // The repository argument is passed in every row, so a check that ran after the rule had
        // been stored would show up as changed file text.
        EXPECT_EQ(failureOf([&] {
                      ledger.select(row.session, row.provider, row.preferences, row.allowPair, "/tmp", noon);
                  }),
                  row.failure)
            << row.name;
        EXPECT_EQ(fileText(), before) << row.name;
    }

    // Consent is refused here, yet the select succeeds because the pair stored for the second
    // session matches in harness, recipient and endpoint. The pair count therefore stays at one.
    const Selection another = ledger.select(first, {codex, "other-model", "Vendor", std::nullopt},
                                            preferences, false, std::nullopt, noon);
    EXPECT_EQ(another.startedAt, noon) << "another model needs no new consent";
    EXPECT_EQ(ledger.pairs().size(), 1u);
    EXPECT_TRUE(ledger.isPairAllowed(claude, byCodex));
    EXPECT_FALSE(ledger.isPairAllowed(claude, {codex, "gpt-x", "Vendor", "https://x.example"}));
    // A lookup dated one second before the watch started finds nothing, while one dated exactly at
    // the start finds it, so the start is inclusive.
    EXPECT_EQ(ledger.selection(first, Date{noon.secondsSinceReferenceDate - 1}), std::nullopt);
    EXPECT_EQ(ledger.selection(first, noon), another);
    // The same provider that failed in the first row passes once the preferences allow a watcher
    // from the session's own harness.
    const Selection sameHarness =
        ledger.select({claude, "s-3"}, byClaude, {.allowsSameHarness = true}, true, std::nullopt, noon);
    EXPECT_EQ(sameHarness.provider, byClaude);
}

// Checks that different spellings of one directory lead to a single stored rule. The link, its
// target, a file URL and a trailing slash must all meet in the same canonical form, or lookups
// would miss and duplicates would build up.
TEST_F(WatchLedgerOperationsTest, RepositoryRulesAreStoredResolvedAndFoundThroughALinkOrItsTarget) {
    const std::string target = state.path("repo");
    std::filesystem::create_directory(target);
    std::filesystem::create_symlink(target, state.path("link"));
    // Built by plain joining, so the comparison relies on the temporary directory's own path
    // already being free of links.
    const std::string canonical = "file://" + target;

    ledger.select(first, byCodex, preferences, true, "file://" + state.path("link") + "/", noon);
    ASSERT_EQ(ledger.repositoryRules().size(), 1u);
    const WatchLedger::RepositoryRule rule = ledger.repositoryRules().front();
    EXPECT_EQ(rule.repository, canonical);
    EXPECT_EQ(rule.source, claude);
    EXPECT_EQ(rule.createdAt, noon);
    EXPECT_EQ(ledger.repositoryRule(claude, state.path("link"), noon), rule);
    EXPECT_EQ(ledger.repositoryRule(claude, canonical + "/", noon), rule);
    // A rule is not found for a time before it was created, for another source harness, or for an
    // address that is not a file location. Each of these lookups changes just one thing from a
    // successful one.
    EXPECT_EQ(ledger.repositoryRule(claude, target, Date{noon.secondsSinceReferenceDate - 1}), std::nullopt);
    EXPECT_EQ(ledger.repositoryRule(pi, target, noon), std::nullopt);
    EXPECT_EQ(ledger.repositoryRule(claude, "https://example.com/repo", noon), std::nullopt);

    // One rule per repository and source: a later choice replaces it.
    ledger.unassign(first, std::nullopt);
    const WatchProvider otherModel{codex, "gpt-y", "Vendor", std::nullopt};
    ledger.select(first, otherModel, preferences, true, target, noon);
    ASSERT_EQ(ledger.repositoryRules().size(), 1u);
    EXPECT_EQ(ledger.repositoryRules().front().provider, otherModel);

    // The selects themselves succeed with these repositories and merely store no rule. The
    // unassign between them is needed to free the session for the next one.
    ledger.select(second, byCodex, preferences, true, "relative/repo", noon);
    ledger.unassign(second, std::nullopt);
    ledger.select(second, byCodex, preferences, true, "https://example.com/repo", noon);
    EXPECT_EQ(ledger.repositoryRules().size(), 1u) << "what is no file location makes no rule";

    ledger.unassign(second, std::nullopt);
    // Neither directory exists, so links cannot be resolved. The parent step is still folded and
    // the trailing slash dropped: gone/../missing/ becomes missing. The new rule is expected at
    // the end of the list.
    ledger.select(second, byCodex, preferences, true, state.path("gone/../missing/"), noon);
    EXPECT_EQ(ledger.repositoryRules().back().repository, "file://" + state.path("missing"))
        << "a path that does not resolve keeps its lexical form";
}

// Separates the two ways a rule can fail to act. Returning false means the rule does not apply to
// this session, while a thrown failure means it applies but a select check stopped it.
TEST_F(WatchLedgerOperationsTest, RepositoryRulesApplyOnlyToNewSessionsThatDidNotOptOut) {
    ledger.select(first, byCodex, preferences, true, state.path(), noon);
    const WatchLedger::RepositoryRule rule = ledger.repositoryRules().front();
    const Date later{noon.secondsSinceReferenceDate + 60};
    const SessionID fresh{claude, "s-fresh"};

    EXPECT_FALSE(
        ledger.selectByRepositoryRule(rule, fresh, Date{noon.secondsSinceReferenceDate - 1}, preferences))
        << "a session that started before the rule";
    EXPECT_FALSE(ledger.selectByRepositoryRule(rule, {pi, "s-pi"}, later, preferences)) << "another source";
    // The copy keeps the identifier and differs only in its model, so matching by identifier alone
    // would wrongly accept it. The rule passed in must still agree with the stored one.
    WatchLedger::RepositoryRule changed = rule;
    changed.provider.model = "gpt-y";
    EXPECT_FALSE(ledger.selectByRepositoryRule(changed, fresh, later, preferences))
        << "a rule replaced meanwhile";

    EXPECT_TRUE(ledger.selectByRepositoryRule(rule, fresh, later, preferences));
    ASSERT_TRUE(ledger.selection(fresh, later));
    EXPECT_EQ(ledger.selection(fresh, later)->startedAt, later)
        << "the watch covers the session from its start";
    EXPECT_EQ(failureOf([&] { ledger.selectByRepositoryRule(rule, fresh, later, preferences); }),
              FailureCase::alreadyWatching);

    // Unassigning records an opt-out because a rule exists for this source. Without it, the rule
    // would select the session again on the next try.
    EXPECT_TRUE(ledger.unassign(fresh, std::nullopt));
    EXPECT_FALSE(ledger.selectByRepositoryRule(rule, fresh, later, preferences)) << "an opted-out session";
    EXPECT_EQ(ledger.readDocument().repositoryOptOuts, std::vector<SessionID>{fresh});
    watched(fresh);
    // Lifting the last opt-out leaves an empty list, not an absent one. A ledger that never had an
    // opt-out reads as nullopt instead.
    EXPECT_EQ(ledger.readDocument().repositoryOptOuts, std::vector<SessionID>{}) << "a later select lifts it";

    // Revoking clears the earlier watches and the rule, so the next select starts over with a
    // fresh pair and a fresh rule.
    ledger.revokePair(claude, codex);
    ledger.select(second, byCodex, preferences, true, state.path(), noon);
    const WatchLedger::RepositoryRule kept = ledger.repositoryRules().front();
    // Removes consent but keeps the rule, a state revokePair does not leave because it deletes the
    // matching rules too. The rule must then fail on the missing pair without creating one.
    ledger.transaction(WatchLedger::LockWait::no, [](Document& document) { document.pairs.clear(); });
    EXPECT_EQ(failureOf([&] {
                  ledger.selectByRepositoryRule(kept, {claude, "s-new"}, later, preferences);
              }),
              FailureCase::disclosureRequired)
        << "a rule never gives consent";
    EXPECT_TRUE(ledger.pairs().empty());
}

// Checkpoints run from noon + 1 to noon + 4 against a budget of four. Each is counted once, and
// its repeat returns false without adding to the count.
TEST_F(WatchLedgerOperationsTest, RecordCallCountsEachCheckpointOnceUntilTheSessionBudgetStopsIt) {
    preferences.callsPerSession = 4;
    Selection selection = watched(first);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_TRUE(
            ledger.recordCall(selection, Date{noon.secondsSinceReferenceDate + attempt}, preferences, noon));
        EXPECT_FALSE(
            ledger.recordCall(selection, Date{noon.secondsSinceReferenceDate + attempt}, preferences, noon))
            << "the same checkpoint again";
    }
    EXPECT_EQ(ledger.calls(first), 4);
    // The stop is set by the call that uses up the budget, not by the next one refused: the fourth
    // call still returns true, and the watch is already marked as stopped.
    EXPECT_EQ(ledger.selection(first, noon)->budgetStoppedAt, noon)
        << "the fourth attempt stops the watch at once";
    const std::string stopped = fileText();
    EXPECT_EQ(failureOf([&] {
                  ledger.recordCall(selection, Date{noon.secondsSinceReferenceDate + 9}, preferences, noon);
              }),
              FailureCase::budget);
    EXPECT_EQ(fileText(), stopped);
    // The budget is spent by now, yet this returns false instead of throwing, so an outdated
    // checkpoint is dismissed before the budget is looked at. The next case likewise reports the
    // disabled watcher ahead of the budget.
    EXPECT_FALSE(ledger.recordCall(selection, Date{noon.secondsSinceReferenceDate - 1}, preferences, noon))
        << "a checkpoint before the watch began";
    EXPECT_EQ(failureOf([&] {
                  ledger.recordCall(selection, Date{noon.secondsSinceReferenceDate + 10},
                                    {.disabledWatchers = {"codex"}}, noon);
              }),
              FailureCase::watcherDisabled);
    EXPECT_FALSE(ledger.recordCall({.id = UUID::random()}, noon, preferences, noon)) << "no such selection";
}

// Covers spend that is already over the limit while the selection carries no stop mark. The
// failure must not undo the write: the stop time is kept even though the call throws.
TEST_F(WatchLedgerOperationsTest, ABudgetRunningOutOnItsLastCheckIsWrittenThenReported) {
    preferences.callsPerSession = 2;
    const Selection selection = watched(first);
    // Puts the count at 5 against a limit of 2 behind the selection's back. The refused attempt is
    // not added, so the count is still 5 afterwards.
    ledger.transaction(WatchLedger::LockWait::no, [](Document& document) {
        document.sessionSpend.push_back({first, 5});
    });
    EXPECT_EQ(failureOf([&] {
                  ledger.recordCall(selection, Date{noon.secondsSinceReferenceDate + 1}, preferences, noon);
              }),
              FailureCase::budget);
    EXPECT_EQ(ledger.selection(first, noon)->budgetStoppedAt, noon);
    EXPECT_EQ(ledger.calls(first), 5);
}

// After a stop is asked for, exactly one more call may run, and its checkpoint must equal the stop
// time. This lets the watcher write its last letter without reading on.
TEST_F(WatchLedgerOperationsTest, AStopLetterCountsOnlyItsOwnCheckpointOnce) {
    Selection selection = watched(first);
    const Date asked{noon.secondsSinceReferenceDate + 30};
    EXPECT_TRUE(ledger.requestStopLetter(selection.id, preferences, asked));
    EXPECT_FALSE(ledger.recordCall(selection, asked, preferences, asked))
        << "a selection read before the stop";
    // The copy read before the request lacks the stop time, and recordCall refuses it even for the
    // right checkpoint. Reading the selection again is what lets the later call succeed.
    selection = *ledger.selection(first, asked);
    EXPECT_EQ(selection.stopLetterAt, asked);
    EXPECT_TRUE(
        ledger.requestStopLetter(selection.id, preferences, Date{asked.secondsSinceReferenceDate + 5}));
    EXPECT_EQ(ledger.selection(first, asked)->stopLetterAt, asked) << "asking again changes nothing";
    // Ordinary spending ends as soon as the stop is asked for. Only recordCall at the stop
    // checkpoint still goes through, once, after which stopLetterStarted blocks a repeat.
    EXPECT_FALSE(ledger.canSpend(selection.id, preferences, asked));

    EXPECT_FALSE(ledger.recordCall(selection, Date{asked.secondsSinceReferenceDate + 1}, preferences, asked));
    EXPECT_TRUE(ledger.recordCall(selection, asked, preferences, asked));
    EXPECT_EQ(ledger.selection(first, asked)->stopLetterStarted, true);
    EXPECT_FALSE(ledger.recordCall(*ledger.selection(first, asked), asked, preferences, asked));
    EXPECT_EQ(ledger.calls(first), 1);

    // The watch starts at noon + 100 but the stop is asked for at noon, so the stored stop time is
    // raised to noon + 100. An earlier one would name a checkpoint from before the watch, which
    // recordCall refuses.
    const Selection early = watched(second, byCodex, Date{noon.secondsSinceReferenceDate + 100});
    EXPECT_TRUE(ledger.requestStopLetter(early.id, preferences, noon));
    EXPECT_EQ(ledger.selection(second, early.startedAt)->stopLetterAt, early.startedAt)
        << "a stop never dates before the watch began";
    EXPECT_FALSE(ledger.requestStopLetter(UUID::random(), preferences, noon));

    // With no budget left for the letter, the request throws and no stop time is stored.
    const Selection spent = watched({claude, "s-3"});
    EXPECT_EQ(failureOf([&] { ledger.requestStopLetter(spent.id, {.callsPerSession = 0}, noon); }),
              FailureCase::budget);
    EXPECT_EQ(ledger.selection({claude, "s-3"}, noon)->stopLetterAt, std::nullopt);
}

// The daily count belongs to the watcher, not to a session. One call from each of two sessions
// reaches the limit of two, and both watches are stopped, including the one that did not make the
// last call.
TEST_F(WatchLedgerOperationsTest, TheDailyBudgetStopsEveryWatchOfTheWatcherAndANewDayStartsAfresh) {
    preferences.callsPerDay = 2;
    const Selection one = watched(first);
    const Selection two = watched(second);
    EXPECT_TRUE(ledger.recordCall(one, Date{noon.secondsSinceReferenceDate + 1}, preferences, noon));
    EXPECT_TRUE(ledger.canSpend(two.id, preferences, noon));
    EXPECT_TRUE(ledger.recordCall(two, Date{noon.secondsSinceReferenceDate + 1}, preferences, noon));
    EXPECT_EQ(ledger.selection(first, noon)->budgetStoppedAt, noon);
    EXPECT_EQ(ledger.selection(second, noon)->budgetStoppedAt, noon);
    EXPECT_EQ(ledger.callsToday(codex, noon), 2);

    const Date tomorrow{noon.secondsSinceReferenceDate + 86400};
    EXPECT_EQ(ledger.callsToday(codex, tomorrow), 0);
    // The new day brings the count back to zero but does not clear a stop already set, so a new
    // selection is needed to spend again.
    EXPECT_FALSE(ledger.canSpend(one.id, preferences, tomorrow)) << "a stopped watch stays stopped";
    const Selection third = watched({claude, "s-3"}, byCodex, tomorrow);
    EXPECT_TRUE(ledger.canSpend(third.id, preferences, tomorrow));
    EXPECT_TRUE(ledger.recordCall(third, tomorrow, preferences, tomorrow));
    // 790124400 is noon plus 43200 seconds, the local midnight that begins the next day. The entry
    // stores that day start, not the time of the call.
    EXPECT_EQ(ledger.readDocument().dailySpend.at("codex"), (Document::DaySpend{Date{790124400}, 1}))
        << "yesterday's entry is replaced by today's";
}

// Each row counts one call, then looks it up at a time on the same local day and at one on the
// next. Both would go wrong if days were cut in UTC or measured as 24 hours.
TEST_F(WatchLedgerOperationsTest, DaysAreLocalCalendarDaysAcrossMidnightAndDaylightSaving) {
    const struct {
        const char* name;
        Date counted;
        Date dayStart;
        Date sameDay;
        Date nextDay;
    } cases[] = {
        {"a minute before local midnight", Date{790124340}, Date{790038000}, Date{790038000},
         Date{790124460}},
        {"the short day when clocks go forward", Date{796512600}, Date{796431600}, Date{796431700},
         Date{796515000}},
    };
    preferences.callsPerDay = 100;
    int session = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Selection selection =
            watched({claude, "day-" + std::to_string(++session)}, byCodex, row.counted);
        ASSERT_TRUE(ledger.recordCall(selection, row.counted, preferences, row.counted));
        EXPECT_EQ(ledger.readDocument().dailySpend.at("codex").day, row.dayStart);
        EXPECT_EQ(ledger.callsToday(codex, row.sameDay), 1);
        EXPECT_EQ(ledger.callsToday(codex, row.nextDay), 0);
    }
}

// An end note is accepted only from a selection that matches the stored one, stop request
// included. Otherwise a caller with an old copy could end a watch that still owes its stop letter.
TEST_F(WatchLedgerOperationsTest, EndNotesReplaceTheSessionsLastAndIgnoreAStaleSelection) {
    const Selection selection = watched(first);
    ledger.requestStopLetter(selection.id, preferences, noon);
    const std::string before = fileText();
    ledger.recordEndNote(selection, std::nullopt, "stale", noon);
    EXPECT_EQ(fileText(), before) << "a selection read before the stop was asked";

    const Selection current = *ledger.selection(first, noon);
    ledger.recordEndNote(current, std::nullopt, "The watcher stopped.", noon);
    EXPECT_TRUE(ledger.selections().empty());
    EXPECT_EQ(ledger.endNotes(),
              (std::vector<WatchLedger::EndNote>{{first, noon, std::nullopt, "The watcher stopped."}}));

    // The session is watched and ended a second time, and the list still holds one note, now with
    // the letter in place of the earlier reason.
    const Selection again = watched(first);
    const WatchLetter letter{
        .watcher = {codex, "Codex", {"codex"}, "#112233"}, .session = first, .completedAt = noon};
    ledger.recordEndNote(again, letter, std::nullopt, Date{noon.secondsSinceReferenceDate + 1});
    ASSERT_EQ(ledger.endNotes().size(), 1u);
    EXPECT_EQ(ledger.endNotes().front().letter, letter);

    const Selection quiet = watched(second);
    ledger.recordEndNote(quiet, std::nullopt, std::nullopt, noon);
    EXPECT_TRUE(ledger.selections().empty());
    EXPECT_EQ(ledger.endNotes().size(), 1u) << "neither letter nor reason only ends the watch";

    // Session and time match the stored note but the text does not, so nothing is removed.
    // Matching the whole note keeps a late removal from deleting a newer note of the same session.
    ledger.removeEndNote({first, noon, std::nullopt, "not this one"});
    EXPECT_EQ(ledger.endNotes().size(), 1u);
    ledger.removeEndNote(ledger.endNotes().front());
    EXPECT_TRUE(ledger.endNotes().empty());
}

// The optional identifier guards against ending a watch chosen after the caller last looked, while
// nullopt ends whichever watch the session has.
TEST_F(WatchLedgerOperationsTest, UnassignMatchesTheIdentifierAndOptsOutWhereARuleExists) {
    const Selection selection = watched(first);
    EXPECT_FALSE(ledger.unassign(first, UUID::random())) << "a newer selection is not the one asked about";
    EXPECT_EQ(ledger.selections().size(), 1u);
    EXPECT_TRUE(ledger.unassign(first, selection.id));
    EXPECT_EQ(ledger.readDocument().repositoryOptOuts, std::nullopt) << "no rule, no opt-out";
    EXPECT_FALSE(ledger.unassign(first, std::nullopt));

    // The rule comes from the second session, and the first is selected without a repository.
    // Unassigning the first still records an opt-out, so a rule for the same source is enough.
    ledger.select(second, byCodex, preferences, true, state.path(), noon);
    watched(first);
    EXPECT_TRUE(ledger.unassign(first, std::nullopt));
    EXPECT_EQ(ledger.readDocument().repositoryOptOuts, std::vector<SessionID>{first});
}

// Consent is stored per recipient and endpoint, but revoking names only the source and watcher.
// Both codex pairs must go together, while the pair for pi and its watch stay.
TEST_F(WatchLedgerOperationsTest, RevokingAPairRemovesItWhateverItsRecipientWithItsWatchesAndRules) {
    ledger.select(first, byCodex, preferences, true, state.path(), noon);
    ledger.select(second, {codex, "gpt-x", "Other", "https://x.example"}, preferences, true, std::nullopt,
                  noon);
    ledger.select({claude, "s-3"}, {pi, "m", "Pi Vendor", std::nullopt}, preferences, true, std::nullopt,
                  noon);
    ledger.recordCall(*ledger.selection(first, noon), Date{noon.secondsSinceReferenceDate + 1}, preferences,
                      noon);
    // Ending this watch leaves a note, and the session is then watched again. The revoke thus
    // meets two live codex watches and one note, and the note and the call count must outlast it.
    ledger.recordEndNote(*ledger.selection(second, noon), std::nullopt, "ended", noon);
    ledger.select(second, byCodex, preferences, true, std::nullopt, noon);

    ledger.revokePair(claude, codex);
    EXPECT_EQ(ledger.pairs(), (std::vector<WatchLedger::Pair>{{claude, pi, "Pi Vendor", std::nullopt}}));
    ASSERT_EQ(ledger.selections().size(), 1u);
    EXPECT_EQ(ledger.selections().front().provider.harness, pi);
    EXPECT_TRUE(ledger.repositoryRules().empty());
    EXPECT_TRUE(ledger.readDocument().repositoryRules.has_value()) << "the emptied list stays";
    EXPECT_EQ(ledger.calls(first), 1);
    EXPECT_EQ(ledger.endNotes().size(), 1u);

    // Removing a watcher's selections ends its watches but leaves the consent pair, unlike
    // revoking.
    ledger.removeWatcherSelections(pi);
    EXPECT_TRUE(ledger.selections().empty());
    EXPECT_EQ(ledger.pairs().size(), 1u);
}

// The document can hold several counts for one session, and two readers treat them differently:
// for 2, 5 and 3 the readout shows the largest, 5, while calls returns the first, 2.
TEST_F(WatchLedgerOperationsTest, TheReadoutTakesTheLargerOfDuplicateCounts) {
    watched(first);
    ledger.transaction(WatchLedger::LockWait::no, [](Document& document) {
        document.sessionSpend = {{first, 2}, {second, 1}, {first, 5}, {first, 3}};
        document.endNotes = {{second, noon, std::nullopt, "why"}};
    });
    const WatchLedger::Readout readout = ledger.readout();
    EXPECT_EQ(readout.callsBySession, (std::map<SessionID, std::int64_t>{{first, 5}, {second, 1}}));
    EXPECT_EQ(readout.selections, ledger.selections());
    EXPECT_EQ(readout.endNotes, ledger.endNotes());
    EXPECT_EQ(ledger.calls(first), 2) << "the budget counts the first entry";

    const WatchLedger::RepositoryRule rule{UUID::random(), "file:///r", claude, byCodex, noon};
    ledger.transaction(WatchLedger::LockWait::no,
                       [&](Document& document) { document.repositoryRules = {{rule}}; });
    // An identifier that matches no rule changes nothing, so removing a rule twice does no harm.
    ledger.removeRepositoryRule(UUID::random());
    EXPECT_EQ(ledger.repositoryRules(), std::vector<WatchLedger::RepositoryRule>{rule});
    ledger.removeRepositoryRule(rule.id);
    EXPECT_TRUE(ledger.repositoryRules().empty());
    ledger.removeEndNotes(second);
    EXPECT_TRUE(ledger.endNotes().empty());
}

}  // namespace
}  // namespace glim
