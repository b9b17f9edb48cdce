/*
 * Takes a snapshot of the attached screens and picks one from such a list, by identifier or by
 * point. Both lookups fall back to the first element, so they depend on attachedScreens putting
 * the primary there.
 */
#include "Tinyquarter/Geometry/ScreenFrame.hpp"

#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace glim::app {

namespace {

ScreenFrame frameOf(const QScreen& screen) {
    return {stableIdentifier(screen), screen.geometry(), screen.availableGeometry()};
}

std::optional<ScreenFrame> primaryOf(const std::vector<ScreenFrame>& screens) {
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

}  // namespace

std::vector<ScreenFrame> attachedScreens() {
    std::vector<ScreenFrame> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) screens.push_back(frameOf(*primary));
    // The primary is already in the list, so it is skipped here to keep it from appearing twice.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) screens.push_back(frameOf(*screen));
    return screens;
}

std::optional<ScreenFrame> targetScreen(const std::optional<std::string>& pinned,
                                        const std::vector<ScreenFrame>& screens) {
    if (pinned) {
        // `pinned` holds a value here, so a screen without an identifier cannot match.
        const auto found = std::ranges::find(screens, pinned, &ScreenFrame::identifier);
        if (found != screens.end()) return *found;
    }
    return primaryOf(screens);
}

std::optional<ScreenFrame> screenAt(QPoint point, const std::vector<ScreenFrame>& screens) {
    // Tests the full geometry, so a point over a panel or dock still finds its screen.
    const auto found = std::ranges::find_if(
        screens, [&](const ScreenFrame& screen) { return screen.geometry.contains(point); });
    if (found != screens.end()) return *found;
    return primaryOf(screens);
}

}  // namespace glim::app
