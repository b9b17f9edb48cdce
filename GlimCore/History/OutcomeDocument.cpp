/*
 * Builds, merges and converts the stored form of the answered history. merged works in a fixed
 * order: it settles the clear, gathers the digests to hide, picks one completion per request and
 * only then the waiting requests, because a completed request must not also wait. Both ways of
 * reading JSON go through readDocument, whose skipped pointer decides whether an unreadable record
 * fails the read or is passed over.
 */
#include "GlimCore/History/OutcomeDocument.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

// Stands in for a missing date: it compares earlier than every finite date, so a std::max with it
// yields the other date.
constexpr Date distantPast{-std::numeric_limits<double>::infinity()};

Date orDistantPast(const std::optional<Date>& date) {
    return date.value_or(distantPast);
}

std::optional<Date> later(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

// The one held now, or the newcomer, following the merge's preference.
bool prefersNewcomer(const CompletedRequest& held, const CompletedRequest& newcomer) {
    // Rank decides first, then the earlier completion. A rank 2 newcomer at 105 replaces a rank 1
    // record at 100, but with equal ranks the one at 100 stays. On a full tie the held record
    // stays, which in merged is the one from disk.
    const int heldRank = mergeRank(held);
    const int newRank = mergeRank(newcomer);
    if (heldRank != newRank) return newRank > heldRank;
    return newcomer.completedAt < held.completedAt;
}

// Every element of the array `key`; without `skipped` the first unreadable one fails the read.
template <class Record>
std::vector<Record> readRecords(const nlohmann::json& json, std::string_view key,
                                const SkippedRecord* skipped) {
    if (!skipped) return json::required<std::vector<Record>>(json, key);
    const auto found = json.find(key);
    if (found == json.end()) throw DecodingError::keyNotFound(std::string(key));
    const nlohmann::json& elements = *found;
    if (!elements.is_array()) throw DecodingError::typeMismatch("an array").within(key);
    std::vector<Record> records;
    records.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        // Only an element that fails to decode is passed over, its error extended with index and
        // key. A missing key or a value that is no array has already thrown above, even in this
        // tolerant mode.
        try {
            records.push_back(json::decode<Record>(elements[index]));
        } catch (const DecodingError& error) {
            (*skipped)(error.withinIndex(index).within(key));
        }
    }
    return records;
}

OutcomeDocument readDocument(const nlohmann::json& json, const SkippedRecord* skipped) {
    return OutcomeDocument{
        .version = json::required<std::int64_t>(json, "version"),
        .clearedAt = json::optional<Date>(json, "clearedAt"),
        .clearedRequestHashes = json::optional<std::vector<std::string>>(json, "clearedRequestHashes"),
        .records = readRecords<CompletedRequest>(json, "records", skipped),
        .pending = readRecords<RequestRecord>(json, "pending", skipped),
    };
}

}  // namespace

OutcomeDocument OutcomeDocument::make(std::vector<CompletedRequest> records,
                                      std::vector<RequestRecord> pending, std::optional<Date> clearedAt,
                                      std::optional<std::vector<std::string>> clearedRequestHashes) {
    return OutcomeDocument{
        .version = currentVersion,
        .clearedAt = clearedAt,
        .clearedRequestHashes = std::move(clearedRequestHashes),
        .records = std::move(records),
        .pending = std::move(pending),
    };
}

int mergeRank(const CompletedRequest& completed) {
    // Tested before the route, so a relinquished request ranks 0 even when its route is harness.
    if (completed.outcome == RequestOutcome::relinquished) return 0;
    if (completed.route == ResolutionRoute::harness) return 1;
    return 2;
}

OutcomeDocument OutcomeDocument::merged(const OutcomeDocument& disk, const OutcomeDocument& ours, Date now) {
    const std::optional<Date> clearedAt = later(disk.clearedAt, ours.clearedAt);
    const Date cutOff = now.advanced(-retentionSeconds);
    // Completions must be strictly later than this. With now at 3,000,000 the cut-off is 408,000;
    // a clear at 500,000 raises the floor to 500,000, and a record completed exactly then is
    // dropped.
    const Date recordFloor = std::max(orDistantPast(clearedAt), cutOff);

    std::set<std::string> digests;
    for (const OutcomeDocument* document : {&disk, &ours}) {
        if (document->clearedRequestHashes)
            digests.insert(document->clearedRequestHashes->begin(), document->clearedRequestHashes->end());
    }
    // Our clear is newer than what the other writer had answered when it last wrote.
    if (orDistantPast(ours.clearedAt) > orDistantPast(disk.clearedAt)) {
        // Takes in the disk records completed after our clear too, which recordFloor alone would
        // let through.
        for (const CompletedRequest& record : disk.records) digests.insert(record.id().digest());
    }
    // The clear itself has aged out together with everything it could have hidden.
    if (orDistantPast(clearedAt) < cutOff) digests.clear();

    const auto cleared = [&](const RequestRecord::ID& id) {
        return !digests.empty() && digests.contains(id.digest());
    };

    std::map<RequestRecord::ID, CompletedRequest> completed;
    for (const OutcomeDocument* document : {&disk, &ours}) {
        for (const CompletedRequest& record : document->records) {
            if (record.completedAt <= recordFloor || cleared(record.id())) continue;
            const auto [held, inserted] = completed.try_emplace(record.id(), record);
            if (!inserted && prefersNewcomer(held->second, record)) held->second = record;
        }
    }

    std::vector<CompletedRequest> records;
    records.reserve(completed.size());
    for (const auto& [id, record] : completed) records.push_back(record);
    // Sorted before the cut so that the oldest go. The sort is stable, so equal completion times
    // keep the map's id order and the result is repeatable.
    std::stable_sort(
        records.begin(), records.end(),
        [](const CompletedRequest& a, const CompletedRequest& b) { return a.completedAt > b.completedAt; });
    if (records.size() > recordLimit) records.resize(recordLimit);

    std::map<RequestRecord::ID, RequestRecord> pending;
    for (const OutcomeDocument* document : {&disk, &ours}) {
        for (const RequestRecord& record : document->pending) {
            // Looks in the completed map, not in the shortened records, so a request whose
            // completion fell to recordLimit does not come back as waiting. The clear date is not
            // compared here: a clear removes a waiting request only through its digest.
            if (completed.contains(record.id) || record.blockedAt < cutOff || cleared(record.id)) continue;
            const auto [held, inserted] = pending.try_emplace(record.id, record);
            // The earliest first observation wins, and a tie goes to ours: disk at 10 and ours at
            // 20 keeps disk, while 20 and 20 takes ours.
            if (!inserted && !(held->second.firstObservedAt < record.firstObservedAt)) held->second = record;
        }
    }

    OutcomeDocument result =
        make(std::move(records), {}, clearedAt, std::vector<std::string>(digests.begin(), digests.end()));
    result.pending.reserve(pending.size());
    for (auto& [id, record] : pending) result.pending.push_back(std::move(record));
    return result;
}

nlohmann::ordered_json toJson(const OutcomeDocument& document) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["version"] = document.version;
    json::setOptional(json, "clearedAt", document.clearedAt);
    json["clearedRequestHashes"] =
        json::encode(document.clearedRequestHashes.value_or(std::vector<std::string>{}));
    json["records"] = json::encode(document.records);
    json["pending"] = json::encode(document.pending);
    return json;
}

void fromJson(const nlohmann::json& json, OutcomeDocument& document) {
    // The null pointer makes the first unreadable record throw. The assignment comes after the
    // whole read, so a failure leaves document as it was.
    document = readDocument(json, nullptr);
}

OutcomeDocument readOutcomeDocument(const nlohmann::json& json, const SkippedRecord& skipped) {
    // The callback must not be empty: calling an empty std::function throws std::bad_function_call
    // at the first unreadable record.
    return readDocument(json, &skipped);
}

}  // namespace glim
