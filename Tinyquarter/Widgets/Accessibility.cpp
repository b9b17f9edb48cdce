#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <QAccessibleWidget>
#include <QWidget>

namespace glim::app {
namespace {

constexpr const char* roleProperty = "glimAccessibleRole";

// The toolkit's interface of a widget with its own actions listed first.
class WidgetWithActions final : public QAccessibleWidget {
public:
    WidgetWithActions(QWidget* widget, QAccessible::Role role, AccessibleActions& actions)
        : QAccessibleWidget(widget, role), actions_(actions) {}

    QStringList actionNames() const override {
        return actions_.accessibleActionNames() + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (actions_.accessibleActionNames().contains(name))
            actions_.doAccessibleAction(name);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    AccessibleActions& actions_;
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid()) return nullptr;
    const auto shown = static_cast<QAccessible::Role>(role.toInt());
    if (auto* actions = dynamic_cast<AccessibleActions*>(widget))
        return new WidgetWithActions(widget, shown, *actions);
    return new QAccessibleWidget(widget, shown);
}

}  // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget.setProperty(roleProperty, static_cast<int>(role));
}

QAccessible::Role accessibleRole(const QWidget& widget) {
    const QVariant role = widget.property(roleProperty);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::NoRole;
}

}  // namespace glim::app
