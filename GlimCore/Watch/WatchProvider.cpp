#include "GlimCore/Watch/WatchProvider.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const WatchProvider& provider) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["harness"] = toJson(provider.harness);
    object["model"] = provider.model;
    object["recipient"] = provider.recipient;
    json::setOptional(object, "endpoint", provider.endpoint);
    return object;
}

void fromJson(const nlohmann::json& json, WatchProvider& provider) {
    provider.harness = json::required<HarnessID>(json, "harness");
    provider.model = json::required<std::string>(json, "model");
    provider.recipient = json::required<std::string>(json, "recipient");
    provider.endpoint = json::optional<std::string>(json, "endpoint");
}

}  // namespace glim
