/*
 * Checks that encoded() gives an away document the same bytes as the general JSON writer set to
 * sorted keys, pretty layout and escaped slashes. Documents from empty to full go down both paths,
 * and encoded() is tried a second time with record texts made beforehand by encodedRecord. The
 * last test spells out the text of one record, which would still catch a mistake that both paths
 * share.
 */
#include "GlimCore/AwayHandoff/AwayHandoffDocument.hpp"

#include <gtest/gtest.h>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

const UUID recordID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const UUID episodeID = *UUID::parse("00000000-0000-4000-8000-000000000001");
const HarnessIdentity codex{{"codex"}, "Codex", {"neutral"}, "#10a37f"};

// The document as the writer lays out its JSON form.
std::string writtenWhole(const AwayHandoffDocument& document) {
    return json::writeJson(json::encode(document), {.keyOrder = json::KeyOrder::sorted,
                                                    .layout = json::Layout::pretty,
                                                    .slashes = json::Slashes::escaped});
}

// Leaves the optionals unset. An unset one has no key in the JSON, while owed is written even when
// it holds nothing, as a zero and an empty list.
AwayHandoff plainRecord(std::string native) {
    return AwayHandoff{
        .id = recordID,
        .episodeID = episodeID,
        .session = {{"codex"}, std::move(native)},
        .harness = codex,
        .repository = "file:///",
        .completedAt = Date{700000000},
        .state = AwayHandoff::State::preparing,
    };
}

// Every optional set, texts with escapes, slashes, non-ASCII and an ill-formed byte, and dates
// in every number form.
AwayHandoff everyField() {
    AwayHandoff record = plainRecord("s/\"1\"");
    // Letters of two, three and four UTF-8 bytes in one text.
    record.harness.displayName = "Cod\u00e9x \u6f22\u5b57 \U0001F600";
    record.repository = "file:///work/caf%C3%A9/app";
    // The space after a hex escape also ends it: without it, "\x07d" would be read as one longer
    // escape.
    record.title = "Quote \" backslash \\ tab \t newline \n bell \x07 delete \x7f \xff end";
    record.resume =
        ResumeInvocation{"codex", {"resume", "s/1", "--flag=a b"}, sys::parseUrl("file:///work/app")};
    // A fraction that is exact in binary, then a negative date, then one so large that its digits
    // call for an exponent.
    record.completedAt = Date{700000100.25};
    record.episodeStartedAt = Date{-5.5};
    record.episodeClosedAt = Date{1e300};
    record.state = AwayHandoff::State::ready;
    record.summary = "Line one\r\nline two \u2028 \u00bd";
    // Empty but set, which is not the same as unset.
    record.unavailableReason = "";
    WatchLetter letter{codex, record.session, Date{0.000001}, {}};
    // The first finding has every part; the second leaves location and teammate unset and has an
    // empty text.
    letter.findings = {{.title = "Tests \"skipped\"",
                        .why = "See /tmp/x",
                        .location = WatchLetter::Location{"src/a.cpp", {3, 14}},
                        .teammate = "helper"},
                       {.title = "Bare", .why = ""}};
    letter.model = "model/1";
    letter.evidenceLimits = std::vector<std::string>{"first", "\u00fcber"};
    letter.workingDirectory = "file:///work";
    letter.watchedSince = Date{699999999.999};
    letter.sessionTitle = "T\u00eete";
    letter.sourceHarnessName = "Codex";
    record.watchLetter = letter;
    record.watchLetterReadAt = Date{700000200};
    record.watchUnavailableReason = "Budget\tspent.";
    record.settlementRevision = episodeID;
    // A set false must be told apart from an unset flag; the records of the next test bring in
    // true and unset as well.
    record.timedOut = false;
    record.owed = OwedWork{{"rm -rf /tmp/build", "git push --force"}, 2};
    return record;
}

TEST(AwayHandoffDocument, TextIsThePrettySortedFormOfItsJson) {
    AwayHandoff unavailable = plainRecord("u");
    unavailable.state = AwayHandoff::State::unavailable;
    unavailable.timedOut = true;
    struct Case {
        std::string name;
        AwayHandoffDocument document;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"an open episode and no records", {AwayHandoffEpisode{episodeID, Date{700000000.5}}, {}}},
        {"records and no episode", {std::nullopt, {plainRecord("a"), unavailable}}},
        {"every field",
         {AwayHandoffEpisode{episodeID, Date{-0.25}},
          {plainRecord("a"), everyField(), unavailable},
          Date{700000100.25}}},
        {"a read mark and no records", {std::nullopt, {}, Date{700000100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.document.encoded(), writtenWhole(c.document));
        // The texts go in the order of document.records, since encoded() is handed them without
        // ids to match them by.
        std::vector<std::string> recordTexts;
        for (const AwayHandoff& record : c.document.records) recordTexts.push_back(encodedRecord(record));
        EXPECT_EQ(c.document.encoded(recordTexts), writtenWhole(c.document));
    }
}

TEST(AwayHandoffDocument, EscapesAndNonAsciiAsStored) {
    AwayHandoff record = plainRecord("s/1");
    record.title = "\"\u00e9\" \\ \t \x01 \xff";
    // A raw string takes no escapes, so its backslashes are the ones in the file. The two
    // non-ASCII characters therefore sit in ordinary literals between the raw pieces.
    EXPECT_EQ(AwayHandoffDocument({std::nullopt, {record}}).encoded(), R"({
  "records" : [
    {
      "completedAt" : 700000000,
      "episodeID" : "00000000-0000-4000-8000-000000000001",
      "harness" : {
        "accentHex" : "#10a37f",
        "displayName" : "Codex",
        "id" : {
          "rawValue" : "codex"
        },
        "spriteVariant" : {
          "rawValue" : "neutral"
        }
      },
      "id" : "6F9619FF-8B86-D011-B42D-00C04FC964FF",
      "owed" : {
        "declinedQuestions" : 0,
        "deniedOperations" : []
      },
      "repository" : "file:\/\/\/",
      "session" : {
        "harness" : {
          "rawValue" : "codex"
        },
        "native" : "s\/1"
      },
      "state" : "preparing",
      "title" : "\")"
                                                                       "\u00e9"
                                                                       R"(\" \\ \t \u0001 )"
                                                                       "\xEF\xBF\xBD"
                                                                       R"("
    }
  ]
})");
}

}  // namespace
}  // namespace glim
