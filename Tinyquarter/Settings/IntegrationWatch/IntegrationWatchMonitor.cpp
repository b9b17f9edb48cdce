/*
 * Runs a blocking gather function away from the GUI thread, at the start, on a timer and on
 * request, and passes its facts to `apply`. There they become a summary, which is kept and
 * reported only if it differs from the last one. Two flags keep gatherings from overlapping.
 */
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"

#include <exception>
#include <utility>

#include <QPointer>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::app {

IntegrationWatchMonitor::IntegrationWatchMonitor(Gather gather, desktop::UiTimers& timers)
    : gather_(std::move(gather)), timers_(timers) {}

void IntegrationWatchMonitor::start() {
    if (timer_) return;
    refresh();
    QPointer<IntegrationWatchMonitor> self(this);
    timer_ = timers_.repeating(interval, [self] {
        if (self) self->refresh();
    });
}

void IntegrationWatchMonitor::refresh() {
    if (inFlight_) {
        // Several requests during one gathering set the same flag, so they lead to one further
        // run.
        refreshAgain_ = true;
        return;
    }
    inFlight_ = true;
    runGathering();
}

MainTask IntegrationWatchMonitor::runGathering() {
    std::optional<SettingsDiagnostics::Facts> facts;
    try {
        // The worker gets its own copy of the function and so does not read this object's member.
        auto gathering = offMain(this, [gather = gather_] { return gather(); });
        facts = co_await gathering;
    } catch (const std::exception& error) {
        sys::Log("settings").warning("The integration watch could not gather its facts: {}", error.what());
    }
    // Cleared before `apply`, so a callback that asks for a refresh starts one at once. After a
    // failure or empty facts, the last summary stays.
    inFlight_ = false;
    if (facts) apply(*facts);
    if (refreshAgain_) {
        refreshAgain_ = false;
        refresh();
    }
}

void IntegrationWatchMonitor::apply(const SettingsDiagnostics::Facts& facts) {
    // Called for every set of facts, even when the summary is unchanged, and before `summary_` is
    // updated.
    if (onFacts) onFacts(facts);
    integration::IntegrationWatchSummary next = integration::IntegrationWatchSummary::make(facts);
    if (next == summary_) return;
    summary_ = std::move(next);
    if (onChange) onChange(summary_);
}

IntegrationWatchMonitor::Gather IntegrationWatchMonitor::standardGather(SettingsConfigStore store,
                                                                        hooks::RelayExecutable launch) {
    return [store = std::move(store),
            launch = std::move(launch)]() -> std::optional<SettingsDiagnostics::Facts> {
        const SettingsConfigStore::Reading reading = store.read();
        if (reading.failure) return std::nullopt;
        const auto registry = adapters::AdapterCatalogue::registry();
        return SettingsDiagnostics::gather(reading.configuration, launch, *registry, {});
    };
}

}  // namespace glim::app
