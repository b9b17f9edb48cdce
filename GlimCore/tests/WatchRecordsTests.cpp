/*
 * Pins the stored JSON form of the Watch records and the sentences of their failures. Values are
 * compared with exact text, and hand-written JSON is decoded to show what reading forgives and
 * what it refuses. Missing optional values, nulls and unknown keys are accepted, while a value of
 * the wrong type fails the whole object with a message that gives its path. Since saved data and
 * displayed text depend on these forms, a changed key, key order or sentence shows up here.
 */
#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"
#include "GlimCore/tests/DecodingFailureTable.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace glim {
namespace {

using testing::decoded;
using testing::expectDecodingFailures;
using testing::expectGolden;
using testing::reader;

// Writing puts out every key, even at its default, while reading needs none of them. A null counts
// as missing, so each field falls back to its own default.
TEST(WatchPreferences, DefaultsAreWrittenWholeAndFillEveryMissingOrNullKey) {
    const std::string defaultsText =
        R"({"enabled":false,"callsPerSession":4,"callsPerDay":40,"allowsSameHarness":false,)"
        R"("disabledWatchers":[],"letterModels":{}})";
    expectGolden(WatchPreferences{}, defaultsText);
    EXPECT_EQ(decoded<WatchPreferences>("{}"), WatchPreferences{});
    EXPECT_EQ(decoded<WatchPreferences>(
                  R"({"enabled":null,"callsPerSession":null,"callsPerDay":null,"allowsSameHarness":null,)"
                  R"("disabledWatchers":null,"letterModels":null,"unknown":[1]})"),
              WatchPreferences{});

    // Zero is a value of its own: it must not be taken for a missing key and turned into the
    // default of 40.
    WatchPreferences zeroPerDay;
    zeroPerDay.callsPerDay = 0;
    EXPECT_EQ(decoded<WatchPreferences>(R"({"callsPerDay":0})"), zeroPerDay);
    // Reading doesn't clamp or refuse a negative count, so code that uses these limits has to cope
    // with one.
    WatchPreferences negative;
    negative.callsPerSession = -3;
    EXPECT_EQ(decoded<WatchPreferences>(R"({"callsPerSession":-3})"), negative);
}

TEST(WatchPreferences, DisabledWatchersFormASetAndLetterModelsAMap) {
    // The daily count is the largest signed 64-bit integer, which must survive without passing
    // through a floating-point number and losing digits. The watchers are given as `pi`, `codex`
    // and written in sorted order, so equal sets give equal text.
    const WatchPreferences preferences{.enabled = true,
                                       .callsPerSession = 2,
                                       .callsPerDay = 9223372036854775807,
                                       .allowsSameHarness = true,
                                       .disabledWatchers = {"pi", "codex"},
                                       .letterModels = {{"claude-code", "opus"}, {"codex", "gpt/x"}}};
    expectGolden(preferences, R"({"enabled":true,"callsPerSession":2,"callsPerDay":9223372036854775807,)"
                              R"("allowsSameHarness":true,"disabledWatchers":["codex","pi"],)"
                              R"("letterModels":{"claude-code":"opus","codex":"gpt\/x"}})");

    // A repeated name is not an error: it collapses on reading and is written once afterwards.
    const auto twice = decoded<WatchPreferences>(R"({"disabledWatchers":["codex","codex"]})");
    EXPECT_EQ(twice.disabledWatchers, (std::set<std::string>{"codex"}));
    EXPECT_NE(json::writeJson(json::encode(twice)).find(R"("disabledWatchers":["codex"])"),
              std::string::npos);
    EXPECT_EQ(decoded<WatchPreferences>(R"({"disabledWatchers":["b","a"]})"),
              decoded<WatchPreferences>(R"({"disabledWatchers":["a","b"]})"));
}

TEST(WatchPreferences, WrongTypesFailTheWholeObject) {
    // Only null is forgiven, not a near match: `"4"` isn't converted to a number, nor `1` to true.
    // The value 9223372036854775808 is one above the 64-bit maximum and must fail instead of
    // wrapping round. Paths count array elements from 0, and a wrong value at the top has no path
    // at all.
    expectDecodingFailures({
        {reader<WatchPreferences>(), R"({"callsPerSession":"4"})",
         "The value at callsPerSession is not a 64-bit integer."},
        {reader<WatchPreferences>(), R"({"callsPerDay":1.5})",
         "The value at callsPerDay is not a 64-bit integer."},
        {reader<WatchPreferences>(), R"({"callsPerDay":9223372036854775808})",
         "The value at callsPerDay is not a 64-bit integer."},
        {reader<WatchPreferences>(), R"({"enabled":1})", "The value at enabled is not a Boolean value."},
        {reader<WatchPreferences>(), R"({"disabledWatchers":["pi",3]})",
         "The value at disabledWatchers[1] is not a string."},
        {reader<WatchPreferences>(), R"({"letterModels":["opus"]})",
         "The value at letterModels is not an object."},
        {reader<WatchPreferences>(), R"({"letterModels":{"pi":false}})",
         "The value at letterModels.pi is not a string."},
        {reader<WatchPreferences>(), R"([])", "The value is not an object."},
    });
}

TEST(WatchProvider, EndpointIsOptionalAndTheRestRequired) {
    // An absent endpoint leaves its key out, where the preferences would write every key.
    expectGolden(WatchProvider{{"pi"}, "sonnet", "Anthropic", std::nullopt},
                 R"({"harness":{"rawValue":"pi"},"model":"sonnet","recipient":"Anthropic"})");
    expectGolden(WatchProvider{{"antigravity"}, "m", "Vendor", "https://api.example/v1"},
                 R"({"harness":{"rawValue":"antigravity"},"model":"m","recipient":"Vendor",)"
                 R"("endpoint":"https:\/\/api.example\/v1"})");
    // Reading takes a null endpoint as absent, although writing never produces one.
    EXPECT_EQ(decoded<WatchProvider>(
                  R"({"harness":{"rawValue":"pi"},"model":"m","recipient":"r","endpoint":null})"),
              (WatchProvider{{"pi"}, "m", "r", std::nullopt}));
    // A harness is an object with a `rawValue` key, so a plain string in its place is refused,
    // even though it holds the same name.
    expectDecodingFailures({
        {reader<WatchProvider>(), R"({"harness":{"rawValue":"pi"},"recipient":"r"})",
         "No value for the key \"model\"."},
        {reader<WatchProvider>(), R"({"harness":"pi","model":"m","recipient":"r"})",
         "The value at harness is not an object."},
    });
}

// Sets only what a letter can't do without; each optional field stays empty for the tests to fill
// in.
WatchLetter sampleLetter() {
    return WatchLetter{
        .watcher = {{"claude-code"}, "Claude Code", {"neutral"}, "#d97757"},
        .session = {{"codex"}, "s1"},
        .completedAt = Date{800000000.5},
        .findings = {},
    };
}

TEST(WatchLetter, MinimalLetterWritesTheFourRequiredKeys) {
    // Optional fields that are empty leave no key and no null behind. An empty list of findings is
    // still written, because reading requires that key.
    expectGolden(sampleLetter(),
                 R"({"watcher":{"id":{"rawValue":"claude-code"},"displayName":"Claude Code",)"
                 R"("spriteVariant":{"rawValue":"neutral"},"accentHex":"#d97757"},)"
                 R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},"completedAt":800000000.5,)"
                 R"("findings":[]})");
}

TEST(WatchLetter, FullLetterRoundTripsWithFindingsAndLocations) {
    WatchLetter letter = sampleLetter();
    // Three different statements about place: certain lines, a file without particular lines, and
    // no location. The second keeps its location with `"lines":[]`, so it can't be confused with
    // the third, which has no key.
    letter.findings = {
        {"Tests skipped", "The run ended early.", WatchLetter::Location{"src/a.cpp", {3, 14}}, "reviewer"},
        {"Whole file", "why", WatchLetter::Location{"b", {}}, std::nullopt},
        {"No location", "why", std::nullopt, std::nullopt},
    };
    letter.model = "opus";
    letter.evidenceLimits = std::vector<std::string>{"Output was cut."};
    letter.workingDirectory = "file:///work/app";
    // A whole number of seconds, written as `799999000` without a decimal point, next to a
    // completion time that keeps its `.5`.
    letter.watchedSince = Date{799999000};
    letter.sessionTitle = "Fix the build";
    letter.sourceHarnessName = "Codex";
    expectGolden(
        letter, R"({"watcher":{"id":{"rawValue":"claude-code"},"displayName":"Claude Code",)"
                R"("spriteVariant":{"rawValue":"neutral"},"accentHex":"#d97757"},)"
                R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},"completedAt":800000000.5,)"
                R"("findings":[{"title":"Tests skipped","why":"The run ended early.",)"
                R"("location":{"path":"src\/a.cpp","lines":[3,14]},"teammate":"reviewer"},)"
                R"({"title":"Whole file","why":"why","location":{"path":"b","lines":[]}},)"
                R"({"title":"No location","why":"why"}],"model":"opus","evidenceLimits":["Output was cut."],)"
                R"("workingDirectory":"file:\/\/\/work\/app","watchedSince":799999000,)"
                R"("sessionTitle":"Fix the build","sourceHarnessName":"Codex"})");

    // Fields that only serve display take part in equality as well, so a renamed session makes a
    // different letter.
    WatchLetter otherTitle = letter;
    otherTitle.sessionTitle = "Something else";
    EXPECT_NE(otherTitle, letter);
}

TEST(WatchLetter, ReadingNormalisesLocationsAndTreatsNullAsAbsent) {
    // Ends with a comma, so each use has to add at least one more key or cut the comma off.
    const std::string head =
        R"({"watcher":{"id":{"rawValue":"claude-code"},"displayName":"Claude Code",)"
        R"("spriteVariant":{"rawValue":"neutral"},"accentHex":"#d97757"},)"
        R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},"completedAt":800000000.5,)";
    // An unknown key inside a finding is ignored, and a null location reads as none.
    const auto letter = decoded<WatchLetter>(
        head + R"("findings":[{"title":"t","why":"w","location":null,"extra":1}],"model":null,)"
               R"("workingDirectory":"file:///work/app/","sessionTitle":null})");
    ASSERT_EQ(letter.findings.size(), 1u);
    EXPECT_EQ(letter.findings[0].location, std::nullopt);
    EXPECT_EQ(letter.model, std::nullopt);
    EXPECT_EQ(letter.sessionTitle, std::nullopt);
    // The trailing slash is dropped on reading, so both spellings of a folder compare equal.
    EXPECT_EQ(letter.workingDirectory, "file:///work/app");

    // The first row removes the trailing comma from the head, so that the JSON is valid and only
    // the missing key can fail. A location may be absent, but once it is there it needs its
    // `lines`. Dates are numbers, so a date written as text is refused.
    expectDecodingFailures({
        {reader<WatchLetter>(), head.substr(0, head.size() - 1) + "}", "No value for the key \"findings\"."},
        {reader<WatchLetter>(), head + R"("findings":[{"title":"t"}]})",
         "No value for the key \"why\" at findings[0]."},
        {reader<WatchLetter>(), head + R"("findings":[],"workingDirectory":"not a url"})",
         "workingDirectory: Invalid URL string."},
        {reader<WatchLetter>(), head + R"("findings":[{"title":"t","why":"w","location":{"path":"p"}}]})",
         "No value for the key \"lines\" at findings[0].location."},
        {reader<WatchLetter>(), head + R"("findings":[],"watchedSince":"2024-01-01"})",
         "The value at watchedSince is not a number."},
    });
    // The sentence is compared in full, so its wording can't change unnoticed.
    EXPECT_EQ(WatchLetter::caveat,
              "A model read this session. It can miss things, so fewer findings don't mean all is well.");
}

TEST(WatchLedgerFailure, CasesCarryTheirSentencesAndCompareByCase) {
    // The escaped bytes are one UTF-8 character, spelled out so that the expected text doesn't
    // depend on the encoding of the source file.
    const std::pair<WatchLedgerFailure, std::string> cases[] = {
        {WatchLedgerFailure::disclosureRequired(), "Allow this harness pair before starting Watch."},
        {WatchLedgerFailure::sameHarness(), "Watching with the same harness is off in Watch preferences."},
        {WatchLedgerFailure::watcherDisabled(),
         "This watcher is switched off in Settings \xE2\x80\xBA Watch."},
        {WatchLedgerFailure::alreadyWatching(), "A watcher is already assigned to this session."},
        {WatchLedgerFailure::budget(), "No letter attempts remain for this session or watcher."},
        {WatchLedgerFailure::unusable(), "The local Watch ledger could not be updated."},
    };
    // The set drops equal failures, so its size matches the list of cases only if the table has
    // each case once. A case added to that list without a row here fails the count.
    std::unordered_set<WatchLedgerFailure> distinct;
    for (const auto& [failure, text] : cases) {
        EXPECT_EQ(failure.description(), text);
        // Code that knows only the standard exception interface must get the same sentence.
        EXPECT_STREQ(failure.what(), text.c_str());
        distinct.insert(failure);
    }
    EXPECT_EQ(distinct.size(), allWatchLedgerFailureCases.size());
    EXPECT_EQ(WatchLedgerFailure::budget(), WatchLedgerFailure(WatchLedgerFailure::Case::budget));
    EXPECT_NE(WatchLedgerFailure::budget(), WatchLedgerFailure::unusable());
    // Caught by reference as the general error type, the object keeps its real class, so a handler
    // can still recover the exact case.
    try {
        throw WatchLedgerFailure::watcherDisabled();
    } catch (const Error& error) {
        const auto* failure = dynamic_cast<const WatchLedgerFailure*>(&error);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->failureCase(), WatchLedgerFailure::Case::watcherDisabled);
    }
}

TEST(WatchLetterRequest, ObservationKindsUseTheirTextForms) {
    // These are the words that stand under `kind` in the prompt, so a renamed one changes what the
    // model reads.
    const std::pair<WatchLetterRequest::Observation::Kind, std::string_view> cases[] = {
        {WatchLetterRequest::Observation::Kind::prompt, "prompt"},
        {WatchLetterRequest::Observation::Kind::command, "command"},
        {WatchLetterRequest::Observation::Kind::commandResult, "commandResult"},
        {WatchLetterRequest::Observation::Kind::change, "change"},
        {WatchLetterRequest::Observation::Kind::changeResult, "changeResult"},
    };
    // Both directions are checked for each row, so the two functions can't drift apart.
    for (const auto& [kind, text] : cases) {
        EXPECT_EQ(toString(kind), text);
        EXPECT_EQ(parseObservationKind(text), kind);
    }
    // Parsing is exact about upper and lower case, and reports an unknown word with an empty
    // result, not an exception.
    EXPECT_EQ(parseObservationKind("Command"), std::nullopt);
    EXPECT_EQ(parseObservationKind(""), std::nullopt);
}

}  // namespace
}  // namespace glim
