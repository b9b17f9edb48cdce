#pragma once

#include "GlimDesktop/Appearance/AppearanceOptions.hpp"

#include <QColor>
#include <QRectF>

class QPainter;

namespace glim::app {

// The HUD surface's tint and hairline border, drawn over whatever lies below the card.
struct HudTint {
    QColor fill;
    QColor border;

    bool operator==(const HudTint&) const = default;

    // `opaque` when nothing can show through: reduce transparency is on, or no compositing
    // manager runs and a translucent fill would blend with black.
    static HudTint forAppearance(const desktop::AppearanceOptions& appearance, bool opaque);

    static constexpr double cornerRadius = 14;
    void draw(QPainter& painter, const QRectF& bounds) const;
};

}  // namespace glim::app
