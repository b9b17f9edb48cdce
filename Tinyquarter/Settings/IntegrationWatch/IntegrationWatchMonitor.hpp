#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchSummary.hpp"
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

namespace glim::app {

// Gathers the integration facts every two minutes and whenever asked, one gathering at a time, and
// reports when the summary of blind and watched harnesses changes. GUI thread only; the gathering
// runs on a worker.
class IntegrationWatchMonitor : public QObject {
public:
    // Blocking; none when the facts cannot be had now.
    using Gather = std::function<std::optional<SettingsDiagnostics::Facts>()>;

    static constexpr double interval = 120.0;

    IntegrationWatchMonitor(Gather gather, desktop::UiTimers& timers);

    // A refresh now, then one every interval. Once.
    void start();
    // Gathers fresh facts; asked while one gathering runs, it runs exactly one more after it.
    void refresh();
    // Reports facts gathered elsewhere too.
    void apply(const SettingsDiagnostics::Facts& facts);

    const integration::IntegrationWatchSummary& summary() const { return summary_; }
    bool isGathering() const { return inFlight_; }

    // The configuration read strictly from `store` (a malformed file gives no facts, so that tick
    // changes nothing), gathered with this launch's relay over the built-in harnesses.
    static Gather standardGather(SettingsConfigStore store, hooks::RelayExecutable launch);

    std::function<void(const integration::IntegrationWatchSummary&)> onChange;
    std::function<void(const SettingsDiagnostics::Facts&)> onFacts;

private:
    MainTask runGathering();

    Gather gather_;
    desktop::UiTimers& timers_;
    integration::IntegrationWatchSummary summary_{};
    std::unique_ptr<desktop::UiTimer> timer_;
    bool inFlight_ = false;
    bool refreshAgain_ = false;
};

}  // namespace glim::app
