#include "GlimCore/AwayHandoff/AwayHandoffDocument.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {

std::string AwayHandoffDocument::encoded() const {
    return json::writeJson(
        json::encode(*this),
        {.keyOrder = json::KeyOrder::sorted, .layout = json::Layout::pretty, .slashes = json::Slashes::escaped});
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

nlohmann::ordered_json toJson(const AwayHandoffDocument& document) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "activeEpisode", document.activeEpisode);
    object["records"] = json::encode(document.records);
    return object;
}

void fromJson(const nlohmann::json& json, AwayHandoffDocument& document) {
    document.activeEpisode = json::optional<AwayHandoffEpisode>(json, "activeEpisode");
    document.records = json::required<std::vector<AwayHandoff>>(json, "records");
}

}  // namespace glim
