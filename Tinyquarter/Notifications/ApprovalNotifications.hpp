#pragma once

#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Shell/ShellSurfaces.hpp"

#include <memory>

namespace glim::app {

// The shell's notifications: a controller over the shell's queue, store and adapters that has
// asked for permission; none before the shell has made its queue.
std::shared_ptr<NotificationsSurface> makeApprovalNotifications(const SurfaceContext& context, AppDelegate& shell,
                                                                std::shared_ptr<desktop::Notifications> center,
                                                                std::shared_ptr<const Clock> clock);

}  // namespace glim::app
