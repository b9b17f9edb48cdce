#pragma once

#include <QAccessible>

class QWidget;

namespace glim::app {

// Gives a widget its accessibility role; one factory answers for every widget so marked.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
QAccessible::Role accessibleRole(const QWidget& widget);

}  // namespace glim::app
