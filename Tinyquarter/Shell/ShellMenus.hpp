#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimDesktop/StatusItem/StatusItem.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Menu/StatusMenu.hpp"
#include "Tinyquarter/Shell/LiveSurfaces.hpp"

#include <functional>
#include <memory>

#include <QObject>
#include <QPoint>

class QMenu;

namespace glim::app {

// The shell's menus: the status menu, popped up at the status item or, without a tray, kept in
// the office window's menu bar; the windowed office's "Your Status" menu; and the office window's
// own key actions. A popped-up menu exists only while it is open. GUI thread only.
class ShellMenus : public QObject {
    Q_OBJECT

public:
    // What the menus take from the shell besides its surfaces; the status item outlives them.
    struct Shell {
        AppEdition edition = AppEdition::standard;
        // None without a tray.
        desktop::StatusItem* statusItem = nullptr;
        // The status menu as it would open now.
        std::function<StatusItemMenuSpec::State()> state;
        // The status menu's items but reading the Watch's letter, which follows the Watch in force.
        StatusMenuActions actions;
        // The office window's Settings… key, whether or not this build has a settings window.
        std::function<void()> showSettings;
        std::function<void()> togglePopover;
        // While first run holds the start back no menu opens at the status item.
        std::function<bool()> firstRunInFront;
    };

    // `surfaces` outlives the menus.
    ShellMenus(const LiveSurfaces& surfaces, Shell shell, QObject* parent = nullptr);
    ~ShellMenus() override;

    void fillStatusMenu(QMenu& menu);
    void showStatusMenu(QPoint position);
    // "Your Status" at `screenPoint`, `current` checked.
    void showOwnerStatusMenu(OwnerStatus current, QPoint screenPoint);
    // The office window was made: its key actions and, without a tray, its menu bar.
    void installWindowActions();
    // The menu popped up last, while it is open.
    QMenu* openMenu() const { return openMenu_.get(); }

private:
    // Keeps `menu` as the open one until it hides.
    void popUp(std::unique_ptr<QMenu> menu);

    const LiveSurfaces& surfaces_;
    Shell shell_;
    std::unique_ptr<QMenu> openMenu_;
    QMenu* windowStatusMenu_ = nullptr;
};

}  // namespace glim::app
