#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimDesktop/HotKeys/HotkeySpec.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPoint>

namespace glim::app {

// The guided office tour the first-run window hands over to. The window keeps it while it runs
// and drops it when it ends.
class OfficeTour {
public:
    virtual ~OfficeTour() = default;
    // The guide sets off from `feet` (global coordinates) on the screen there.
    virtual void start(QPoint feet) = 0;
    // Ends it without calling onFinish.
    virtual void stop() = 0;
    virtual void bringForward() = 0;
    virtual void officeShortcutPressed() = 0;
    virtual void hudShortcutPressed() = 0;

    // Set by the window: the tour is over and wants the window back.
    std::function<void()> onFinish;
};

// Who tours and the hot keys the tour's steps name; none for one that acts nowhere.
struct OfficeTourSetup {
    std::vector<HarnessIdentity> cast;
    std::optional<desktop::HotkeySpec> officeShortcut;
    std::optional<desktop::HotkeySpec> hudShortcut;
};

using OfficeTourFactory = std::function<std::unique_ptr<OfficeTour>(const OfficeTourSetup&)>;

}  // namespace glim::app
