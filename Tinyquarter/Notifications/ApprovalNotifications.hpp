#pragma once

#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"
#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// The desktop's notification server on the session bus, keeping what it shows in the state
// directory's notifications.json; `ownSound` sounds where the server plays none.
std::shared_ptr<desktop::Notifications> makeNotificationCenter(
    const Configuration& configuration, AppEdition edition,
    std::optional<desktop::FreedesktopNotifications::Options::OwnSound> ownSound);

// What the notifications take from the shell: its running adapters and store, its queue, and what
// a notification's View brings up.
struct NotificationShell {
    const adapters::Runtime* runtime = nullptr;
    std::shared_ptr<ApprovalQueue> queue;
    std::function<void()> showQueue;
};

// The shell's notifications: a controller over the shell's queue, store and adapters that has
// asked for permission; none before the shell has made its runtime and queue.
std::shared_ptr<NotificationsSurface> makeApprovalNotifications(
    const SurfaceContext& context, NotificationShell shell, std::shared_ptr<desktop::Notifications> center,
    std::shared_ptr<const Clock> clock);

}  // namespace glim::app
