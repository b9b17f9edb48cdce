#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/Surfaces/UnwatchedHarness.hpp"

// Until the popover's own summary of its seam gives way to this one, this one lives in a namespace of
// its own: two classes of one qualified name would break the program's one-definition rule.
namespace glim::app::integration {

// Which harnesses' sessions run unseen and which are watched, as the popover and the office show it.
struct IntegrationWatchSummary {
    // In the order of the facts.
    std::vector<SettingsDiagnostics::WatchFact> blind{};
    std::vector<std::string> watchedNames{};

    // Blind: enabled, installed and blind for any reason. Watched: enabled with the state watched or
    // needs-repair, installed or of unknown presence; a harness of unknown presence is never blind.
    static IntegrationWatchSummary make(const SettingsDiagnostics::Facts& facts);

    bool operator==(const IntegrationWatchSummary&) const = default;
};

// Name and sprite variant of each blind harness, in order, as the bars take them.
UnwatchedHarnesses unwatchedHarnesses(const std::vector<SettingsDiagnostics::WatchFact>& blind);

}  // namespace glim::app::integration
