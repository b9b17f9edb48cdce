#pragma once

#include <optional>
#include <set>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

namespace glim::app {

// The blind harnesses whose hooks are not trusted; none when there is none.
std::optional<std::set<HarnessID>> untrustedHarnesses(
    const std::vector<SettingsDiagnostics::WatchFact>& blind);

}  // namespace glim::app
