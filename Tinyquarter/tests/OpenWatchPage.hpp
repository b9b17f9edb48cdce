#pragma once

#include "Tinyquarter/Settings/Watch/WatchSettingsPage.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"

namespace glim::app::testing {

// The window's Watch page, selected and rendered from the file; null when the window has none.
inline WatchSettingsPage* openWatchPage(SettingsWindow& window) {
    for (int index = 0; index < window.pageCount(); ++index) {
        if (window.label(index) != "Watch") continue;
        window.selectPage(index);
        window.reloadPages();
        return &dynamic_cast<WatchSettingsPage&>(window.page(index));
    }
    return nullptr;
}

}  // namespace glim::app::testing
