#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <span>

namespace glim::sg {

// A picture for sprites and tiles: a shared premultiplied image and the pixel rectangle of it
// that this texture shows. Copies are cheap handles to the same texture; textures compare equal
// only when they are the same texture (one made from the same pixels again is another), which
// is what caches and "is this still the shut-door frame" checks rely on.
//
// A texture's size in points is its pixel size. Every texture is drawn nearest-neighbour, so
// pixel art stays sharp at whole scales; there is no smoothing to switch on.
class Texture {
public:
    // The empty texture: no pixels, size 0 × 0. All empty textures are equal.
    Texture() = default;

    // A texture of the whole image, kept as ARGB32 premultiplied (converted once here).
    // A null image gives the empty texture.
    static Texture fromImage(const QImage& image);
    // Straight-alpha RGBA bytes, four per pixel, rows from the top. Bytes that do not make
    // exactly width × height pixels (or a side below 1) give the empty texture.
    static Texture fromRgba(std::span<const std::uint8_t> rgba, int width, int height);

    // The part of this texture inside `unitRect`, given in unit coordinates of this texture with
    // the origin at its bottom left: (0, 0.5, 0.25, 0.5) of a 64 × 32 image is its top-left
    // 16 × 16 cell. Edges are rounded to whole pixels (half away from zero); a rectangle that
    // reaches outside the image shows transparent pixels there. It shares this texture's
    // pixels. A rectangle with a non-finite value, or a sub-texture of the empty texture, gives
    // the empty texture.
    Texture subTexture(const Rect& unitRect) const;

    bool isEmpty() const;
    Size size() const;
    // The pixels shown, in the image's own top-left coordinates; may reach outside the image.
    QRect pixelRect() const;
    // The shared premultiplied image (a null image for the empty texture).
    const QImage& image() const;
    // A premultiplied copy of exactly the pixels shown, transparent outside the image.
    QImage toImage() const;
    // The pixels shown, each repeated `scale` times across and down (scale at least 1), cut to
    // the smallest rectangle that holds every pixel that is not fully transparent: drawn over a
    // picture at `offset` device pixels from the texture's top left, without a transform, this
    // gives the same device pixels as stretching the whole texture, at a fraction of the cost.
    // Made on first use and kept for the last scale asked; the GUI thread's painting is its only
    // user, so the copy needs no lock. A texture with nothing to show gives a null image.
    struct Enlarged {
        QImage image;
        QPoint offset;
    };
    const Enlarged& enlarged(int scale) const;

    bool operator==(const Texture& other) const { return data_ == other.data_; }

private:
    struct Data {
        QImage image;
        QRect rect;
        mutable int enlargedScale = 0;
        mutable Enlarged enlarged;
    };

    explicit Texture(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    std::shared_ptr<const Data> data_;
};

}  // namespace glim::sg
