#pragma once

#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "Tinyquarter/Geometry/FloatingPanelCorner.hpp"
#include "Tinyquarter/Office/OfficeViewSize.hpp"

#include <optional>
#include <string>

namespace glim::app {

// The office's stored choices, read once when the office is made. Reading migrates the keys
// older versions wrote, since a copied defaults file may still hold them.
struct OfficePreferences {
    bool jump = false;
    bool arrivalSound = false;
    bool hidden = false;
    FloatingPanelCorner corner = FloatingPanelCorner::topRight;
    std::optional<std::string> pinnedScreen;
    OfficeViewSize viewSize = OfficeViewSize::full;

    static OfficePreferences load(desktop::UserDefaults& defaults);

    bool operator==(const OfficePreferences&) const = default;
};

namespace officeKeys {
inline constexpr const char* jump = "OfficeJump";
inline constexpr const char* arrivalSound = "OfficeArrivalSound";
inline constexpr const char* hidden = "OfficeHidden";
inline constexpr const char* corner = "OfficeCorner";
inline constexpr const char* screen = "OfficeScreen";
inline constexpr const char* viewSize = "OfficeViewSize";
}  // namespace officeKeys

}  // namespace glim::app
