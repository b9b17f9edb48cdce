/*
 * Places scaled pixel art in a view by halving the leftover space on each axis, which is negative
 * where the art overflows.
 */
#include "Tinyquarter/Geometry/CenteredPixelFrame.hpp"

#include "GlimScene/Scene/OfficeScene.hpp"

namespace glim::app {
namespace {

// Integer division truncates towards zero, so -3 / 2 would give -1; this gives -((3 + 1) / 2) =
// -2.
int halfRoundedDown(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

QRect centeredPixelFrame(QSize view, QSize content) {
    const int scale =
        scene::OfficeScene::integerScale(view.width(), view.height(), content.width(), content.height());
    const QSize shown = content * scale;
    return {halfRoundedDown(view.width() - shown.width()), halfRoundedDown(view.height() - shown.height()),
            shown.width(), shown.height()};
}

}  // namespace glim::app
