/*
 * Pins how blocked requests and their endings are kept as history: the digest of a request's
 * identity, the shaping of texts and repository on creation, and the JSON in both directions.
 * RequestRecord::make prepares harness data before storing, a CompletedRequest wraps such a record
 * with its ending, and the enumerations give that ending its stored names and shown labels.
 * Reading is strict about required keys and known values but keeps stored texts as they are.
 * Changes to the expected digests or JSON mean data already stored no longer matches.
 */
#include "GlimCore/History/CompletedRequest.hpp"
#include "GlimCore/History/OutcomePeriod.hpp"
#include "GlimCore/History/RequestOutcome.hpp"
#include "GlimCore/History/RequestRecord.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "GlimCore/tests/GoldenJson.hpp"
#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim {
namespace {

using testing::decodingFailure;
using testing::expectGolden;
using testing::missingKey;
using testing::url;

// Differs from questionID just in the kind of request, so the same three texts can be tested as
// two identities.
RequestRecord::ID approvalID(std::string harness, std::string native, std::string request) {
    return {{{std::move(harness)}, std::move(native)}, {ApprovalID{std::move(request)}}};
}

RequestRecord::ID questionID(std::string harness, std::string native, std::string request) {
    return {{{std::move(harness)}, std::move(native)}, {InputRequestID{std::move(request)}}};
}

// Each part is written as its byte length, a colon and its bytes, so pi, s1, approval and a1
// become 2:pi, 2:s1, 8:approval and 2:a1.
TEST(RequestRecordID, DigestIsTheStoredFormatOfTheWorkedExample) {
    // pi, s1, approval a1 → "2:pi2:s18:approval2:a1"
    const std::string expected = "7f1d40c1cb8d6edd37675533b8854928e0802ae6df210f0e524280ec49c8a30c";
    // Ties the hexadecimal constant to its input first, so that a failure on the next line points
    // to how digest builds that input.
    EXPECT_EQ(sys::hexEncode(sys::sha256("2:pi2:s18:approval2:a1")), expected);
    EXPECT_EQ(approvalID("pi", "s1", "a1").digest(), expected);
    // "2:pi2:s15:input2:a1"
    EXPECT_EQ(questionID("pi", "s1", "a1").digest(),
              "877ca4099ffa514ce4f6fce3e4439a98c61cc64630200ba4ac62d8522f6cf540");
    // Lengths count UTF-8 bytes, not characters: "2:é1:s8:approval1:a".
    EXPECT_EQ(approvalID("é", "s", "a").digest(),
              "fa36c1ebc9e4c37a8e01af5fb6d46e533415b624b7ed865b7fdad57bb5abb1db");
}

TEST(RequestRecordID, DifferentIdentitiesNeverShareADigest) {
    // Several of these run together to the same letters when lengths are left out: pi + s1, pis +
    // 1 and p + is1 all read pis1. The length prefixes give 2:pi2:s1, 3:pis1:1 and 1:p3:is1. The
    // two empty identities differ just by approval against input.
    const std::vector<RequestRecord::ID> ids = {
        approvalID("pi", "s1", "a1"),  questionID("pi", "s1", "a1"), approvalID("pi", "s", "1a1"),
        approvalID("pis", "1", "a1"),  approvalID("p", "is1", "a1"), approvalID("pi", "s1a", "1"),
        approvalID("pi", "s1:", "a1"), approvalID("", "", ""),       questionID("", "", ""),
    };
    std::unordered_set<std::string> digests;
    for (const auto& id : ids) {
        const std::string digest = id.digest();
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
        digests.insert(digest);
    }
    // The set drops equal digests, so a smaller size would reveal a collision.
    EXPECT_EQ(digests.size(), ids.size());
    EXPECT_EQ(approvalID("pi", "s1", "a1").digest(), approvalID("pi", "s1", "a1").digest());
}

TEST(RequestRecordID, KeysHashedAndSortedContainers) {
    // The repeated approval must be found equal and hash alike to be dropped, leaving 2 of 3.
    std::unordered_set<RequestRecord::ID> set{approvalID("pi", "s1", "a1"), questionID("pi", "s1", "a1"),
                                              approvalID("pi", "s1", "a1")};
    EXPECT_EQ(set.size(), 2u);
    // With the same session and text, approvals sort before questions.
    EXPECT_LT(approvalID("pi", "s1", "a1"), questionID("pi", "s1", "a1"));
}

TEST(RequestRecord, MakeEscapesAndCutsHarnessTexts) {
    // The limits are 100 characters for the harness name and 160 for the headline.
    const std::string hundred(100, 'n');
    const std::string hundredSixty(160, 'h');
    // Two code points that form one visible character.
    const std::string flag = "\U0001F1E9\U0001F1EA";
    struct Case {
        std::string name, headline, expectedName, expectedHeadline;
    };
    const std::vector<Case> cases = {
        {"Claude Code", "rm -rf build", "Claude Code", "rm -rf build"},
        {hundred + "x", hundredSixty + "y", hundred, hundredSixty},
        {hundred, hundredSixty, hundred, hundredSixty},
        {"a\nb", "line\tone\r\n", "a\\u{a}b", "line\\u{9}one\\u{d}\\u{a}"},
        {"\x1b[31mred", "bidi\u202Etext", "\\u{1b}[31mred", "bidi\\u{202e}text"},
        // Cut after escaping, so the escape of a trailing control character may be cut too.
        {std::string(98, 'n') + "\n", hundredSixty, std::string(98, 'n') + "\\u", hundredSixty},
        // Characters are grapheme clusters: a flag and a letter with its accent count once each.
        {std::string(99, 'n') + flag + "z", std::string(159, 'h') + "e\u0301z", std::string(99, 'n') + flag,
         std::string(159, 'h') + "e\u0301"},
    };
    for (const Case& c : cases) {
        const RequestRecord record = RequestRecord::make(approvalID("pi", "s1", "a1"), c.name, std::nullopt,
                                                         c.headline, OperationRisk::low, Date{10}, Date{12});
        EXPECT_EQ(record.harnessName, c.expectedName) << c.name;
        EXPECT_EQ(record.headline, c.expectedHeadline) << c.headline;
        EXPECT_EQ(record.id, approvalID("pi", "s1", "a1"));
        EXPECT_EQ(record.risk, OperationRisk::low);
        EXPECT_EQ(record.blockedAt, Date{10});
        EXPECT_EQ(record.firstObservedAt, Date{12});
        EXPECT_EQ(record.repository, std::nullopt);
    }
}

TEST(RequestRecord, MakeStoresTheRepositoryInItsCanonicalSpelling) {
    const auto repositoryOf = [](std::string_view text) {
        return RequestRecord::make(approvalID("pi", "s1", "a1"), "pi", url(text), "ls", std::nullopt, Date{},
                                   Date{})
            .repository;
    };
    // The trailing slash goes, except where it is the whole path, and localhost is the same as no
    // host. The escape %20 stays. The https address is left alone, since there a trailing slash
    // can name a different resource.
    EXPECT_EQ(repositoryOf("file:///work/repo/"), "file:///work/repo");
    EXPECT_EQ(repositoryOf("file://localhost/work/a%20b"), "file:///work/a%20b");
    EXPECT_EQ(repositoryOf("file:///"), "file:///");
    EXPECT_EQ(repositoryOf("https://example.com/Repo/"), "https://example.com/Repo/");
}

// A harness that reports no directory leaves an empty URL, whose text (":") no reader accepts.
TEST(RequestRecord, MakeLeavesOutARepositoryThatCouldNotBeReadBack) {
    const RequestRecord record = RequestRecord::make(approvalID("pi", "s1", "a1"), "pi", sys::Url{}, "ls",
                                                     std::nullopt, Date{}, Date{});
    EXPECT_EQ(record.repository, std::nullopt);
    // Goes through text and back, so the left-out key has to read as an absent repository and not
    // as an error.
    EXPECT_EQ(json::decode<RequestRecord>(json::parseJson(toJson(record).dump())), record);
}

TEST(RequestRecord, GoldenJsonInStoredKeyOrder) {
    // The expected text fixes key order, escaped slashes and number form: 36000 has no decimal
    // point, while 36000.5 keeps its fraction. Identifiers are nested objects, with approval or
    // input as the key that tells the kind.
    expectGolden(RequestRecord{.id = approvalID("pi", "s1", "a1"),
                               .harnessName = "pi",
                               .repository = "file:///work/repo",
                               .headline = "rm -rf build",
                               .risk = OperationRisk::destructive,
                               .blockedAt = Date{36000},
                               .firstObservedAt = Date{36000.5}},
                 R"({"id":{"session":{"harness":{"rawValue":"pi"},"native":"s1"},)"
                 R"("request":{"approval":{"_0":{"rawValue":"a1"}}}},)"
                 R"("harnessName":"pi","repository":"file:\/\/\/work\/repo","headline":"rm -rf build",)"
                 R"("risk":"destructive","blockedAt":36000,"firstObservedAt":36000.5})");
    // Absent repository and risk leave no key behind, not a null. Dates before zero are kept with
    // their sign.
    expectGolden(RequestRecord{.id = questionID("codex", "t", "q-1"),
                               .harnessName = "Codex",
                               .headline = "Question",
                               .blockedAt = Date{-1.25},
                               .firstObservedAt = Date{0}},
                 R"({"id":{"session":{"harness":{"rawValue":"codex"},"native":"t"},)"
                 R"("request":{"input":{"_0":{"rawValue":"q-1"}}}},)"
                 R"("harnessName":"Codex","headline":"Question","blockedAt":-1.25,"firstObservedAt":0})");
}

TEST(RequestRecord, ReadingNormalisesTheRepository) {
    // The repository is held as text, so different spellings of one place have to end up the same.
    // A plain absolute path gains the file scheme, a space becomes %20, and the needless escape
    // %72 becomes r.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file:///work/repo", "file:///work/repo"},
        {"file:///work/repo/", "file:///work/repo"},
        {"file://localhost/work/repo", "file:///work/repo"},
        {"file:///work/my repo", "file:///work/my%20repo"},
        {"file:///work/my%20repo/", "file:///work/my%20repo"},
        {"file:///work/%72epo", "file:///work/repo"},
        {"/work/repo/", "file:///work/repo"},
        {"https://example.com/Repo/", "https://example.com/Repo/"},
    };
    for (const auto& [stored, expected] : cases) {
        // The stored value is pasted in as it stands, so it must not contain characters that JSON
        // escapes.
        const std::string text =
            R"({"id":{"session":{"harness":{"rawValue":"pi"},"native":"s"},"request":{"approval":{"_0":{"rawValue":"a"}}}},)"
            R"("harnessName":"pi","repository":")" +
            stored + R"(","headline":"h","blockedAt":1,"firstObservedAt":2})";
        EXPECT_EQ(json::decode<RequestRecord>(json::parseJson(text)).repository, expected) << stored;
    }
}

TEST(RequestRecord, ReadingKeepsTextsAsStored) {
    // Longer than the 160 characters that RequestRecord::make allows. Reading neither cuts nor
    // escapes, so the newline in the harness name survives too, and the unknown key named later is
    // ignored.
    const std::string longHeadline(300, 'h');
    const std::string text =
        R"({"id":{"session":{"harness":{"rawValue":"pi"},"native":"s"},"request":{"input":{"_0":{"rawValue":"a"}}}},)"
        R"("harnessName":"pi\n","headline":")" +
        longHeadline + R"(","blockedAt":1,"firstObservedAt":2,"later":true})";
    const RequestRecord record = json::decode<RequestRecord>(json::parseJson(text));
    EXPECT_EQ(record.headline, longHeadline);
    EXPECT_EQ(record.harnessName, "pi\n");
}

const std::string goodID =
    R"({"session":{"harness":{"rawValue":"pi"},"native":"s"},"request":{"approval":{"_0":{"rawValue":"a"}}}})";

// The overrides must begin with a comma and come last, after the keys that a record needs.
std::string recordJson(const std::string& overrides) {
    return R"({"id":)" + goodID + R"(,"harnessName":"pi","headline":"h","blockedAt":1,"firstObservedAt":2)" +
           overrides + "}";
}

TEST(RequestRecord, BadInputFailsWithTheReadersMessage) {
    // Repository and risk are not in this list because a record may lack them.
    for (const std::string key : {"id", "harnessName", "headline", "blockedAt", "firstObservedAt"}) {
        nlohmann::json object = json::parseJson(recordJson(""));
        object.erase(key);
        EXPECT_EQ(missingKey<RequestRecord>(object.dump()), key);
    }
    for (const std::string key : {"session", "request"}) {
        nlohmann::json object = json::parseJson(goodID);
        object.erase(key);
        EXPECT_EQ(missingKey<RequestRecord::ID>(object.dump()), key);
    }
    // A message starts with the path to the value that failed, as in id.request. A relative path
    // such as work/repo is refused, although /work/repo/ is accepted when read. A request that
    // names both approval and input is refused because the kind would be ambiguous.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {recordJson(R"(,"risk":"severe")"),
         "risk: Cannot initialize OperationRisk from invalid String value severe"},
        {recordJson(R"(,"repository":"not a url")"), "repository: Invalid URL string."},
        {recordJson(R"(,"repository":"work/repo")"), "repository: Invalid URL string."},
        {R"({"id":{"session":{"harness":{"rawValue":"pi"},"native":"s"},"request":{"approval":{"_0":{"rawValue":"a"}},)"
         R"("input":{"_0":{"rawValue":"a"}}}},"harnessName":"pi","headline":"h","blockedAt":1,"firstObservedAt":2})",
         "id.request: Invalid number of keys found, expected one."},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(decodingFailure<RequestRecord>(text), message) << text;
    // Only the fact of a failure is fixed for these wrong types, not the wording.
    EXPECT_NE(decodingFailure<RequestRecord>(recordJson(R"(,"blockedAt":"yesterday")")), "");
    EXPECT_NE(decodingFailure<RequestRecord>("[]"), "");
}

TEST(CompletedRequest, GoldenJsonInStoredKeyOrder) {
    const RequestRecord record{.id = approvalID("pi", "s1", "a1"),
                               .harnessName = "pi",
                               .headline = "ls",
                               .blockedAt = Date{100},
                               .firstObservedAt = Date{100}};
    const std::string recordText =
        R"({"id":{"session":{"harness":{"rawValue":"pi"},"native":"s1"},"request":{"approval":{"_0":{"rawValue":"a1"}}}},)"
        R"("harnessName":"pi","headline":"ls","blockedAt":100,"firstObservedAt":100})";
    // The rule's UUID is parsed from lowercase text but written in uppercase.
    expectGolden(CompletedRequest{.request = record,
                                  .completedAt = Date{160.25},
                                  .outcome = RequestOutcome::denied,
                                  .route = ResolutionRoute::status,
                                  .ownerStatus = OwnerStatus::away,
                                  .reasonGiven = true,
                                  .ruleID = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")},
                 R"({"request":)" + recordText +
                     R"(,"completedAt":160.25,"outcome":"denied","route":"status","ownerStatus":"away",)"
                     R"("reasonGiven":true,"ruleID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    // Without owner status and rule neither key is written.
    expectGolden(
        CompletedRequest{.request = record,
                         .completedAt = Date{130},
                         .outcome = RequestOutcome::relinquished,
                         .route = ResolutionRoute::relinquished,
                         .reasonGiven = false},
        R"({"request":)" + recordText +
            R"(,"completedAt":130,"outcome":"relinquished","route":"relinquished","reasonGiven":false})");
}

// An override such as outcome repeats a key already present, and the cases below count on the
// later value being the one read. The request is the plain record from recordJson.
std::string completedJson(const std::string& overrides) {
    return R"({"request":)" + recordJson("") +
           R"(,"completedAt":5,"outcome":"approved","route":"owner",)"
           R"("reasonGiven":false)" +
           overrides + "}";
}

TEST(CompletedRequest, BadInputFailsWithTheReadersMessage) {
    // The reasonGiven key is required even when false, while ownerStatus and ruleID may be absent.
    for (const std::string key : {"request", "completedAt", "outcome", "route", "reasonGiven"}) {
        nlohmann::json object = json::parseJson(completedJson(""));
        object.erase(key);
        EXPECT_EQ(missingKey<CompletedRequest>(object.dump()), key);
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {completedJson(R"(,"outcome":"approve")"),
         "outcome: Cannot initialize RequestOutcome from invalid String value approve"},
        {completedJson(R"(,"route":"user")"),
         "route: Cannot initialize ResolutionRoute from invalid String value user"},
        {completedJson(R"(,"ownerStatus":"Away")"),
         "ownerStatus: Cannot initialize OwnerStatus from invalid String value Away"},
        {completedJson(R"(,"ruleID":"rule-1")"),
         "ruleID: Attempted to decode UUID from invalid UUID string."},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(decodingFailure<CompletedRequest>(text), message) << text;
    // The inner record has just its id, so the key reported comes from within the request, not
    // from the outer object.
    EXPECT_EQ(missingKey<CompletedRequest>(
                  R"({"request":{"id":)" + goodID +
                  R"(},"completedAt":5,"outcome":"approved","route":"owner","reasonGiven":false})"),
              "harnessName");
}

TEST(CompletedRequest, WaitNeverGoesBelowZero) {
    const auto completed = [](double blockedAt, double completedAt, RequestOutcome outcome) {
        // In the request just blockedAt is set; the rest keeps its defaults.
        return CompletedRequest{.request = {.blockedAt = Date{blockedAt}},
                                .completedAt = Date{completedAt},
                                .outcome = outcome,
                                .route = ResolutionRoute::owner};
    };
    EXPECT_EQ(completed(100, 142.5, RequestOutcome::approved).wait(), 42.5);
    EXPECT_EQ(completed(100, 100, RequestOutcome::approved).wait(), 0);
    // Completion at 90 before blocking at 100 would give -10; a clock can be set back, so the wait
    // is held at 0.
    EXPECT_EQ(completed(100, 90, RequestOutcome::approved).wait(), 0);
    // A timeout still counts as completed, but a relinquished request does not, because no
    // resolution was observed for it.
    EXPECT_TRUE(completed(0, 1, RequestOutcome::timedOut).isCompleted());
    EXPECT_FALSE(completed(0, 1, RequestOutcome::relinquished).isCompleted());
}

// One expected line of an enumeration: the case, the text stored for it and the text shown to
// people.
template <class E>
struct EnumRow {
    E value;
    std::string_view rawValue;
    std::string_view label;
};

// Checks an enumeration against its expected rows, position by position. The parser comes as a
// pointer because its name differs for each type, while toString and label are overloaded. A case
// added to the array fails here until its row is added.
template <class E, std::size_t N>
void expectEnumTable(const std::array<E, N>& all, const std::vector<EnumRow<E>>& rows,
                     std::optional<E> (*parse)(std::string_view)) {
    // Has to stop the function, not just record a failure: the loop indexes rows up to N and would
    // read past the end of a shorter list.
    ASSERT_EQ(rows.size(), N);
    for (std::size_t index = 0; index < N; ++index) {
        const EnumRow<E>& row = rows[index];
        EXPECT_EQ(all[index], row.value) << row.rawValue;
        EXPECT_EQ(toString(row.value), row.rawValue);
        EXPECT_EQ(label(row.value), row.label);
        EXPECT_EQ(parse(row.rawValue), row.value);
    }
    EXPECT_EQ(parse(""), std::nullopt);
    // Unknown text gives no value, with no fallback to some default case.
    EXPECT_EQ(parse(std::string(rows.front().label) + "!"), std::nullopt);
}

TEST(HistoryEnumerations, CasesInOrderWithRawValuesAndLabels) {
    // The raw value is what gets stored, so renaming it would make existing records unreadable,
    // while a label can change without that effect. The two can differ widely: relinquished is
    // shown as No resolution observed.
    expectEnumTable<RequestOutcome>(
        allRequestOutcomes,
        {{RequestOutcome::approved, "approved", "Approved"},
         {RequestOutcome::denied, "denied", "Denied"},
         {RequestOutcome::answered, "answered", "Answered"},
         {RequestOutcome::declined, "declined", "Declined"},
         {RequestOutcome::resolvedElsewhere, "resolvedElsewhere", "Resolved elsewhere"},
         {RequestOutcome::passedThrough, "passedThrough", "Passed through"},
         {RequestOutcome::timedOut, "timedOut", "Timed out"},
         {RequestOutcome::sessionEnded, "sessionEnded", "Session ended"},
         {RequestOutcome::relinquished, "relinquished", "No resolution observed"}},
        &parseRequestOutcome);
    expectEnumTable<ResolutionRoute>(
        allResolutionRoutes,
        {{ResolutionRoute::owner, "owner", "by you"},
         {ResolutionRoute::notification, "notification", "from notification"},
         {ResolutionRoute::rule, "rule", "by rule"},
         {ResolutionRoute::status, "status", "by owner status"},
         {ResolutionRoute::harness, "harness", "in the harness"},
         {ResolutionRoute::passThrough, "passThrough", "passed to the harness"},
         {ResolutionRoute::timeout, "timeout", "the wait expired"},
         {ResolutionRoute::sessionEnd, "sessionEnd", "the session ended"},
         {ResolutionRoute::relinquished, "relinquished", "the channel stopped waiting"}},
        &parseResolutionRoute);
    expectEnumTable<OutcomePeriod>(allOutcomePeriods,
                                   {{OutcomePeriod::today, "today", "today"},
                                    {OutcomePeriod::week, "week", "7 days"},
                                    {OutcomePeriod::month, "month", "30 days"}},
                                   &parseOutcomePeriod);
}

TEST(HistoryEnumerations, StoredAsTheirRawValues) {
    for (RequestOutcome outcome : allRequestOutcomes) {
        expectGolden(outcome, "\"" + std::string(toString(outcome)) + "\"");
    }
    for (ResolutionRoute route : allResolutionRoutes) {
        expectGolden(route, "\"" + std::string(toString(route)) + "\"");
    }
    // The label Approved is not accepted where the raw value approved is expected.
    EXPECT_EQ(decodingFailure<RequestOutcome>(R"("Approved")"),
              "Cannot initialize RequestOutcome from invalid String value Approved");
    EXPECT_NE(decodingFailure<ResolutionRoute>("1"), "");
}

}  // namespace
}  // namespace glim
