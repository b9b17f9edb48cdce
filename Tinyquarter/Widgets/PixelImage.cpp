/*
 * Renders a drawing function into images and keeps one per device size. draw works out how many
 * device pixels the target covers, and rendered returns the kept image or runs the function to
 * make it. Copies of a PixelImage share the cache through state_.
 */
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <cmath>

#include <QPainter>

namespace glim::app {

PixelImage::PixelImage(QSize size, Drawing drawing)
    : state_(std::make_shared<State>(State{size, std::move(drawing), {}})) {}

PixelImage PixelImage::fromImage(QImage image) {
    // The size is read before the image is moved into the closure.
    const QSize size = image.size();
    return PixelImage(size, [image = std::move(image)](QPainter& painter) {
        // Source mode copies the pixels with their alpha instead of blending them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, image.width(), image.height()), image);
    });
}

const QImage& PixelImage::rendered(QSize deviceSize) const {
    const auto key = std::make_pair(deviceSize.width(), deviceSize.height());
    const auto found = state_->renders.find(key);
    if (found != state_->renders.end()) return found->second;
    // An empty size still yields a 1 × 1 transparent image, which a painter can open. Otherwise a
    // 16 × 16 picture asked for at 48 × 32 is scaled by 3 and 2.
    QImage image(deviceSize.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!deviceSize.isEmpty() && !state_->size.isEmpty()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.scale(static_cast<double>(deviceSize.width()) / state_->size.width(),
                      static_cast<double>(deviceSize.height()) / state_->size.height());
        state_->drawing(painter);
    }
    // References into a std::map survive later insertions, so a returned image stays valid as more
    // sizes are added.
    return state_->renders.emplace(key, std::move(image)).first->second;
}

void PixelImage::draw(QPainter& painter, const QRectF& target, double opacity) const {
    if (target.isEmpty()) return;
    const QTransform& transform = painter.deviceTransform();
    // The device transform carries the device's pixel ratio as well as the painter's scale.
    const double scaleX = std::hypot(transform.m11(), transform.m12());
    const double scaleY = std::hypot(transform.m21(), transform.m22());
    const QSize device(static_cast<int>(std::lround(target.width() * scaleX)),
                       static_cast<int>(std::lround(target.height() * scaleY)));
    if (device.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(target, rendered(device));
    painter.restore();
}

}  // namespace glim::app
