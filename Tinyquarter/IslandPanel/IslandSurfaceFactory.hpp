#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"
#include "Tinyquarter/Shell/ShellSurfaces.hpp"

#include <memory>

namespace glim::app {

class AppDelegate;

// The shell's island: a controller over its floating window on the active screen, asking the
// shell whether the office is in view, with the live notification where one is given.
std::shared_ptr<IslandSurface> makeIsland(const SurfaceContext& context, AppDelegate& shell, AppEdition edition,
                                          std::shared_ptr<const Clock> clock, desktop::UserDefaults& defaults,
                                          std::unique_ptr<IslandLiveActivity> live);

}  // namespace glim::app
