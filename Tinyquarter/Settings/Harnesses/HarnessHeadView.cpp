/*
 * Paints a round head image and a ring over its edge; without an accent the ring takes a label
 * colour looked up at each paint.
 */
#include "Tinyquarter/Settings/Harnesses/HarnessHeadView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/HexColour.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

HarnessHeadView::HarnessHeadView(std::optional<PixelImage> image, const std::optional<std::string>& accentHex,
                                 const std::string& name)
    : image_(std::move(image)) {
    setFixedSize(32, 32);
    if (accentHex) ring_ = colourFromHexString(*accentHex);
    setAccessibleName(QString::fromStdString(name));
}

void HarnessHeadView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-point pen is centred on the circle, so half a point of inset keeps the whole stroke
    // inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (image_) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.save();
        painter.setClipPath(clip);
        image_->draw(painter, QRectF(rect()));
        // Lifts the circular clip, which would cut away the outer half of the ring.
        painter.restore();
    }
    painter.setPen(QPen(ring_.value_or(palette::tertiaryLabel().in(this)), 1));
    painter.drawEllipse(circle);
}

}  // namespace glim::app
