#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"
#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <memory>

namespace glim::app {

// The desktop's notification server on the session bus, keeping what it shows in the state
// directory's notifications.json; `ownSound` sounds where the server plays none.
std::shared_ptr<desktop::Notifications> makeNotificationCenter(
    const Configuration& configuration, AppEdition edition,
    std::optional<desktop::FreedesktopNotifications::Options::OwnSound> ownSound);

// The shell's notifications: a controller over the shell's queue, store and adapters that has
// asked for permission; none before the shell has made its queue.
std::shared_ptr<NotificationsSurface> makeApprovalNotifications(
    const SurfaceContext& context, AppDelegate& shell, std::shared_ptr<desktop::Notifications> center,
    std::shared_ptr<const Clock> clock);

}  // namespace glim::app
