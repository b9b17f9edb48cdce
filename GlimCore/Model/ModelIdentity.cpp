/*
 * Hashes a model identity and converts it to and from JSON, where either part may be absent.
 */
#include "GlimCore/Model/ModelIdentity.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/HashCombine.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

std::size_t std::hash<glim::ModelIdentity>::operator()(const glim::ModelIdentity& identity) const noexcept {
    // The standard hash of an optional accepts an empty one, so absent parts need no branch.
    std::hash<std::optional<std::string>> hashText;
    return glim::combineHash(hashText(identity.provider), hashText(identity.model));
}

namespace glim {

nlohmann::ordered_json toJson(const ModelIdentity& identity) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "provider", identity.provider);
    json::setOptional(object, "model", identity.model);
    return object;
}

void fromJson(const nlohmann::json& json, ModelIdentity& identity) {
    // A missing key clears its field, so an empty object gives an identity with neither part.
    identity.provider = json::optional<std::string>(json, "provider");
    identity.model = json::optional<std::string>(json, "model");
}

}  // namespace glim
