/*
 * Narrows the blind watch facts to the harnesses whose reason is Untrusted. Collecting into a set
 * gives a harness one entry however many facts name it.
 */
#include "Tinyquarter/Diagnostics/UntrustedHarnesses.hpp"

#include <variant>

namespace glim::app {

namespace setup = hooks::IntegrationSetup;

std::optional<std::set<HarnessID>> untrustedHarnesses(
    const std::vector<SettingsDiagnostics::WatchFact>& blind) {
    std::set<HarnessID> untrusted;
    for (const SettingsDiagnostics::WatchFact& fact : blind) {
        // A fact with no watch gives no reason, so it can't mark its harness.
        if (!fact.watch) continue;
        const auto* blindWatch = std::get_if<setup::Watch::Blind>(&fact.watch->value);
        if (blindWatch && std::holds_alternative<setup::BlindReason::Untrusted>(blindWatch->reason.value)) {
            untrusted.insert(fact.id);
        }
    }
    if (untrusted.empty()) return std::nullopt;
    return untrusted;
}

}  // namespace glim::app
