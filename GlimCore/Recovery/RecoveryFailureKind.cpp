/*
 * Converts failure kinds to and from their stored text, with toString() as the one table: parsing
 * compares the input with the text of each listed kind, so a new kind needs a case there and an
 * entry in allRecoveryFailureKinds.
 */
#include "GlimCore/Recovery/RecoveryFailureKind.hpp"

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

std::string_view toString(RecoveryFailureKind kind) {
    switch (kind) {
        case RecoveryFailureKind::quota:
            return "quota";
        case RecoveryFailureKind::transient:
            return "transient";
    }
    return "transient";
}

std::optional<RecoveryFailureKind> parseRecoveryFailureKind(std::string_view rawValue) {
    for (RecoveryFailureKind kind : allRecoveryFailureKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

nlohmann::ordered_json toJson(RecoveryFailureKind kind) {
    return toString(kind);
}

void fromJson(const nlohmann::json& json, RecoveryFailureKind& kind) {
    kind = decodeRawValue(json, &parseRecoveryFailureKind, "RecoveryFailureKind");
}

}  // namespace glim
