#include "Tinyquarter/Tour/OfficeTourPanel.hpp"

#include "GlimDesktop/Floating/CompositingManager.hpp"
#include "GlimDesktop/Material/Material.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QRegion>

namespace glim::app {

OfficeTourPanel::OfficeTourPanel(const QString& title, QWidget* content, bool passive, double cornerRadius)
    : rounded_(cornerRadius > 0) {
    setWindowTitle(title);
    followControlPalette(*this);
    if (rounded_)
        desktop::Material::apply(*this, cornerRadius, false);
    else
        setAttribute(Qt::WA_TranslucentBackground);
    if (passive) {
        setWindowFlag(Qt::WindowTransparentForInput);
        // A managed window sits in a frame of the window manager's, which takes the clicks its
        // empty input shape lets through: a passive panel is one X window and nothing else.
        setWindowFlag(Qt::X11BypassWindowManagerHint);
        setWindowFlag(Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        setAcceptsKey(true);
        // Only `makeKey` hands it the keyboard: a bubble appearing must not take it from the HUD.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setContent(content ? content : new QWidget);
}

void OfficeTourPanel::setContent(QWidget* content) {
    if (content_ == content) return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
}

bool OfficeTourPanel::event(QEvent* event) {
    // Before the repaint, so that the shape and the pixels change together.
    if (event->type() == QEvent::UpdateRequest && cutsShape_) cutToPaintedShape();
    return FloatingPanel::event(event);
}

void OfficeTourPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    if (rounded_) return;
    cutsShape_ = !desktop::compositingManagerRunning();
    if (cutsShape_)
        cutToPaintedShape();
    else
        clearMask();
}

void OfficeTourPanel::resizeEvent(QResizeEvent* event) {
    FloatingPanel::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

void OfficeTourPanel::cutToPaintedShape() {
    if (!content_ || size().isEmpty()) return;
    QImage painted(size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    content_->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRegion shape(QBitmap::fromImage(painted.createAlphaMask(Qt::ThresholdAlphaDither)));
    if (shape != mask()) setMask(shape);
}

}  // namespace glim::app
