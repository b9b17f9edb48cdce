/*
 * Converts a harness identity to and from a JSON object; both functions must spell the four keys
 * alike for a round trip to work.
 */
#include "GlimCore/Adapters/HarnessIdentity.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const HarnessIdentity& identity) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the text.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = toJson(identity.id);
    object["displayName"] = identity.displayName;
    object["spriteVariant"] = toJson(identity.spriteVariant);
    object["accentHex"] = identity.accentHex;
    return object;
}

void fromJson(const nlohmann::json& json, HarnessIdentity& identity) {
    // Members are overwritten one by one, so if a later read throws, the earlier ones already hold
    // new values.
    identity.id = json::required<HarnessID>(json, "id");
    identity.displayName = json::required<std::string>(json, "displayName");
    identity.spriteVariant = json::required<SpriteVariantID>(json, "spriteVariant");
    identity.accentHex = json::required<std::string>(json, "accentHex");
}

}  // namespace glim
