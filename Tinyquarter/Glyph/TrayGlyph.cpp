/*
 * Turns a status glyph into tray images: pixels recolours and scales it, padded centres that on a
 * square, and icon collects both kinds into one QIcon. Templates get their outline before scaling,
 * so it grows with the glyph.
 */
#include "Tinyquarter/Glyph/TrayGlyph.hpp"

#include <algorithm>

#include <QPainter>

namespace glim::app::TrayGlyph {
namespace {

const QRgb outline = qRgba(0x1C, 0x1A, 0x18, 0xFF);

// Outside the image counts as clear, so the outline search can look past the border.
bool filled(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) != 0;
}

// White where the template draws; the outline on every clear pixel beside a drawn one.
QImage whiteWithOutline(const QImage& shape) {
    QImage result(shape.size(), QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    for (int y = 0; y < shape.height(); ++y) {
        for (int x = 0; x < shape.width(); ++x) {
            if (filled(shape, x, y)) {
                result.setPixel(x, y, qRgba(0xFF, 0xFF, 0xFF, 0xFF));
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                // All eight neighbours count, and they are read from `shape` rather than `result`,
                // so outline pixels do not breed more outline. Hole pixels that touch the face
                // take the outline colour as well.
                for (int dx = -1; dx <= 1 && !edge; ++dx) edge = filled(shape, x + dx, y + dy);
            }
            if (edge) result.setPixel(x, y, outline);
        }
    }
    return result;
}

}  // namespace

QImage pixels(const StatusGlyph::Image& glyph, int scale, bool paused) {
    scale = std::clamp(scale, 1, 4);
    QImage base = glyph.image.pixels().convertToFormat(QImage::Format_ARGB32);
    if (glyph.isTemplate) base = whiteWithOutline(base);
    QImage result(base.size() * scale, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // With smoothing off, each source pixel becomes a solid `scale` × `scale` block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(paused ? 0.5 : 1.0);
    painter.drawImage(QRect(QPoint(0, 0), result.size()), base);
    return result;
}

QImage padded(const StatusGlyph::Image& glyph, int side, bool paused) {
    // Whole division: 48 / 18 is 2, giving 36 pixels and a margin of 6; 22 gives 1 and a margin of
    // 2. Below 18 the scale stays 1 and the edges are cut off.
    const int scale = std::max(1, side / StatusGlyph::canvas);
    const QImage drawn = pixels(glyph, scale, paused);
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(QPoint((side - drawn.width()) / 2, (side - drawn.height()) / 2), drawn);
    return result;
}

QIcon icon(const StatusGlyph::Image& glyph, bool paused) {
    QIcon result;
    for (int scale = 1; scale <= 4; ++scale)
        result.addPixmap(QPixmap::fromImage(pixels(glyph, scale, paused)));
    for (int side : {22, 24, 48}) result.addPixmap(QPixmap::fromImage(padded(glyph, side, paused)));
    return result;
}

}  // namespace glim::app::TrayGlyph
