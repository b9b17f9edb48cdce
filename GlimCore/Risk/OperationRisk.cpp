/*
 * Converts a risk to and from its raw text, which is also its JSON form; parsing compares against
 * toString for each listed value, so both directions share one set of spellings.
 */
#include "GlimCore/Risk/OperationRisk.hpp"

#include "GlimCore/Model/EnumerationJson.hpp"

#include <string>

namespace glim {

std::string_view toString(OperationRisk risk) {
    switch (risk) {
        case OperationRisk::low:
            return "low";
        case OperationRisk::destructive:
            return "destructive";
        case OperationRisk::unclassified:
            return "unclassified";
    }
    // Reached only by a value outside the enumerators, which must not read as low.
    return "unclassified";
}

std::optional<OperationRisk> parseOperationRisk(std::string_view rawValue) {
    for (OperationRisk risk : allOperationRisks) {
        if (toString(risk) == rawValue) return risk;
    }
    return std::nullopt;
}

nlohmann::ordered_json toJson(OperationRisk risk) {
    return std::string(toString(risk));
}

void fromJson(const nlohmann::json& json, OperationRisk& risk) {
    risk = decodeRawValue(json, &parseOperationRisk, "OperationRisk");
}

}  // namespace glim
