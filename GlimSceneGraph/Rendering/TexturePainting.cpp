#include "GlimSceneGraph/Rendering/TexturePainting.hpp"

#include <cmath>

namespace glim::sg {
namespace {

// The whole number of device pixels per texture pixel when `target` is `source` enlarged by
// one, on whole pixels of a device that only shifts by whole pixels; else 0.
int wholeScale(const QPainter& painter, const QRectF& target, const QRect& source) {
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx()) ||
        device.dy() != std::floor(device.dy()))
        return 0;
    const double across = target.width() / source.width();
    if (across < 1 || across != std::floor(across) || target.height() != across * source.height()) return 0;
    if (target.left() != std::floor(target.left()) || target.top() != std::floor(target.top())) return 0;
    return static_cast<int>(across);
}

}  // namespace

void paintTexture(QPainter& painter, const Texture& texture, const QRectF& target, bool mirrorX,
                  bool mirrorY) {
    if (texture.isEmpty() || target.isEmpty()) return;
    const QImage& image = texture.image();
    const QRect source = texture.pixelRect();
    const QRect visible = source.intersected(image.rect());
    if (visible.isEmpty()) return;
    if (!mirrorX && !mirrorY && visible == source) {
        if (const int scale = wholeScale(painter, target, source); scale > 0) {
            const auto& enlarged = texture.enlarged(scale);
            if (!enlarged.image.isNull())
                painter.drawImage(target.topLeft() + enlarged.offset, enlarged.image);
        } else {
            painter.drawImage(target, image, source);
        }
        return;
    }
    // Map the texture's pixel grid onto the target (turned round where mirrored) and draw only
    // the pixels the image has.
    const double scaleX = target.width() / source.width();
    const double scaleY = target.height() / source.height();
    painter.save();
    painter.translate(mirrorX ? target.right() : target.left(), mirrorY ? target.bottom() : target.top());
    painter.scale(mirrorX ? -scaleX : scaleX, mirrorY ? -scaleY : scaleY);
    painter.drawImage(QRectF(visible.translated(-source.topLeft())), image, visible);
    painter.restore();
}

}  // namespace glim::sg
