/*
 * Reduces the gathered facts to the blind harnesses and the names of the watched ones, and turns
 * blind facts into the entries the bars take.
 */
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchSummary.hpp"

#include <variant>

namespace glim::app::integration {

namespace {

namespace setup = hooks::IntegrationSetup;

bool watchedOrNeedsRepair(const setup::Watch& watch) {
    return std::holds_alternative<setup::Watch::Watched>(watch.value) ||
           std::holds_alternative<setup::Watch::NeedsRepair>(watch.value);
}

}  // namespace

IntegrationWatchSummary IntegrationWatchSummary::make(const SettingsDiagnostics::Facts& facts) {
    IntegrationWatchSummary summary{.blind = facts.blindWatches()};
    for (const SettingsDiagnostics::WatchFact& fact : facts.watches) {
        // Presence has three states here: only a known "not installed" is skipped, while an
        // unknown one passes. The test for a watch must precede the dereference below.
        if (!fact.enabled || !fact.watch || fact.installed == false) continue;
        if (watchedOrNeedsRepair(*fact.watch)) summary.watchedNames.push_back(fact.name);
    }
    return summary;
}

UnwatchedHarnesses unwatchedHarnesses(const std::vector<SettingsDiagnostics::WatchFact>& blind) {
    UnwatchedHarnesses result;
    for (const SettingsDiagnostics::WatchFact& fact : blind)
        result.push_back({fact.name, fact.variant, fact.id});
    return result;
}

}  // namespace glim::app::integration
