/*
 * Paints a pixel symbol at a whole multiple of its size, dimmed while disabled and framed while
 * focused.
 */
#include "Tinyquarter/Settings/Rules/SymbolButton.hpp"

#include "Tinyquarter/Widgets/PixelSymbol.hpp"

#include <QPainter>

#include <algorithm>

namespace glim::app {

// The colour is kept by reference and must outlive the button; paintEvent resolves it anew for
// this widget each time.
SymbolButton::SymbolButton(std::string symbol, int points, const Colour& colour, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), points_(points), colour_(colour) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(std::string symbol, const std::string& description) {
    symbol_ = std::move(symbol);
    setAccessibleName(QString::fromStdString(description));
    update();
}

QSize SymbolButton::sizeHint() const {
    return {points_, points_};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = colour_.in(this);
    if (!isEnabled()) colour.setAlphaF(colour.alphaF() * 0.4);
    // Whole pixels of the 9-pixel glyph, centred, so it is never smoothed into a blur.
    const int scale = std::max(1, points_ / pixelSymbol::pixels);
    // At 13 points the scale is 13 / 9 = 1 and the side 9; at 18 points, 2 and 18.
    const int side = scale * pixelSymbol::pixels;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    pixelSymbol::draw(painter, square, symbol_, colour);
    if (hasFocus()) {
        painter.setPen(QPen(colour, 1));
        // A one-pixel outline reaches one pixel past its rectangle.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace glim::app
