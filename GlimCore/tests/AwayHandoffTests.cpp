/*
 * Pins down the JSON form of AwayHandoff and OwedWork, the errors reported for bad input, the
 * flags derived from a record and the clean-up of its text. Most record tests start from one
 * minimal record and its matching JSON text: they fill in or clear fields on the first, or edit
 * the second by searching for a substring. The record and the text must therefore change together,
 * or failures will appear in tests that look unrelated. Malformed inputs are gathered into a table
 * of reader, text and exact message, which a shared helper then checks.
 */
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/tests/DecodingFailureTable.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

using testing::decoded;
using testing::expectDecodingFailures;
using testing::expectGolden;
using testing::reader;

// The hex letters in this ID matter: the lower-case reading test needs an ID whose text changes
// with case, which the all-digit episode ID could not provide. The parse result is dereferenced
// unchecked, so the literal has to stay a well-formed UUID.
const UUID recordID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const UUID episode = *UUID::parse("00000000-0000-4000-8000-000000000001");

// Leaves every optional field unset. The owed work is not set here either, yet it still appears in
// the JSON with an empty list and a zero count, because it is a required key.
AwayHandoff minimalRecord() {
    return AwayHandoff{
        .id = recordID,
        .episodeID = episode,
        .session = {{"codex"}, "s1"},
        .harness = {{"codex"}, "Codex", {"neutral"}, "#10a37f"},
        .repository = "file:///",
        .completedAt = Date{700000000},
        .state = AwayHandoff::State::preparing,
    };
}

// Inside a raw string the backslashes are literal, so the expected output really contains \/ for
// each slash in the repository URL. Other tests search this text for "preparing", the record ID
// and the declinedQuestions pair, so those substrings must stay present.
const std::string minimalText =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","episodeID":"00000000-0000-4000-8000-000000000001",)"
    R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},)"
    R"("harness":{"id":{"rawValue":"codex"},"displayName":"Codex","spriteVariant":{"rawValue":"neutral"},)"
    R"("accentHex":"#10a37f"},"repository":"file:\/\/\/","completedAt":700000000,"state":"preparing",)"
    R"("owed":{"deniedOperations":[],"declinedQuestions":0}})";

TEST(AwayHandoff, MinimalRecordWritesOnlyItsRequiredKeys) {
    expectGolden(minimalRecord(), minimalText);
    // The file is written with sorted keys; reading accepts any order.
    const std::string sorted =
        json::writeJson(json::encode(minimalRecord()), {.keyOrder = json::KeyOrder::sorted});
    // The first 28 characters suffice to show the sorting: completedAt now leads and a key
    // starting with "ep" follows, whereas the unsorted form begins with id.
    EXPECT_EQ(sorted.substr(0, 28), R"({"completedAt":700000000,"ep)");
    EXPECT_EQ(decoded<AwayHandoff>(sorted), minimalRecord());
}

TEST(AwayHandoff, FullRecordRoundTrips) {
    AwayHandoff record = minimalRecord();
    record.repository = "file:///work/app";
    record.title = "Fix the build";
    // The last member is nullopt and leaves no key in the expected JSON, unlike the empty findings
    // list of the watch letter below, which is written as [].
    record.resume = ResumeInvocation{"codex", {"resume", "s1"}, std::nullopt};
    record.episodeStartedAt = Date{699999000};
    // A quarter second is exact in binary floating point, so the golden text can hold 700000100.25
    // without rounding digits.
    record.episodeClosedAt = Date{700000100.25};
    record.state = AwayHandoff::State::unavailable;
    record.summary = "Last reply";
    record.unavailableReason = "No report arrived in time.";
    record.watchLetter = WatchLetter{record.harness, record.session, Date{700000000}, {}};
    record.watchLetterReadAt = Date{700000200};
    record.watchUnavailableReason = "Budget spent.";
    record.settlementRevision = recordID;
    record.timedOut = true;
    record.owed = OwedWork{{"rm -rf build"}, 2};
    expectGolden(
        record,
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","episodeID":"00000000-0000-4000-8000-000000000001",)"
        R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},)"
        R"("harness":{"id":{"rawValue":"codex"},"displayName":"Codex","spriteVariant":{"rawValue":"neutral"},)"
        R"("accentHex":"#10a37f"},"repository":"file:\/\/\/work\/app","title":"Fix the build",)"
        R"("resume":{"executable":"codex","arguments":["resume","s1"]},"completedAt":700000000,)"
        R"("episodeStartedAt":699999000,"episodeClosedAt":700000100.25,"state":"unavailable",)"
        R"("summary":"Last reply","unavailableReason":"No report arrived in time.",)"
        R"("watchLetter":{"watcher":{"id":{"rawValue":"codex"},"displayName":"Codex",)"
        R"("spriteVariant":{"rawValue":"neutral"},"accentHex":"#10a37f"},)"
        R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},"completedAt":700000000,"findings":[]},)"
        R"("watchLetterReadAt":700000200,"watchUnavailableReason":"Budget spent.",)"
        R"("settlementRevision":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timedOut":true,)"
        R"("owed":{"deniedOperations":["rm -rf build"],"declinedQuestions":2}})");
}

TEST(AwayHandoff, ReadingFailsOnMissingRequiredKeysAndUnknownStates) {
    // Parses the minimal text afresh on each call, so every result lacks exactly one key and the
    // expected message can name it.
    auto without = [](const std::string& key) {
        nlohmann::json document = json::parseJson(minimalText);
        document.erase(key);
        return json::writeJson(document);
    };
    std::vector<testing::DecodingFailure> failures;
    for (const std::string key :
         {"id", "episodeID", "session", "harness", "repository", "completedAt", "state", "owed"})
        failures.push_back({reader<AwayHandoff>(), without(key), "No value for the key \"" + key + "\"."});
    std::string badState = minimalText;
    // The count 9 is the length of "preparing". The replacement is capitalised, so this also shows
    // that state names are matched with regard to case.
    badState.replace(badState.find("preparing"), 9, "Ready");
    failures.push_back({reader<AwayHandoff>(), badState,
                        "state: Cannot initialize AwayHandoff.State from invalid String value Ready"});
    std::string lowerCaseID = minimalText;
    lowerCaseID.replace(lowerCaseID.find("6F9619FF-8B86-D011-B42D-00C04FC964FF"), 36,
                        "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    // Lower-case hex is valid input and yields an equal record, so this case is checked directly
    // instead of joining the failure table.
    EXPECT_EQ(decoded<AwayHandoff>(lowerCaseID), minimalRecord());
    std::string badOwed = minimalText;
    // Swaps the 21 characters of the pair for one holding the string "0": a numeric string is not
    // converted, and the message gives the dotted path to the nested value.
    badOwed.replace(badOwed.find(R"("declinedQuestions":0)"), 21, R"("declinedQuestions":"0")");
    failures.push_back(
        {reader<AwayHandoff>(), badOwed, "The value at owed.declinedQuestions is not a 64-bit integer."});
    expectDecodingFailures(failures);
}

TEST(AwayHandoff, DerivedFlags) {
    AwayHandoff record = minimalRecord();
    // Being ready for the owner takes both a closed episode and a state other than preparing. An
    // unavailable outcome counts as well, and clearing the close date turns the flag off again
    // whatever the state.
    record.episodeClosedAt = Date{1};
    EXPECT_FALSE(record.isReadyForOwner());
    record.state = AwayHandoff::State::ready;
    EXPECT_TRUE(record.isReadyForOwner());
    record.state = AwayHandoff::State::unavailable;
    EXPECT_TRUE(record.isReadyForOwner());
    record.episodeClosedAt.reset();
    EXPECT_FALSE(record.isReadyForOwner());

    // Unread means that a letter exists and no read date is set. A read date without a letter, or
    // with one, gives false; a default-constructed letter is enough to count as present.
    EXPECT_FALSE(record.hasUnreadWatchLetter());
    record.watchLetterReadAt = Date{5};
    EXPECT_FALSE(record.hasUnreadWatchLetter());
    record.watchLetter = WatchLetter{};
    EXPECT_FALSE(record.hasUnreadWatchLetter());
    record.watchLetterReadAt.reset();
    EXPECT_TRUE(record.hasUnreadWatchLetter());
}

TEST(AwayHandoff, MakeNormalisesTheSummaryAndStartsAFreshRevision) {
    AwayHandoff::Fields fields{.id = recordID,
                               .episodeID = episode,
                               .session = {{"pi"}, "x"},
                               .repository = "file:///",
                               .state = AwayHandoff::State::ready,
                               .summary = "a\r\n\r\n\r\n\r\nb\x1b  ",
                               .owed = {{"push"}, 1}};
    const AwayHandoff first = AwayHandoff::make(fields);
    const AwayHandoff second = AwayHandoff::make(fields);
    EXPECT_EQ(first.summary, "a\n\nb");
    EXPECT_EQ(first.owed, (OwedWork{{"push"}, 1}));
    EXPECT_EQ(first.watchLetter, std::nullopt);
    EXPECT_EQ(first.timedOut, std::nullopt);
    // ASSERT ends the test here if either revision is absent, since the next line dereferences
    // both.
    ASSERT_TRUE(first.settlementRevision && second.settlementRevision);
    EXPECT_NE(*first.settlementRevision, *second.settlementRevision);
    // Equality covers the revision, so two records made from identical fields still differ.
    EXPECT_NE(first, second);

    fields.summary.reset();
    EXPECT_EQ(AwayHandoff::make(fields).summary, std::nullopt);
}

TEST(AwayHandoff, HandoffTextNormalisation) {
    const std::string emoji = "\xF0\x9F\x91\x8D";
    std::string longEmoji;
    // Each emoji takes four bytes in UTF-8, so 2001 of them show that the limit counts characters,
    // not bytes: the cut falls after 2000 emoji, or 8000 bytes, and never inside one.
    for (int i = 0; i < 2001; ++i) longEmoji += emoji;
    std::string cut;
    for (int i = 0; i < 2000; ++i) cut += emoji;
    // Control characters, a zero-width space and outer whitespace can reduce a text to nothing,
    // but an inner tab survives. Exactly 2000 characters pass unchanged; at 2001 the text is cut
    // to 2000 and an ellipsis is added on top, so the result can be 2001 characters long.
    const std::pair<std::string, std::string> cases[] = {
        {" \n\t\x07\xE2\x80\x8B \r\n", ""},
        {"a\r\n\r\n\r\n\r\nb", "a\n\nb"},
        {"a\n\n\n\n\n\nb", "a\n\nb"},
        {"keep\ttabs", "keep\ttabs"},
        {std::string(2000, 'x'), std::string(2000, 'x')},
        {std::string(2001, 'x'), std::string(2000, 'x') + "\xE2\x80\xA6"},
        {longEmoji, cut + "\xE2\x80\xA6"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normaliseHandoffText(text), expected) << text;
}

TEST(OwedWork, IsEmptyAndJsonForm) {
    EXPECT_TRUE(OwedWork{}.isEmpty());
    // Either part alone makes the work non-empty: a count without any operations, or an operation
    // with a zero count.
    EXPECT_FALSE((OwedWork{{}, 1}.isEmpty()));
    EXPECT_FALSE((OwedWork{{"x"}, 0}.isEmpty()));
    expectGolden(OwedWork{{"a", "b"}, 3}, R"({"deniedOperations":["a","b"],"declinedQuestions":3})");
    // An empty list or a zero must still be spelled out in the input; a missing key is an error
    // and does not fall back to a default.
    expectDecodingFailures({
        {reader<OwedWork>(), R"({"deniedOperations":[]})", "No value for the key \"declinedQuestions\"."},
        {reader<OwedWork>(), R"({"declinedQuestions":0})", "No value for the key \"deniedOperations\"."},
    });
}

}  // namespace
}  // namespace glim
