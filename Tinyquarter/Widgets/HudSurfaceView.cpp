/*
 * Works out the tint again at each paint from the current appearance, so a change of appearance
 * needs nothing more than a repaint. Key presses are turned into commands for the handler, and the
 * focus policy follows whether a handler is set.
 */
#include "Tinyquarter/Widgets/HudSurfaceView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Widgets/HudTint.hpp"

#include <QKeyEvent>
#include <QPainter>

namespace glim::app {

HudSurfaceView::HudSurfaceView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, [this] { update(); });
}

// An empty function takes the handler away and with it the ability to take focus.
void HudSurfaceView::setKeyHandler(std::function<void(Key)> handler) {
    keyHandler_ = std::move(handler);
    setFocusPolicy(keyHandler_ ? Qt::StrongFocus : Qt::NoFocus);
}

void HudSurfaceView::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    update();
}

void HudSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    HudTint::forAppearance(desktop::appearanceFor(this), opaque_).draw(painter, QRectF(rect()));
}

void HudSurfaceView::keyPressEvent(QKeyEvent* event) {
    if (keyHandler_) {
        if (const auto key = keyForEvent(keyStrokeFor(*event))) {
            event->accept();
            keyHandler_(*key);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void HudSurfaceView::mousePressEvent(QMouseEvent* event) {
    // An ignored mouse event would go on to the parent widget; accepting it ends its journey here.
    event->accept();
}

void HudSurfaceView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace glim::app
