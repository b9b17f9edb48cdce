#pragma once

#include <string>
#include <string_view>

#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// What an interrupt acts on. Made by an adapter's interruptTarget and handed back unchanged to
// its interrupt, whose token lets it tell whether the turn is still the one that was running.
struct SessionInterruptTarget {
    SessionID session{};
    std::string token{};

    bool operator==(const SessionInterruptTarget&) const = default;
};

struct SessionInterrupt {
    // Shown once an interrupt has been delivered; the outcome arrives later as events.
    static constexpr std::string_view acknowledgement =
        "Interrupt requested. Waiting for the harness to report the result.";
};

}  // namespace glim
