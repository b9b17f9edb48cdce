#pragma once

#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"

#include <optional>
#include <string>

namespace glim::app {

// The floating bar's stored placement. Reading moves an older version's corner into the
// position and drops keys nothing reads any more.
struct StripPreferences {
    FloatingStripPosition position = FloatingStripPosition::topRight;
    std::optional<std::string> pinnedScreen;
    std::optional<FloatingPanelTuckEdge> tuckedEdge;
    bool hidden = false;

    static StripPreferences load(desktop::UserDefaults& defaults);

    bool operator==(const StripPreferences&) const = default;
};

namespace stripKeys {
inline constexpr const char* position = "StripPosition";
inline constexpr const char* screen = "StripScreen";
inline constexpr const char* tuckedEdge = "StripTuckedEdge";
inline constexpr const char* hidden = "StripHidden";
}  // namespace stripKeys

}  // namespace glim::app
