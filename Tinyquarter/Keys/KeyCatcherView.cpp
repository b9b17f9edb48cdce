#include "Tinyquarter/Keys/KeyCatcherView.hpp"

#include "Tinyquarter/Keys/ForwardKeyPress.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"

#include <QKeyEvent>

namespace glim::app {

KeyCatcherView::KeyCatcherView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void KeyCatcherView::keyPressEvent(QKeyEvent* event) {
    if (QWidget* field = typingField ? typingField() : nullptr) {
        forwardKeyPress(*event, *field);
        event->accept();
        return;
    }
    const std::optional<Key> key = keyForEvent(keyStrokeFor(*event));
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (keyHandler) keyHandler(*key);
}

bool KeyCatcherView::focusNextPrevChild(bool) {
    return false;
}

}  // namespace glim::app
