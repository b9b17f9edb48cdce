#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <string>
#include <string_view>

#include <QImage>
#include <QWidget>

class QPainter;

namespace glim::app {

// Small named glyphs of our own ("pencil", "hammer", "chevron.right", …) drawn as 9 × 9 pixel
// art in one colour, never smoothed. An unknown name draws nothing.
namespace pixelSymbol {

inline constexpr int pixels = 9;

bool exists(std::string_view name);
// The glyph tinted `colour` (its shape composed with the colour); a null image for an unknown name.
QImage image(std::string_view name, const QColor& colour);
// The glyph scaled without smoothing over `rect`.
void draw(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& colour);

}  // namespace pixelSymbol

// A glyph of pixelSymbol filling the view in a palette colour.
class PixelSymbolView : public QWidget {
public:
    PixelSymbolView(std::string name, const Colour& colour, QWidget* parent = nullptr);

    const std::string& name() const { return name_; }
    const Colour& colour() const { return *colour_; }
    void setColour(const Colour& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    const Colour* colour_;
};

}  // namespace glim::app
