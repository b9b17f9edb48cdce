#include "GlimSceneGraph/Rendering/TexturePainting.hpp"

namespace glim::sg {

void paintTexture(QPainter& painter, const Texture& texture, const QRectF& target, bool mirrorX, bool mirrorY) {
    if (texture.isEmpty() || target.isEmpty()) return;
    const QImage& image = texture.image();
    const QRect source = texture.pixelRect();
    const QRect visible = source.intersected(image.rect());
    if (visible.isEmpty()) return;
    if (!mirrorX && !mirrorY && visible == source) {
        painter.drawImage(target, image, source);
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
