/*
 * Implements StatusItem on a QSystemTrayIcon. The constructor turns the icon's activation signal
 * into onTrigger or onContextMenu, and the other calls pass straight through to the icon or the
 * menu. The class is local to this code, so callers get one only through tray() and set the two
 * callbacks on it afterwards.
 */
#include "GlimDesktop/StatusItem/StatusItem.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace glim::desktop {
namespace {

class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem() {
        QObject::connect(
            &icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
                // The signal carries no modifiers, so Control is read when it arrives. Reasons
                // other than Context and Trigger, such as DoubleClick, reach neither callback, and
                // an unset callback is skipped.
                const bool control = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
                if (reason == QSystemTrayIcon::Context || (reason == QSystemTrayIcon::Trigger && control)) {
                    if (onContextMenu) onContextMenu(QCursor::pos());
                } else if (reason == QSystemTrayIcon::Trigger) {
                    if (onTrigger) onTrigger();
                }
            });
    }

    void setIcon(const QIcon& icon) override { icon_.setIcon(icon); }
    void setToolTip(const QString& text) override { icon_.setToolTip(text); }
    QString toolTip() const override { return icon_.toolTip(); }
    void show() override { icon_.show(); }
    QRect iconGeometry() const override { return icon_.geometry(); }
    void popUp(QMenu& menu, QPoint position) override { menu.popup(position); }

private:
    QSystemTrayIcon icon_;
};

}  // namespace

bool StatusItem::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<StatusItem> StatusItem::tray() {
    return std::make_unique<TrayStatusItem>();
}

}  // namespace glim::desktop
