#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"

#include <functional>

class QMenu;

namespace glim::app {

// What the status menu's items do. An empty action leaves its item disabled, whatever the model
// says: the surface it would open does not exist in this build.
struct StatusMenuActions {
    std::function<void()> togglePause;
    std::function<void()> toggleVisibility;
    std::function<void(OfficePresentation)> selectLayout;
    std::function<void(OwnerStatus)> selectOwnerStatus;
    std::function<void()> readWatchResult;
    std::function<void()> checkForUpdates;
    std::function<void()> openSetupGuide;
    std::function<void()> openSettings;
    std::function<void()> reportProblem;
    std::function<void()> quit;
};

struct StatusMenuContent {
    AppEdition edition = AppEdition::standard;
    StatusItemMenuSpec::State state{};
    // The menu stands in for a status item the desktop cannot show.
    bool withoutTray = false;
};

// Fills `menu` (emptied first) from the menu model: the local edition's header, the items with
// their actions, the Layout and "Your Status" submenus. No item has a key shortcut.
void fillStatusMenu(QMenu& menu, const StatusMenuContent& content, const StatusMenuActions& actions);

// "Your Status": a header, then the four statuses with their dots, `current` checked.
void fillOwnerStatusMenu(QMenu& menu, OwnerStatus current, const std::function<void(OwnerStatus)>& select);

}  // namespace glim::app
