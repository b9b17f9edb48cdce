/*
 * Turns each settings edit into a small change to a Configuration and hands it to write(), which
 * applies it to the file as it reads at that moment, tells the application and rebuilds the pages.
 * An edit made elsewhere to another setting since the pages were built is therefore kept. The
 * reporting consent is the one edit that needs the outcome too: it reads the file again afterwards
 * and passes on a consent even when the save failed.
 */
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "Tinyquarter/SettingsStore/ConfigurationWrites.hpp"

#include <exception>
#include <utility>

namespace glim::app {

// The context is held by reference and must outlive the writers.
SettingsWriters::SettingsWriters(const SettingsContext& context, Failure failed,
                                 std::function<void()> reloadPages)
    : context_(context), failed_(std::move(failed)), reloadPages_(std::move(reloadPages)) {}

// The change runs, if at all, before this returns, which is why the writers below can capture
// their arguments by reference.
bool SettingsWriters::write(const std::function<void(Configuration&)>& change) {
    std::optional<Configuration> saved;
    if (const std::optional<std::string> withoutHome = homeFolderProblem()) {
        // The file and every path it holds would otherwise be made from "/".
        if (failed_) failed_(*withoutHome);
    } else {
        try {
            // An exception from reading, changing or saving leaves `saved` empty, and that is what
            // keeps the callbacks below from running.
            saved = configurationWrites::rewrite(context_.store.url, change);
        } catch (const std::exception& error) {
            if (failed_) failed_(error.what());
        }
    }
    if (saved) {
        if (context_.onApprovalRemindersChanged)
            context_.onApprovalRemindersChanged(saved->approvalReminders);
        if (context_.onCirclesChanged) context_.onCirclesChanged(saved->circles);
        if (context_.onWatchPreferencesChanged) context_.onWatchPreferencesChanged(saved->watch);
    }
    // Needed after a failure as well: the control would otherwise go on showing a value that was
    // never stored.
    if (reloadPages_) reloadPages_();
    return saved.has_value();
}

void SettingsWriters::saveOfficeHotkey(const std::string& text) {
    write([&](Configuration& configuration) { configuration.officeHotkey = text; });
}

void SettingsWriters::saveGlobalHotkey(const std::string& text) {
    write([&](Configuration& configuration) { configuration.globalHotkey = text; });
}

void SettingsWriters::saveStandingInstruction(const std::string& text, OwnerStatus status, RequestKind kind) {
    write([&](Configuration& configuration) { configuration.setStandingInstruction(text, status, kind); });
}

// The member pointer picks the field, so one writer serves any setting held as a double.
void SettingsWriters::saveNumber(double value, double Configuration::*field) {
    write([&](Configuration& configuration) { configuration.*field = value; });
}

void SettingsWriters::saveApprovalOptIn(const std::string& harness, const std::string& key,
                                        const std::string& value) {
    // The indexing creates the harness's entry when it has none yet; its other keys stay as they
    // are.
    write([&](Configuration& configuration) { configuration.adapterSettings[harness][key] = value; });
}

void SettingsWriters::saveAdapterEnabled(const std::string& harness, bool enabled) {
    write([&](Configuration& configuration) {
        configurationWrites::setHarnessEnabled(configuration, harness, enabled);
    });
}

void SettingsWriters::saveCircleThresholds(std::int64_t failedRuns, std::int64_t repeatedCalls,
                                           std::int64_t minutesWithoutFiles) {
    write([&](Configuration& configuration) {
        // The three values share a type and go in by position, so a swapped pair would still
        // compile.
        configuration.circles = CirclesThresholds{failedRuns, repeatedCalls, minutesWithoutFiles};
    });
}

void SettingsWriters::saveRemindersEnabled(bool enabled) {
    write([&](Configuration& configuration) { configuration.approvalReminders.enabled = enabled; });
}

void SettingsWriters::saveReminderMinutes(const std::vector<std::int64_t>& minutes) {
    write([&](Configuration& configuration) { configuration.approvalReminders.minutes = minutes; });
}

void SettingsWriters::saveExplainProvider(const std::string& provider, const std::string& harness) {
    write([&](Configuration& configuration) {
        // An empty provider means no override: the entry is erased, as in resetExplainProvider,
        // not stored empty.
        if (provider.empty())
            configuration.explainHarnessOverrides.erase(harness);
        else
            configuration.explainHarnessOverrides[harness] = provider;
    });
}

void SettingsWriters::resetExplainProvider(const std::string& harness) {
    write([&](Configuration& configuration) { configuration.explainHarnessOverrides.erase(harness); });
}

void SettingsWriters::saveWatchLetterModel(const std::string& harness,
                                           const std::optional<std::string>& model) {
    write([&](Configuration& configuration) {
        // Only a missing model erases the entry. An empty string is still a model here and would
        // be stored, unlike the empty provider in saveExplainProvider.
        if (model)
            configuration.watch.letterModels[harness] = *model;
        else
            configuration.watch.letterModels.erase(harness);
    });
}

void SettingsWriters::saveWatchBudgets(std::int64_t callsPerSession, std::int64_t callsPerDay) {
    // Both limits go into one change, so they are saved together and the application hears of them
    // once.
    write([&](Configuration& configuration) {
        configuration.watch.callsPerSession = callsPerSession;
        configuration.watch.callsPerDay = callsPerDay;
    });
}

void SettingsWriters::saveSameHarnessWatch(bool allowed) {
    write([&](Configuration& configuration) { configuration.watch.allowsSameHarness = allowed; });
}

void SettingsWriters::saveWatcherEnabled(bool enabled, const std::string& harness) {
    write([&](Configuration& configuration) {
        // Stored the other way round: the set names the watchers that are off, so enabling erases
        // and disabling inserts. Repeating either leaves the configuration equal, and nothing is
        // saved.
        if (enabled)
            configuration.watch.disabledWatchers.erase(harness);
        else
            configuration.watch.disabledWatchers.insert(harness);
    });
}

reporting::ReportingConsentState SettingsWriters::saveReportingConsent(bool crash, bool on) {
    const Configuration before = SettingsConfigStore{context_.store.url}.load();
    // The user's wish is worked out on a separate copy, so that it is still known if the save
    // fails.
    Configuration intended = before;
    // One clock reading serves both the intended copy and the written one, so a crash reports'
    // start set now is the same in each.
    const Date now = context_.clock->now();
    configurationWrites::setReportingChannel(intended, crash, on, now);
    const bool saved = write([&](Configuration& configuration) {
        configurationWrites::setReportingChannel(configuration, crash, on, now);
    });
    // Read after the write, so the consent rests on what the file really holds. If usage is on in
    // the file and switching it off fails to save, the file still says on and `intended` says off,
    // and the consent leaves it off.
    const Configuration onDisk = SettingsConfigStore{context_.store.url}.load();
    const auto consent = saved ? reporting::ReportingConsentState::from(onDisk)
                               : reporting::ReportingConsentState::afterFailedSave(
                                     reporting::ReportingConsentState::from(onDisk),
                                     reporting::ReportingConsentState::from(intended));
    if (context_.onReportingConsentChanged) context_.onReportingConsentChanged(consent);
    return consent;
}

}  // namespace glim::app
