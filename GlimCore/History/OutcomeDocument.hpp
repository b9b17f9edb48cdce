#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/History/CompletedRequest.hpp"
#include "GlimCore/History/RequestRecord.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// The answered history as `answered-history.json` holds it.
struct OutcomeDocument {
    static constexpr std::int64_t currentVersion = 1;
    // What the history keeps, on disk and in memory.
    static constexpr double retentionSeconds = 2'592'000;  // 30 days
    static constexpr std::size_t recordLimit = 50'000;

    // Only version 1 is understood; a file of any other version is refused, never rewritten.
    std::int64_t version = currentVersion;
    std::optional<Date> clearedAt{};
    // Digests (RequestRecord::ID::digest) of the cleared requests.
    std::optional<std::vector<std::string>> clearedRequestHashes{};
    // Newest completion first.
    std::vector<CompletedRequest> records{};
    // Requests still waiting; never those only seen through replayed events.
    std::vector<RequestRecord> pending{};

    static OutcomeDocument make(std::vector<CompletedRequest> records, std::vector<RequestRecord> pending,
                                std::optional<Date> clearedAt,
                                std::optional<std::vector<std::string>> clearedRequestHashes);

    // What a writer puts on disk when it finds `disk` there and has `ours` to save: both
    // writers' records survive, a clear in either document removes what it cleared, and
    // everything older than 30 days or beyond the 50,000 newest completions is dropped.
    static OutcomeDocument merged(const OutcomeDocument& disk, const OutcomeDocument& ours, Date now);

    bool operator==(const OutcomeDocument&) const = default;
};

// Which of two completions of one request the merge keeps: the higher rank.
// 0 when relinquished, 1 when the harness reported it, 2 when this system ended it.
int mergeRank(const CompletedRequest& completed);

// {"version","clearedAt"?,"clearedRequestHashes","records","pending"}; the digests are always
// written (an empty array for none), and read as none when the key is missing. Reading takes any
// version number: refusing the wrong one is the file's business.
nlohmann::ordered_json toJson(const OutcomeDocument& document);
void fromJson(const nlohmann::json& json, OutcomeDocument& document);

// Reads a stored document record by record: a completed or waiting record that cannot be read
// is left out and handed to `skipped` with its error, so one damaged record never costs the
// others. Everything else must read as fromJson demands.
using SkippedRecord = std::function<void(const DecodingError&)>;
OutcomeDocument readOutcomeDocument(const nlohmann::json& json, const SkippedRecord& skipped);

}  // namespace glim
