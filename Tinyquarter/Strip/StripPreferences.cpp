#include "Tinyquarter/Strip/StripPreferences.hpp"

namespace glim::app {

StripPreferences StripPreferences::load(desktop::UserDefaults& defaults) {
    StripPreferences preferences;
    std::optional<FloatingStripPosition> position;
    if (const auto stored = defaults.text(stripKeys::position))
        position = floatingStripPosition(*stored);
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

sg::Point stripOrigin(FloatingStripPosition position, sg::Size size, const sg::Rect& visibleFrame) {
    double x = visibleFrame.maxX() - size.width - 12;
    if (position == FloatingStripPosition::topLeft || position == FloatingStripPosition::bottomLeft)
        x = visibleFrame.minX() + 12;
    else if (position == FloatingStripPosition::topCentre || position == FloatingStripPosition::bottomCentre)
        x = visibleFrame.midX() - size.width / 2;
    const bool bottom = position == FloatingStripPosition::bottomLeft ||
                        position == FloatingStripPosition::bottomCentre ||
                        position == FloatingStripPosition::bottomRight;
    return {x, bottom ? visibleFrame.minY() + 12 : visibleFrame.maxY() - size.height - 12};
}

}  // namespace glim::app
