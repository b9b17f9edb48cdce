/*
 * Wraps the content in a surface and pads that surface with layout margins, into which the shadow
 * is painted. One flag decides the margins, the size `sizeFor` returns and whether `paintEvent`
 * draws anything. So `setShadowed` has to run before `sizeFor`, or the size leaves out or wrongly
 * adds the shadow's room.
 */
#include "Tinyquarter/Hud/HudCardView.hpp"

#include "Tinyquarter/Widgets/HudSurfaceView.hpp"
#include "Tinyquarter/Widgets/HudTint.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace glim::app {

HudCardView::HudCardView(QWidget& content, QWidget* parent)
    : QWidget(parent), surface_(new HudSurfaceView(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* holder = new QVBoxLayout(surface_);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(&content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface_);
}

void HudCardView::setShadowed(bool shadowed) {
    if (shadowed == shadowed_) return;
    shadowed_ = shadowed;
    const int room = margin();
    // The margins are 12 above and 24 below, still 36 together, so `sizeFor` stays right. The
    // shadow, shifted down by 6, then reaches exactly to the card's edges.
    layout()->setContentsMargins(room, room - shadowDrop, room, room + shadowDrop);
    update();
}

int HudCardView::margin() const {
    return shadowed_ ? shadowRadius : 0;
}

QSize HudCardView::sizeFor(QSize surfaceSize) const {
    return surfaceSize + QSize(2 * margin(), 2 * margin());
}

QRect HudCardView::surfaceRect() const {
    return surface_->geometry();
}

void HudCardView::paintEvent(QPaintEvent*) {
    if (!shadowed_) return;
    // A blur drawn as rings that fade outward from the surface's rounded outline.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF base = QRectF(surface_->geometry()).translated(0, shadowDrop);
    for (int ring = shadowRadius; ring >= 1; --ring) {
        // The filled rings overlap, so the darkness adds up towards the surface: ring 18 weighs
        // 1/19, ring 1 weighs 18/19.
        const double weight = 1.0 - static_cast<double>(ring) / (shadowRadius + 1);
        QPainterPath path;
        path.addRoundedRect(base.adjusted(-ring, -ring, ring, ring), HudTint::cornerRadius + ring,
                            HudTint::cornerRadius + ring);
        painter.fillPath(path,
                         QColor::fromRgbF(0, 0, 0, static_cast<float>(shadowOpacity * weight * weight / 6)));
    }
}

}  // namespace glim::app
