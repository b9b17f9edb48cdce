/*
 * Keeps a texture as an immutable shared record of one premultiplied image and a pixel rectangle,
 * so cutting a sub-texture makes a new record but copies no pixels. Pixels come in through
 * fromImage, which settles the one stored format the later readers rely on. Going out, toImage
 * cuts the rectangle from the image, and enlarged trims and scales that cut and keeps it in the
 * record. A handle without a record is the empty texture, so the readers test for that before they
 * touch the data.
 */
#include "GlimSceneGraph/Textures/Texture.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glim::sg {
namespace {

constexpr QImage::Format storedFormat = QImage::Format_ARGB32_Premultiplied;

// image() returns a reference, so the empty texture needs an object that outlives the call.
const QImage& nullImage() {
    static const QImage image;
    return image;
}

// The smallest rectangle holding every pixel of `image` that is not fully transparent; empty
// when there is none. Sprites are drawn in cells with clear margins that blending would only
// walk over.
QRect visibleBounds(const QImage& image) {
    // The bounds start inside out, so the first visible pixel sets all four, and a right still at
    // -1 means none was found. Visible pixels at (2, 1) and (5, 3) give a 4 × 3 rectangle, as
    // QRect's corners are inclusive.
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

Texture Texture::fromImage(const QImage& image) {
    if (image.isNull()) return {};
    QImage stored = image.format() == storedFormat ? image : image.convertToFormat(storedFormat);
    // Taken before the move below: braces initialise from left to right, so `stored` would already
    // have given up its pixels.
    const QRect rect = stored.rect();
    return Texture(std::make_shared<const Data>(Data{std::move(stored), rect, 0, {}}));
}

Texture Texture::fromRgba(std::span<const std::uint8_t> rgba, int width, int height) {
    if (width < 1 || height < 1) return {};
    // Multiplied as size_t, since the product of two large sides can overflow an int.
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgba.size() != pixels * 4) return {};
    const QImage view(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
    // convertToFormat copies, so the texture never points into the caller's bytes.
    return fromImage(view.convertToFormat(storedFormat));
}

Texture Texture::subTexture(const Rect& unitRect) const {
    if (!data_) return {};
    // lround has no defined result for infinities and NaN, so they are turned away before the
    // arithmetic.
    if (!std::isfinite(unitRect.origin.x) || !std::isfinite(unitRect.origin.y) ||
        !std::isfinite(unitRect.size.width) || !std::isfinite(unitRect.size.height))
        return {};
    const Rect unit = unitRect.standardised();
    const QRect& outer = data_->rect;
    const double width = outer.width();
    const double height = outer.height();
    // Edges are rounded, not widths, so neighbouring cells meet without gap or overlap: thirds of
    // 64 pixels become 0–21, 21–43 and 43–64.
    const auto left = static_cast<int>(std::lround(outer.left() + unit.minX() * width));
    const auto right = static_cast<int>(std::lround(outer.left() + unit.maxX() * width));
    // Unit y runs up and pixel y down, so maxY gives the top: for y from 0.5 to 1 of 32 rows, top
    // is 0 and bottom is 16.
    const auto top = static_cast<int>(std::lround(outer.top() + (1 - unit.maxY()) * height));
    const auto bottom = static_cast<int>(std::lround(outer.top() + (1 - unit.minY()) * height));
    return Texture(std::make_shared<const Data>(
        Data{data_->image, QRect(left, top, right - left, bottom - top), 0, {}}));
}

bool Texture::isEmpty() const {
    return !data_ || data_->rect.isEmpty();
}

Size Texture::size() const {
    if (!data_) return {};
    return {static_cast<double>(data_->rect.width()), static_cast<double>(data_->rect.height())};
}

QRect Texture::pixelRect() const {
    return data_ ? data_->rect : QRect();
}

const QImage& Texture::image() const {
    return data_ ? data_->image : nullImage();
}

QImage Texture::toImage() const {
    if (isEmpty()) return {};
    const QRect& rect = data_->rect;
    if (data_->image.rect().contains(rect)) return data_->image.copy(rect);
    QImage image(rect.size(), storedFormat);
    // A new QImage holds uninitialised pixels, and the drawing below covers only the part that
    // overlaps the image.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), data_->image, rect);
    return image;
}

const Texture::Enlarged& Texture::enlarged(int scale) const {
    static const Enlarged nothing;
    if (isEmpty()) return nothing;
    // One result is kept per record and shared by its handles. Asking for another scale overwrites
    // it, also for a caller still holding the earlier reference.
    if (data_->enlargedScale != scale) {
        const QImage shown = toImage();
        const QRect visible = visibleBounds(shown);
        const int factor = std::max(scale, 1);
        QImage cut = visible.isEmpty() ? QImage() : shown.copy(visible);
        if (factor > 1 && !cut.isNull()) {
            cut = cut.scaled(cut.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        // The offset grows with the pixels: a first visible pixel at (3, 2) and scale 4 give (12,
        // 8).
        data_->enlarged = {std::move(cut), visible.topLeft() * factor};
        data_->enlargedScale = scale;
    }
    return data_->enlarged;
}

}  // namespace glim::sg
