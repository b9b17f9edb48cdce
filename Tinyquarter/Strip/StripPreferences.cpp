/*
 * Turns stored text and flags into placement values, with defaults for those absent, and tidies
 * old keys in the same store as it reads.
 */
#include "Tinyquarter/Strip/StripPreferences.hpp"

namespace glim::app {

StripPreferences StripPreferences::load(desktop::UserDefaults& defaults) {
    StripPreferences preferences;
    std::optional<FloatingStripPosition> position;
    if (const auto stored = defaults.text(stripKeys::position)) position = floatingStripPosition(*stored);
    // The old corner counts only when no valid position was read, so a newer choice wins. Its key
    // goes only after the value has parsed and been written under the new one.
    if (const auto corner = defaults.text("StripCorner"); corner && !position) {
        if (const auto migrated = floatingStripPosition(*corner)) {
            position = migrated;
            defaults.setText(stripKeys::position, std::string(rawValue(*migrated)));
            defaults.remove("StripCorner");
        }
    }
    preferences.position = position.value_or(FloatingStripPosition::topRight);
    preferences.pinnedScreen = defaults.text(stripKeys::screen);
    if (const auto edge = defaults.text(stripKeys::tuckedEdge))
        preferences.tuckedEdge = floatingPanelTuckEdge(*edge);
    preferences.hidden = defaults.flag(stripKeys::hidden).value_or(false);
    defaults.remove("StripCollapsed");
    defaults.remove("StripClickThrough");
    return preferences;
}

}  // namespace glim::app
