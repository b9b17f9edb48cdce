#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include "GlimDesktop/Notifications/Notifications.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// What the island takes from the shell.
struct IslandShell {
    // This process is the running copy: it holds the agent-session lock, or simulates.
    bool runningCopy = false;
    std::function<bool()> officeInView;
};

// The shell's island: a controller over its floating window on the active screen, asking the
// shell whether the office is in view, with the live notification where one is given.
// The live notification goes to `center` when this process is the running copy; none leaves the
// island to itself.
std::shared_ptr<IslandSurface> makeIsland(const SurfaceContext& context, IslandShell shell,
                                          AppEdition edition, std::shared_ptr<const Clock> clock,
                                          desktop::UserDefaults& defaults,
                                          std::shared_ptr<desktop::Notifications> center);
// A notification server with buttons answers on the bus.
bool supportsLiveActivities(const desktop::Notifications* center);

}  // namespace glim::app
