#pragma once

#include "GlimSceneGraph/Textures/Texture.hpp"

#include <QPainter>
#include <QRectF>

namespace glim::sg {

// Draws `texture` into the device rectangle `target`, mirrored as asked, without smoothing;
// the parts of a sub-texture that lie outside its image stay clear.
void paintTexture(QPainter& painter, const Texture& texture, const QRectF& target, bool mirrorX,
                  bool mirrorY);

}  // namespace glim::sg
