#include "Tinyquarter/Tour/OfficeTourPanel.hpp"

namespace glim::app {

OfficeTourPanel::OfficeTourPanel(const QString& title, QWidget* content, bool passive) {
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    if (passive) {
        setWindowFlag(Qt::WindowTransparentForInput);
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

void OfficeTourPanel::resizeEvent(QResizeEvent* event) {
    FloatingPanel::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

}  // namespace glim::app
