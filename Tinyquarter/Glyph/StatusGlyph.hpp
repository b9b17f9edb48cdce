#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>

#include <QColor>
#include <QSize>

class QPainter;

// The built-in status glyph: a 16 × 16 pixel face on an 18 × 18 canvas for each state, and the
// marks painted over whichever glyph is shown (the local edition's tile, the owner-status dot and
// the hand-off envelope). The office art's glyph frames replace the faces when they load.
namespace glim::app::StatusGlyph {

enum class Frame { base, nod, blink };

struct Image {
    PixelImage image;
    // Drawn in one colour only and recoloured where it is shown.
    bool isTemplate = false;
};

// The canvas of every glyph, in points.
inline constexpr int canvas = 18;

// Six entries: quiet base; working base, nod and blink; blocked base; errored base.
std::optional<Image> image(GlyphState state, Frame frame);

// None for available.
std::optional<QColor> dotColour(OwnerStatus status);

// One composite glyph into `painter`, whose device is the 18 × 18 canvas (y down): the base over
// the whole of it, then each mark that applies.
void drawDecorated(QPainter& painter, const PixelImage& base, QSize size, bool localEdition,
                   const std::optional<QColor>& dot, bool handoff);

}  // namespace glim::app::StatusGlyph
