#pragma once

#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <memory>

namespace glim::app {

// The surfaces the shell has made from its factories and holds now: a start-up makes most of
// them, a pause lets them go (a windowed pause keeps the office and its window), and each is none
// while its factory is empty or made nothing. The shell owns them; the fan-out, the routing and
// the menus read them.
struct LiveSurfaces {
    std::shared_ptr<WatchSurface> watch;
    std::shared_ptr<ExplainSurface> explanation;
    std::shared_ptr<PopoverSurface> popover;
    std::shared_ptr<HudSurface> hud;
    std::shared_ptr<IslandSurface> island;
    std::shared_ptr<NotificationsSurface> notifications;
    std::shared_ptr<OfficeSurface> office;
    std::shared_ptr<StripSurface> strip;
    std::shared_ptr<OfficeWindowSurface> officeWindow;
    // Made once, at the first showing, and kept.
    std::shared_ptr<SettingsSurface> settings;
};

}  // namespace glim::app
