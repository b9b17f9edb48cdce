/*
 * Converts an offer to a JSON object and back, field by field. An offer makes a round trip: the
 * host sends it in a reply, the requester returns it in an assign command, and the handler
 * compares it with a fresh one using ==. A field added to the struct must therefore be both
 * written and read here, or a value other than its default would be lost and the commit refused.
 */
#include "GlimAdapters/WatchAssignment/WatchAssignmentOffer.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::adapters {

nlohmann::ordered_json toJson(const WatchAssignmentOffer& offer) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["session"] = toJson(offer.session);
    object["provider"] = toJson(offer.provider);
    object["sourceName"] = offer.sourceName;
    object["watcherName"] = offer.watcherName;
    object["coversHelpers"] = offer.coversHelpers;
    object["sessionLimit"] = offer.sessionLimit;
    object["dayLimit"] = offer.dayLimit;
    json::setOptional(object, "modelOverride", offer.modelOverride);
    return object;
}

void fromJson(const nlohmann::json& json, WatchAssignmentOffer& offer) {
    offer.session = json::required<SessionID>(json, "session");
    offer.provider = json::required<WatchProvider>(json, "provider");
    offer.sourceName = json::required<std::string>(json, "sourceName");
    offer.watcherName = json::required<std::string>(json, "watcherName");
    offer.coversHelpers = json::required<bool>(json, "coversHelpers");
    offer.sessionLimit = json::required<std::int64_t>(json, "sessionLimit");
    offer.dayLimit = json::required<std::int64_t>(json, "dayLimit");
    // The only field that may be missing. No override has to come back as no override, because the
    // handler compares this field too.
    offer.modelOverride = json::optional<std::string>(json, "modelOverride");
}

}  // namespace glim::adapters
