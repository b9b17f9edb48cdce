/*
 * Finds the newest usable record in a session's JSON Lines file. latestReading builds the path
 * with filePath, reads the end of the file and offers its lines to reading from last to first
 * until one is accepted. reading parses a line and passes it to decode, whose member helpers throw
 * WrongType on a field of the wrong type; reading turns that into nothing, so the exception does
 * not leave this code and the search moves on to the line before.
 */
#include "GlimAdapterZcode/Rollout/ZcodeRollout.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::zcode {

namespace {

// A record's fields read strictly: a present value of the wrong type rejects the whole line.
struct WrongType {};

// A JSON null counts as absent, so it does not reject the line. The pointer leads into `object`
// and holds only as long as that record lives.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (value && !value->is_object()) throw WrongType{};
    return value;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw WrongType{};
    return value->get<std::string>();
}

std::optional<std::int64_t> countMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    // Unsigned has to be tested first, because is_number_integer is true for it as well. A value
    // above INT64_MAX, such as 9223372036854775808, would not fit the signed result and rejects
    // the line. A float is refused further down, even 12.0.
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        if (count > static_cast<std::uint64_t>(INT64_MAX)) throw WrongType{};
        return static_cast<std::int64_t>(count);
    }
    if (!value->is_number_integer()) throw WrongType{};
    return value->get<std::int64_t>();
}

// All fields are read before anything is judged, so a wrong type in any of them rejects the
// record, even if the others would be enough for a reading.
std::optional<ZcodeRollout::Reading> decode(const nlohmann::json& record, Date now) {
    const nlohmann::json* model = objectMember(record, "model");
    std::optional<std::string> modelID = model ? textMember(*model, "modelId") : std::nullopt;
    std::optional<std::string> provider = model ? textMember(*model, "providerId") : std::nullopt;
    const nlohmann::json* response = objectMember(record, "response");
    std::optional<std::string> text = response ? textMember(*response, "text") : std::nullopt;
    const nlohmann::json* usage = response ? objectMember(*response, "usage") : nullptr;
    TokenUsage counts;
    if (usage) {
        counts.input = countMember(*usage, "inputTokens");
        counts.output = countMember(*usage, "outputTokens");
        counts.cacheRead = countMember(*usage, "cacheReadTokens");
        counts.cacheWrite = countMember(*usage, "cacheWriteTokens");
        counts.total = countMember(*usage, "totalTokens");
    }
    const std::optional<std::string> completedAt = textMember(record, "completedAt");

    std::optional<std::string> spoken;
    if (text) {
        std::string trimmedText = sys::trimmed(*text);
        if (!trimmedText.empty()) spoken = std::move(trimmedText);
    }
    const bool anyCount = counts != TokenUsage{};
    // A record needs a model object, a count or some spoken text. The object's presence is enough:
    // {"model":{}} gives a reading without a model name, while a response whose text is all blanks
    // gives nothing.
    if (!model && !anyCount && !spoken) return std::nullopt;

    ZcodeRollout::Reading reading;
    reading.model = std::move(modelID);
    reading.provider = std::move(provider);
    reading.contextUsed = counts.input;
    if (anyCount) reading.latest = counts;
    reading.spokenText = std::move(spoken);
    // A missing or unparsable time falls back to `now`; only a value that is not a string rejects
    // the line.
    const std::optional<Date> parsed = completedAt ? ISO8601::parse(*completedAt) : std::nullopt;
    reading.reportedAt = parsed.value_or(now);
    return reading;
}

}  // namespace

std::optional<std::string> ZcodeRollout::filePath(const std::string& session) const {
    // The id becomes part of a file name: a slash could lead out of the directory, and a NUL would
    // end the path early in system calls. The id "abc" gives "model-io-abc.jsonl".
    if (session.find('/') != std::string::npos || session.find('\0') != std::string::npos)
        return std::nullopt;
    return appendingPathComponent(directory_, "model-io-" + session + ".jsonl");
}

std::optional<ZcodeRollout::Reading> ZcodeRollout::reading(std::string_view line, Date now) {
    const std::optional<nlohmann::json> record = json::objectFrom(line);
    if (!record) return std::nullopt;
    try {
        return decode(*record, now);
    } catch (const WrongType&) {
        return std::nullopt;
    }
}

std::optional<ZcodeRollout::Reading> ZcodeRollout::latestReading(const std::string& session, Date now) const {
    const std::optional<std::string> path = filePath(session);
    if (!path) return std::nullopt;
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(*path, sys::RegularFile::FinalLink::refuse);
    if (!file) return std::nullopt;
    const std::uint64_t size = file->stamp().size;
    // Reading only the tail bounds the work on a long file: one of tailBytes + 10 bytes is read
    // from offset 10. The comparison keeps the unsigned subtraction from wrapping on a shorter
    // file. The first piece may then be the end of a cut line, which is not a complete JSON
    // object.
    const std::uint64_t start = size >= tailBytes ? size - tailBytes : 0;
    const std::optional<std::string> tail = file->readAt(start, static_cast<std::size_t>(size - start));
    if (!tail) return std::nullopt;

    std::size_t end = tail->size();
    // Walks backwards, with `end` just past the line in hand. For "a\nb\n", `end` is 4 and the
    // feed at 3 leaves an empty line, which is skipped; then "b" is tried, then "a". A last line
    // without a feed is tried too, and if it is half written the one before it is used.
    while (end > 0) {
        const std::size_t feed = tail->rfind('\n', end - 1);
        const std::size_t begin = feed == std::string::npos ? 0 : feed + 1;
        if (begin < end) {
            if (std::optional<Reading> found =
                    reading(std::string_view(*tail).substr(begin, end - begin), now))
                return found;
        }
        if (feed == std::string::npos) break;
        // The feed lies below `end`, so `end` shrinks on each pass and the loop finishes.
        end = feed;
    }
    return std::nullopt;
}

}  // namespace glim::zcode
