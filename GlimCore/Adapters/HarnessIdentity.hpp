#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// Who a harness is, as the rest of the system names and draws it.
struct HarnessIdentity {
    HarnessID id{};
    std::string displayName{};
    SpriteVariantID spriteVariant{};
    std::string accentHex{};  // "#" and six hexadecimal digits, as in "#3aa89a"

    bool operator==(const HarnessIdentity&) const = default;
};

nlohmann::ordered_json toJson(const HarnessIdentity& identity);
void fromJson(const nlohmann::json& json, HarnessIdentity& identity);

}  // namespace glim
