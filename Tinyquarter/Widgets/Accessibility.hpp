#pragma once

#include <QAccessible>
#include <QStringList>

class QWidget;

namespace glim::app {

// A widget with accessible actions of its own beside the toolkit's (a rule row's "Show details"),
// which assistive tools list and run. It needs an accessible role (`setAccessibleRole`).
class AccessibleActions {
public:
    virtual QStringList accessibleActionNames() const = 0;
    virtual void doAccessibleAction(const QString& name) = 0;

protected:
    ~AccessibleActions() = default;
};

// Gives a widget its accessibility role; one factory answers for every widget so marked.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
QAccessible::Role accessibleRole(const QWidget& widget);

}  // namespace glim::app
