/*
 * Pins down the stored JSON of the outcome history and the rules for merging two copies of it, one
 * from disk and one from the running process. The first test fixes the encoding and what decoding
 * tolerates. The later ones build documents with OutcomeDocument::make, pass them to
 * OutcomeDocument::merged with a chosen current time, and look at which records survive and in
 * what order. Times are offsets from one fixed date, so no result depends on the real clock.
 */
#include "GlimCore/History/OutcomeDocument.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GlimCore/tests/GoldenJson.hpp"
#include "GlimCore/tests/HistoryFixtures.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

using testing::completedRecord;
using testing::decodingFailure;
using testing::historyID;
using testing::historyRecord;

const Date t0{700'000'000};
// In seconds, the unit that Date::advanced takes.
constexpr double day = 86'400;

TEST(OutcomeDocument, StoredFormIsTheDefaultEncoding) {
    // The fixture sets the blocked time five seconds before the completion, which is why 3.5 shows
    // up as -1.5 in the expected text.
    CompletedRequest record = completedRecord(historyID("a/1"), Date{3.5});
    record.request.repository = "file:///work/app";
    record.request.risk = OperationRisk::destructive;
    record.ownerStatus = OwnerStatus::away;
    record.reasonGiven = true;
    // Parsed from lower case and written in upper case, so the expected text differs from this
    // literal.
    record.ruleID = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The waiting record sets neither repository nor risk, and the expected text has no such keys
    // for it: unset values are left out, not written as null.
    const OutcomeDocument document = OutcomeDocument::make(
        {record}, {historyRecord(historyID("b"), Date{-1})}, Date{2}, std::vector<std::string>{"ab"});
    testing::expectGolden(
        document,
        R"({"version":1,"clearedAt":2,"clearedRequestHashes":["ab"],"records":[{"request":{"id":{"session":{"harness":{"rawValue":"pi"},"native":"s1"},"request":{"approval":{"_0":{"rawValue":"a\/1"}}}},"harnessName":"pi","repository":"file:\/\/\/work\/app","headline":"Approval request","risk":"destructive","blockedAt":-1.5,"firstObservedAt":-1.5},"completedAt":3.5,"outcome":"approved","route":"owner","ownerStatus":"away","reasonGiven":true,"ruleID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}],"pending":[{"id":{"session":{"harness":{"rawValue":"pi"},"native":"s1"},"request":{"approval":{"_0":{"rawValue":"b"}}}},"harnessName":"pi","headline":"Approval request","blockedAt":-1,"firstObservedAt":-1}]})");

    // The digests are always written; a file without them reads as having none.
    const OutcomeDocument empty;
    // An unset clearedAt is left out, while the empty lists are written.
    EXPECT_EQ(json::writeJson(toJson(empty)),
              R"({"version":1,"clearedRequestHashes":[],"records":[],"pending":[]})");
    // The unknown key x is ignored, and key order does not matter.
    EXPECT_EQ(
        json::decode<OutcomeDocument>(json::parseJson(R"({"pending":[],"records":[],"version":1,"x":0})")),
        empty);
    // Unlike the digests, records has no default, so a file without it is refused and the error
    // names the key.
    EXPECT_EQ(testing::missingKey<OutcomeDocument>(R"({"version":1,"pending":[]})"), "records");
    // A version given as a string is not converted to a number. An empty result would mean that
    // decoding had succeeded.
    EXPECT_NE(decodingFailure<OutcomeDocument>(R"({"version":"1","records":[],"pending":[]})"), "");
}

TEST(OutcomeDocument, MergeRankPrefersThisSystemsOwnEndings) {
    // The outcome is looked at before the route: a relinquished record ranks lowest even when its
    // route is the owner.
    EXPECT_EQ(
        mergeRank(completedRecord(historyID("a"), t0, RequestOutcome::relinquished, ResolutionRoute::owner)),
        0);
    EXPECT_EQ(
        mergeRank(completedRecord(historyID("a"), t0, RequestOutcome::approved, ResolutionRoute::harness)),
        1);
    EXPECT_EQ(mergeRank(completedRecord(historyID("a"), t0, RequestOutcome::denied, ResolutionRoute::rule)),
              2);
}

// Leaves the order alone, so comparing the result also checks that merged records come newest
// first.
std::vector<std::string> ids(const std::vector<CompletedRequest>& records) {
    std::vector<std::string> names;
    for (const CompletedRequest& record : records) names.push_back(record.id().request.description());
    return names;
}

// Sorts the names, so the comparison checks which waiting records are kept but not their order.
std::vector<std::string> ids(const std::vector<RequestRecord>& records) {
    std::vector<std::string> names;
    for (const RequestRecord& record : records) names.push_back(record.id.request.description());
    std::ranges::sort(names);
    return names;
}

TEST(OutcomeDocument, MergedKeepsBothWritersRecords) {
    using O = RequestOutcome;
    using R = ResolutionRoute;
    const Date now = t0.advanced(40 * day);
    // One day old, well inside the thirty days, so a row loses such a record only through the rule
    // it is about.
    const Date recent = now.advanced(-day);
    // By default a record is approved by the owner, so two default records have equal rank and
    // only their times decide between them.
    const auto record = [](const std::string& name, Date at, O outcome = O::approved, R route = R::owner) {
        return completedRecord(historyID(name), at, outcome, route);
    };
    const auto document = [](std::vector<CompletedRequest> records, std::vector<RequestRecord> pending = {},
                             std::optional<Date> clearedAt = std::nullopt,
                             std::optional<std::vector<std::string>> hashes = std::nullopt) {
        return OutcomeDocument::make(std::move(records), std::move(pending), clearedAt, std::move(hashes));
    };
    // The disk and ours documents go into the merge, and the remaining fields are what must come
    // out of it.
    struct Case {
        std::string name;
        OutcomeDocument disk, ours;
        std::vector<std::string> records;  // newest first
        std::vector<std::string> pending;  // sorted
        std::optional<Date> clearedAt;
        std::vector<std::string> hashes;
    };
    // In the rank row, a comes from ours because owner beats harness, though it completed five
    // seconds later, and b comes from disk because ours is relinquished. At exactly thirty days a
    // completion is dropped but a waiting record stays, and one second more drops that too. A
    // clear removes completions older than itself: with the clear at recent, "before" at one
    // second earlier goes and "after" at one second later stays. The digests of cleared requests
    // also keep their waiting records from coming back.
    const std::vector<Case> cases = {
        {"each side's records",
         document({record("theirs", recent)}),
         document({record("mine", recent.advanced(1))}),
         {"mine", "theirs"},
         {},
         std::nullopt,
         {}},
        {"better rank wins whichever side",
         document({record("a", recent, O::approved, R::harness), record("b", recent, O::approved, R::owner)}),
         document({record("a", recent.advanced(5), O::approved, R::owner),
                   record("b", recent.advanced(-5), O::relinquished, R::relinquished)}),
         {"a", "b"},
         {},
         std::nullopt,
         {}},
        {"equal rank keeps the earlier completion",
         document({record("a", recent)}),
         document({record("a", recent.advanced(-5), O::denied)}),
         {"a"},
         {},
         std::nullopt,
         {}},
        {"older than thirty days",
         document({record("old", now.advanced(-30 * day))}),
         document({}, {historyRecord(historyID("stale"), now.advanced(-30 * day - 1)),
                       historyRecord(historyID("fresh"), now.advanced(-30 * day))}),
         {},
         {"fresh"},
         std::nullopt,
         {}},
        {"a completion removes its waiting record",
         document({}, {historyRecord(historyID("a"), recent)}),
         document({record("a", recent)}, {historyRecord(historyID("w"), recent)}),
         {"a"},
         {"w"},
         std::nullopt,
         {}},
        {"our newer clear drops the file's records",
         document({record("theirs", recent.advanced(-10))}, {}, recent.advanced(-20)),
         document({record("mine", recent.advanced(5))}, {historyRecord(historyID("theirs"), recent)}, recent),
         {"mine"},
         {},
         recent,
         {historyID("theirs").digest()}},
        {"their newer clear drops our older records",
         document({}, {}, recent, std::vector<std::string>{historyID("gone").digest()}),
         document({record("before", recent.advanced(-1)), record("after", recent.advanced(1))},
                  {historyRecord(historyID("gone"), recent)}),
         {"after"},
         {},
         recent,
         {historyID("gone").digest()}},
        {"an aged-out clear forgets its digests",
         document({}, {}, now.advanced(-31 * day), std::vector<std::string>{historyID("x").digest()}),
         document({record("x", recent)}),
         {"x"},
         {},
         now.advanced(-31 * day),
         {}},
    };
    for (const Case& c : cases) {
        // The expected hashes show that a merge adds the digest of a completion it clears:
        // "theirs" goes in without a digest and comes out as one.
        const OutcomeDocument merged = OutcomeDocument::merged(c.disk, c.ours, now);
        EXPECT_EQ(merged.version, 1) << c.name;
        EXPECT_EQ(ids(merged.records), c.records) << c.name;
        EXPECT_EQ(ids(merged.pending), c.pending) << c.name;
        EXPECT_EQ(merged.clearedAt, c.clearedAt) << c.name;
        EXPECT_EQ(merged.clearedRequestHashes, c.hashes) << c.name;
    }

    // The copy kept of a record present on both sides.
    const OutcomeDocument ranked = OutcomeDocument::merged(cases[1].disk, cases[1].ours, now);
    // The rows are picked by position: 1 is the rank row and 2 the equal-rank row. A row added
    // before them would make these checks look at the wrong documents.
    EXPECT_EQ(ranked.records[0].route, ResolutionRoute::owner);
    EXPECT_EQ(ranked.records[0].completedAt, recent.advanced(5));
    EXPECT_EQ(ranked.records[1].outcome, RequestOutcome::approved);
    // Both copies of a have the same rank, so the one completed five seconds earlier wins. Its
    // denied outcome shows that the whole record was taken, not just the time.
    const OutcomeDocument earlier = OutcomeDocument::merged(cases[2].disk, cases[2].ours, now);
    EXPECT_EQ(earlier.records[0].outcome, RequestOutcome::denied);
}

TEST(OutcomeDocument, MergedWaitingRecordKeepsTheEarliestSighting) {
    const Date now = t0.advanced(day);
    const RequestRecord::ID id = historyID("w");
    const OutcomeDocument disk = OutcomeDocument::make({}, {historyRecord(id, t0, t0.advanced(5))}, {}, {});
    const OutcomeDocument ours = OutcomeDocument::make({}, {historyRecord(id, t0, t0.advanced(2))}, {}, {});
    // The two copies differ only in when they were first observed, at five and at two seconds.
    // Merging in both directions shows that the earlier one wins whichever side holds it.
    EXPECT_EQ(OutcomeDocument::merged(disk, ours, now).pending.at(0).firstObservedAt, t0.advanced(2));
    EXPECT_EQ(OutcomeDocument::merged(ours, disk, now).pending.at(0).firstObservedAt, t0.advanced(2));
}

TEST(OutcomeDocument, MergedKeepsTheNewestFiftyThousand) {
    std::vector<CompletedRequest> disk, ours;
    for (std::size_t i = 0; i < 25'001; ++i) {
        // Disk records fall on even seconds and ours on odd ones, so the sides alternate and no
        // two completions share a time. The last is at 50,001 seconds, before the merge time of
        // 86,400.
        disk.push_back(
            completedRecord(historyID("d" + std::to_string(i)), t0.advanced(2.0 * static_cast<double>(i))));
        ours.push_back(completedRecord(historyID("o" + std::to_string(i)),
                                       t0.advanced(2.0 * static_cast<double>(i) + 1)));
    }
    const OutcomeDocument merged = OutcomeDocument::merged(
        OutcomeDocument::make(disk, {}, {}, {}), OutcomeDocument::make(ours, {}, {}, {}), t0.advanced(day));
    // An assertion that stops the test, because front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(merged.records.size(), OutcomeDocument::recordLimit);
    // o25000 completed at 2 × 25,000 + 1 = 50,001 seconds, the newest of all. The two dropped are
    // d0 at second 0 and o0 at second 1, which leaves d1 at second 2 as the last.
    EXPECT_EQ(merged.records.front().id(), historyID("o25000"));
    // 50,002 in all: the two oldest go.
    EXPECT_EQ(merged.records.back().id(), historyID("d1"));
    EXPECT_TRUE(
        std::ranges::is_sorted(merged.records, std::ranges::greater{}, &CompletedRequest::completedAt));
}

}  // namespace
}  // namespace glim
