#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace glim::app {

// A control that Tab reached, and whether the window showed it: the window drawn with the
// keyboard there differs, where the control is, from the window drawn with the keyboard nowhere.
struct TabStop {
    QWidget* widget;
    std::string name;
    bool showsFocus;
};

// What a person would call the control in a failure: its text or accessible name, and its class.
inline std::string describedStop(const QWidget& widget) {
    QString name = widget.accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button && name.isEmpty())
        name = button->text();
    if (name.isEmpty()) name = widget.objectName();
    return name.toStdString() + " (" + widget.metaObject()->className() + ")";
}

// Tab as a person presses it: at what has the keyboard, else at `window`.
inline void pressTab(QWidget& window) {
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(focused, &tab);
}

// Tab pressed until `control` has the keyboard: whether it did within `most` presses.
inline bool tabReaches(QWidget& control, int most = 80) {
    for (int press = 0; press < most && QApplication::focusWidget() != &control; ++press)
        pressTab(*control.window());
    return QApplication::focusWidget() == &control;
}

// The stops of `window` in the order Tab reaches them from what has the keyboard now, once round,
// up to a control that keeps Tab for itself, or `most` presses at most. The window must be
// active, as a person's would be.
inline std::vector<TabStop> tabStops(QWidget& window, int most = 80) {
    std::vector<TabStop> stops;
    for (int press = 0; press < most; ++press) {
        pressTab(window);
        QWidget* reached = QApplication::focusWidget();
        if (reached == nullptr) break;
        if (!stops.empty() && (reached == stops.front().widget || reached == stops.back().widget)) break;
        const QRect place(reached->mapTo(&window, QPoint(0, 0)), reached->size());
        const QImage shown = window.grab(place).toImage();
        reached->clearFocus();
        const QImage unshown = window.grab(place).toImage();
        reached->setFocus(Qt::TabFocusReason);
        stops.push_back({reached, describedStop(*reached), shown != unshown});
    }
    return stops;
}

}  // namespace glim::app
