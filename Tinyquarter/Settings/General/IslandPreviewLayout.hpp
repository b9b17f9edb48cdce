#pragma once

#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"

#include <optional>

#include <QRectF>

namespace glim::app {

// The screen top the alert preview imitates. Linux reports no notch or island, so plain is all
// this build meets; the others keep the drawing whole.
enum class PreviewDisplay { plain, notch, dynamicIsland };

// One frame of the preview's alert: the island opens over 0.48 s, the character's animation plays
// and holds, then the island closes over 0.48 s.
struct IslandPreviewFrame {
    // The animation is over: the preview rests.
    bool over = false;
    // How far the island has opened, 0.48 when fully.
    double open = 0;
    // Where the island hangs, y-up in the preview's 228 by 112 points.
    QRectF base;
    bool attached = false;
    // Seconds since the character began to leave; none before.
    std::optional<double> sinceLeaving;
    // Seconds since the character began to arrive.
    double sinceArriving = 0;

    bool operator==(const IslandPreviewFrame&) const = default;
};

IslandPreviewFrame layoutIsland(IslandPreferences::Animation animation, PreviewDisplay display, bool final,
                                double elapsed);

}  // namespace glim::app
