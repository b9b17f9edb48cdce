#pragma once

#include <functional>
#include <memory>

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>

class QMenu;

namespace glim::desktop {

// The status item in the desktop's tray. A click is `onTrigger`; the context click, or a click
// with Control held, is `onContextMenu` with where the menu should open. GUI thread only.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual QString toolTip() const = 0;
    virtual void show() = 0;
    // Where the icon is on screen; empty when the tray does not say (a StatusNotifierItem host).
    virtual QRect iconGeometry() const { return {}; }
    // Opens `menu` at `position` and returns at once; the menu stays the caller's.
    virtual void popUp(QMenu& menu, QPoint position) = 0;

    std::function<void()> onTrigger;
    std::function<void(QPoint)> onContextMenu;

    // Whether the desktop has a tray host at all.
    static bool trayAvailable();
    // On QSystemTrayIcon.
    static std::unique_ptr<StatusItem> tray();
};

}  // namespace glim::desktop
