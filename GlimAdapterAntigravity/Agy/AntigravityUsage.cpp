/*
 * Turns the JSON text of a usage report into a UsageSnapshot in two passes. buckets() reads
 * command.data.groups and the buckets of each group strictly, throwing at the first field of the
 * wrong shape; snapshot() turns that into no result, so one malformed bucket discards the whole
 * report. The second pass is lenient: a bucket whose fraction is out of range is skipped and the
 * others stay. Nothing is kept between calls.
 */
#include "GlimAdapterAntigravity/Agy/AntigravityUsage.hpp"

#include <cmath>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::agy::AntigravityUsage {

namespace {

// The result refers into the object passed in, so the parsed document must outlive it; buckets()
// holds that document in a local while it walks the groups.
const nlohmann::json& required(const nlohmann::json& object, const char* key,
                               bool (nlohmann::json::*isType)() const) {
    const auto found = object.find(key);
    if (found == object.end() || !((*found).*isType)()) throw std::invalid_argument(key);
    return *found;
}

// Null counts as absent; any other type makes the report unreadable.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw std::invalid_argument(key);
    return found->get<std::string>();
}

struct Bucket {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> window;
    double remaining = 0;
    std::optional<std::string> resetTime;
};

std::vector<Bucket> buckets(std::string_view report) {
    const nlohmann::json output = json::parseJson(report);
    if (!output.is_object()) throw std::invalid_argument("report");
    const nlohmann::json& data =
        required(required(output, "command", &nlohmann::json::is_object), "data", &nlohmann::json::is_object);
    std::vector<Bucket> all;
    for (const nlohmann::json& group : required(data, "groups", &nlohmann::json::is_array)) {
        if (!group.is_object()) throw std::invalid_argument("group");
        for (const nlohmann::json& bucket : required(group, "buckets", &nlohmann::json::is_array)) {
            if (!bucket.is_object()) throw std::invalid_argument("bucket");
            // is_number accepts integers too, so a fraction written as 1 or 0 is read like 1.0 or
            // 0.0.
            all.push_back(Bucket{
                .id = required(bucket, "id", &nlohmann::json::is_string).get<std::string>(),
                .name = optionalText(bucket, "name"),
                .window = optionalText(bucket, "window"),
                .remaining = required(bucket, "remaining_fraction", &nlohmann::json::is_number).get<double>(),
                .resetTime = optionalText(bucket, "reset_time")});
        }
    }
    return all;
}

}  // namespace

std::optional<UsageSnapshot> snapshot(std::string_view report, const HarnessID& harness, Date time) {
    std::vector<Bucket> read;
    try {
        read = buckets(report);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<UsageLimit> limits;
    for (const Bucket& bucket : read) {
        // NaN compares false with both bounds, so the range tests alone would let it through;
        // isfinite is what stops it.
        if (!std::isfinite(bucket.remaining) || bucket.remaining < 0 || bucket.remaining > 1) continue;
        std::string label;
        // An absent window equals neither text and so falls through to the name, or to the id when
        // there is no name.
        if (bucket.window == "weekly") {
            label = "Week";
        } else if (bucket.window == "5h") {
            label = "5h";
        } else {
            label = AntigravityTranscript::shortText(bucket.name.value_or(bucket.id));
        }
        // The report gives what is left and the snapshot wants what is used: 0.25 remaining
        // becomes (1 - 0.25) * 100 = 75.
        limits.push_back(
            UsageLimit{.id = AntigravityTranscript::shortText(bucket.id),
                       .label = std::move(label),
                       .usedPercent = (1 - (bucket.remaining == 0 ? 0.0 : bucket.remaining)) * 100,
                       .resetsAt = bucket.resetTime ? ISO8601::parse(*bucket.resetTime) : std::nullopt});
    }
    if (limits.empty()) return std::nullopt;
    return UsageSnapshot{.harness = harness, .limits = std::move(limits), .updatedAt = time};
}

}  // namespace glim::agy::AntigravityUsage
