/*
 * Translates the monitor's summary into the popover's own types and supplies the factory for its
 * warning cards. The unqualified `IntegrationWatchSummary` is the popover's type, the one in
 * `integration` the monitor's.
 */
#include "Tinyquarter/Settings/IntegrationWatch/PopoverIntegrationWatch.hpp"

#include <algorithm>

#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningView.hpp"

namespace glim::app {

IntegrationWatchSummary popoverIntegrationWatch(const integration::IntegrationWatchSummary& summary) {
    IntegrationWatchSummary shown{.watchedNames = summary.watchedNames};
    for (const SettingsDiagnostics::WatchFact& fact : summary.blind) {
        shown.blind.push_back(BlindHarness{fact.id, fact.name, fact.name});
    }
    return shown;
}

UnwatchedWarningViewFactory unwatchedWarningCards(const IntegrationWatchMonitor& monitor) {
    // The factory may outlive the monitor, so it holds a guarded pointer.
    const QPointer<const IntegrationWatchMonitor> watch(&monitor);
    return [watch](const BlindHarness& harness, AgentIconRenderer* icons, std::function<void()> onSetUp,
                   std::function<void()> onTurnOff) -> QWidget* {
        // This bare fact serves when the monitor is gone or the harness has since left the blind
        // list; otherwise the current fact replaces it.
        SettingsDiagnostics::WatchFact fact{.id = harness.harness, .name = harness.displayName};
        if (watch) {
            const auto& blind = watch->summary().blind;
            const auto found = std::ranges::find(blind, harness.harness, &SettingsDiagnostics::WatchFact::id);
            if (found != blind.end()) fact = *found;
        }
        return new UnwatchedWarningView(fact, icons, std::move(onSetUp), std::move(onTurnOff));
    };
}

}  // namespace glim::app
