#pragma once

#include <string>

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

}  // namespace glim
