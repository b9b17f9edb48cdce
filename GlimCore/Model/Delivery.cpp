/*
 * Converts a delivery to and from its raw string, with toString as the single source of the
 * spelling.
 */
#include "GlimCore/Model/Delivery.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

std::string_view toString(Delivery delivery) {
    switch (delivery) {
        case Delivery::live:
            return "live";
        case Delivery::replayed:
            return "replayed";
    }
    // Reached by a value without a case above, which then reads as "live".
    return "live";
}

std::optional<Delivery> parseDelivery(std::string_view rawValue) {
    // Searches allDeliveries, so a value left out of that array can be written but not parsed.
    for (const Delivery delivery : allDeliveries) {
        if (toString(delivery) == rawValue) return delivery;
    }
    return std::nullopt;
}

nlohmann::ordered_json toJson(Delivery delivery) {
    return toString(delivery);
}

void fromJson(const nlohmann::json& json, Delivery& delivery) {
    delivery = decodeRawValue(json, &parseDelivery, "Delivery");
}

}  // namespace glim
