#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Office/OfficeHoverCard.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// The views the office shows sessions in, made elsewhere; each is left out while missing.
struct OfficeSessionViews {
    std::function<std::shared_ptr<OfficeSessionPane>(const SurfaceContext&)> pane;
    std::function<std::shared_ptr<OfficeHoverCard>()> hoverCard;
};

// Fills the shell's office, floating bar and office window factories: one office controller,
// hosted under the bar or in the window as the shell's presentation decides.
void installOfficeSurfaces(ShellSurfaces& surfaces, AppEdition edition, std::shared_ptr<const Clock> clock,
                           std::shared_ptr<desktop::UserDefaults> defaults,
                           std::function<void()> playArrivalSound, OfficeSessionViews views = {});

}  // namespace glim::app
