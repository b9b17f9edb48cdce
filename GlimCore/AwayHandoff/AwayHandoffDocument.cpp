/*
 * Builds the stored JSON text for the away records and reads the decoded JSON back into the
 * structs. The text is joined by hand rather than written from one JSON tree, so record texts made
 * earlier by encodedRecord can be spliced in unchanged. This only works while the indentation, key
 * order and separators written here match what writeJson gives at the same depth. Reading takes
 * the other road: fromJson fills the members from a parsed value.
 */
#include "GlimCore/AwayHandoff/AwayHandoffDocument.hpp"

#include <cassert>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

constexpr json::JsonStyle documentStyle{
    .keyOrder = json::KeyOrder::sorted, .layout = json::Layout::pretty, .slashes = json::Slashes::escaped};

// The document is an object one level above its records' array.
constexpr int memberDepth = 1;
constexpr int recordDepth = 2;

}  // namespace

std::string AwayHandoffDocument::encoded() const {
    std::vector<std::string> recordTexts;
    recordTexts.reserve(records.size());
    for (const AwayHandoff& record : records) recordTexts.push_back(encodedRecord(record));
    return encoded(recordTexts);
}

// The pretty layout of writeJson with the keys in sorted order, "activeEpisode", "readThrough",
// "records"; the record texts are taken as they are.
std::string AwayHandoffDocument::encoded(const std::vector<std::string>& recordTexts) const {
    // The texts are trusted to be in record order; only their number is checked, and only in
    // builds with assertions.
    assert(recordTexts.size() == records.size());
    // Just a reservation: the 8 spare bytes per record cover its comma, newline and four spaces,
    // and a low guess costs only a reallocation.
    std::size_t size = 64;
    for (const std::string& text : recordTexts) size += text.size() + 8;
    std::string out;
    out.reserve(size);
    out += "{\n  ";
    if (activeEpisode) {
        out += "\"activeEpisode\" : ";
        out += json::writeJson(toJson(*activeEpisode), documentStyle, memberDepth);
        // The comma can be written at once because "records" always follows.
        out += ",\n  ";
    }
    if (readThrough) {
        out += "\"readThrough\" : ";
        out += json::writeJson(json::encode(*readThrough), documentStyle, memberDepth);
        out += ",\n  ";
    }
    out += "\"records\" : [";
    // Depth 2 at two spaces a level: a newline and four spaces before each record.
    const std::string separator = "\n" + std::string(2 * recordDepth, ' ');
    for (std::size_t index = 0; index < recordTexts.size(); ++index) {
        if (index > 0) out += ',';
        out += separator;
        out += recordTexts[index];
    }
    out += recordTexts.empty() ? "]" : "\n  ]";
    out += "\n}";
    return out;
}

std::string encodedRecord(const AwayHandoff& record) {
    return json::writeJson(toJson(record), documentStyle, recordDepth);
}

nlohmann::ordered_json toJson(const AwayHandoffEpisode& episode) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = json::encode(episode.id);
    object["startedAt"] = json::encode(episode.startedAt);
    return object;
}

void fromJson(const nlohmann::json& json, AwayHandoffEpisode& episode) {
    episode.id = json::required<UUID>(json, "id");
    episode.startedAt = json::required<Date>(json, "startedAt");
}

// The member order here does not affect the stored text, and encoded() does not call this
// function: a member added here must be written there by hand too, in its sorted place.
nlohmann::ordered_json toJson(const AwayHandoffDocument& document) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "activeEpisode", document.activeEpisode);
    json::setOptional(object, "readThrough", document.readThrough);
    object["records"] = json::encode(document.records);
    return object;
}

void fromJson(const nlohmann::json& json, AwayHandoffDocument& document) {
    document.activeEpisode = json::optional<AwayHandoffEpisode>(json, "activeEpisode");
    document.readThrough = json::optional<Date>(json, "readThrough");
    document.records = json::required<std::vector<AwayHandoff>>(json, "records");
}

}  // namespace glim
