#pragma once

#include "GlimTesting/DesktopPatience.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/tests/desktop/OfficePaneDriver.hpp"

#include <QApplication>

#include <memory>

namespace glim::app::testing {

// The composed program's popover once it shows, its list drawn and the keyboard on it; none when
// it does not within the desktop's patience.
inline std::shared_ptr<PopoverController> openedPopover(const ProgramComposition& program) {
    std::shared_ptr<PopoverController> popover;
    const bool shown = within(glim::testing::desktopPatience, [&] {
        popover = program.shownPopover.lock();
        return popover && popover->isShown() && popover->controller().isOpen() &&
               !popover->controller().renderedItems().empty() &&
               QApplication::focusWidget() == popover->controller().view();
    });
    return shown ? popover : nullptr;
}

}  // namespace glim::app::testing
