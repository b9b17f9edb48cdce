/*
 * Routes each key press one of three ways: to a typing field, into a queue while such a field is
 * awaited, or through keyForEvent to keyHandler.
 */
#include "Tinyquarter/Keys/KeyCatcherView.hpp"

#include "Tinyquarter/Keys/ForwardKeyPress.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"

#include <QKeyEvent>
#include <QPointer>

#include <utility>

namespace glim::app {

KeyCatcherView::KeyCatcherView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void KeyCatcherView::releaseTyping() {
    // The queue is emptied before sending, and the QPointer turns null if a press deletes the
    // field.
    std::vector<std::unique_ptr<QKeyEvent>> held = std::exchange(held_, {});
    const QPointer<QWidget> field = typingField ? typingField() : nullptr;
    for (const auto& pressed : held)
        if (field) forwardKeyPress(*pressed, *field);
}

void KeyCatcherView::keyPressEvent(QKeyEvent* event) {
    if (QWidget* field = typingField ? typingField() : nullptr) {
        // Earlier held presses go first, keeping the typed order.
        releaseTyping();
        forwardKeyPress(*event, *field);
        event->accept();
        return;
    }
    if (holdsTyping && holdsTyping()) {
        held_.emplace_back(event->clone());
        event->accept();
        return;
    }
    // No field is awaited any more, so stale presses must not reach a later one.
    held_.clear();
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
