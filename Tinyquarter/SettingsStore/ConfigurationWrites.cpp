/*
 * Edits a configuration in memory and wraps such edits in read, change and save steps on the file.
 * The plain rewrites let errors through to the caller, while the disclosure, answer and purge
 * functions log them and carry on. Both ways of changing consent here end in settleReporting,
 * which compares the channels before and after, so the earlier state has to be taken before the
 * flags change.
 */
#include "Tinyquarter/SettingsStore/ConfigurationWrites.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"

#include <algorithm>
#include <exception>

namespace glim::app::configurationWrites {
namespace {

const sys::Log log("shell");

// What follows a change of consent from the channels that were on before: the purge owed when
// usage went off, and the crash reports' start.
void settleReporting(Configuration& configuration, bool usageWasOn, bool crashWasOn, Date now) {
    if (usageWasOn && !configuration.usageStatisticsEnabled) {
        configuration.usageBatchesPendingDeletion = true;
        // The number tells this purge from an earlier one still under way. If purge 3 is running
        // when usage is switched on and off again, the file owes 4, and usageBatchesPurged(3)
        // leaves the debt standing.
        configuration.usageBatchesPurgeGeneration += 1;
    }
    if (!configuration.reportingDisclosureShown || !configuration.crashReportsEnabled) {
        // A start of 1000 survives another "on" at 2000, but switching off at 2000 and on at 3000
        // gives 3000. Reports that were on without a recorded start get one now.
        configuration.crashReportsActiveSince.reset();
    } else if (!(crashWasOn && configuration.crashReportsActiveSince)) {
        configuration.crashReportsActiveSince = now.unixSeconds();
    }
}

}  // namespace

Configuration rewrite(const sys::Url& url, const std::function<void(Configuration&)>& change) {
    // A failed read throws before the change is run.
    const LoadedConfiguration loaded = ConfigurationLoader::load(url);
    Configuration changed = loaded.configuration;
    change(changed);
    if (changed != loaded.configuration) ConfigurationLoader::save(changed, url, loaded.document);
    return changed;
}

Configuration turnOffHarness(const sys::Url& url, const std::string& harness) {
    return rewrite(
        url, [&harness](Configuration& configuration) { setHarnessEnabled(configuration, harness, false); });
}

void setHarnessEnabled(Configuration& configuration, const std::string& harness, bool enabled) {
    auto& listed = configuration.enabledAdapters;
    auto& disabled = configuration.disabledAdapters;
    const auto contains = [&harness](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), harness) != list.end();
    };
    if (enabled) {
        std::erase(disabled, harness);
        // An empty list is left empty: adding one harness would turn "no restriction" into "only
        // this one". With "a" listed, enabling "b" gives "a" and "b".
        if (!listed.empty() && !contains(listed)) listed.push_back(harness);
        return;
    }
    if (!contains(disabled)) disabled.push_back(harness);
    std::erase(listed, harness);
}

void setReportingChannel(Configuration& configuration, bool crash, bool on, Date now) {
    const bool shown = configuration.reportingDisclosureShown;
    // A flag stored as on before the disclosure does not count, so clearing it below owes no
    // purge.
    const bool usageWasOn = shown && configuration.usageStatisticsEnabled;
    const bool crashWasOn = shown && configuration.crashReportsEnabled;
    if (!shown) {
        // Clears both stored flags so that switching one channel on does not bring the other with
        // it: with usage stored as on, switching crash reports on leaves usage off.
        configuration.usageStatisticsEnabled = false;
        configuration.crashReportsEnabled = false;
        if (on) configuration.reportingDisclosureShown = true;
    }
    (crash ? configuration.crashReportsEnabled : configuration.usageStatisticsEnabled) = on;
    settleReporting(configuration, usageWasOn, crashWasOn, now);
}

std::optional<Configuration> markDisclosureShown(const sys::Url& url, Date now) {
    try {
        return SettingsConfigStore{url}.markReportingDisclosureShown(now).first;
    } catch (const std::exception& error) {
        log.warning("cannot record that the reporting disclosure was shown: {}", error.what());
        return std::nullopt;
    }
}

std::optional<reporting::ReportingConsentState> storeReportingAnswer(const sys::Url& url, bool answer,
                                                                     Date now) {
    LoadedConfiguration loaded;
    try {
        loaded = ConfigurationLoader::load(url);
    } catch (const std::exception& error) {
        log.warning("cannot read the configuration to store the reporting answer: {}", error.what());
        return std::nullopt;
    }
    // The configuration as read is kept untouched beside the intended one, to settle the change
    // against and to fall back on if the save fails.
    const Configuration& read = loaded.configuration;
    Configuration intended = read;
    intended.reportingDisclosureShown = true;
    intended.usageStatisticsEnabled = answer;
    intended.crashReportsEnabled = answer;
    settleReporting(intended, read.usageStatisticsActive(), read.crashReportsActive(), now);
    const auto consent = reporting::ReportingConsentState::from(intended);
    // Repeating an answer already stored leaves the file alone but still returns the consent to
    // apply.
    if (intended == read) return consent;
    try {
        ConfigurationLoader::save(intended, url, loaded.document);
    } catch (const std::exception& error) {
        log.warning("cannot store the reporting answer: {}", error.what());
        return reporting::ReportingConsentState::afterFailedSave(reporting::ReportingConsentState::from(read),
                                                                 consent);
    }
    return consent;
}

void usageBatchesPurged(const sys::Url& url, std::int64_t generation) {
    try {
        rewrite(url, [generation](Configuration& configuration) {
            // Compared inside the change, so against the generation the file holds now, not one
            // read earlier.
            if (configuration.usageBatchesPurgeGeneration == generation)
                configuration.usageBatchesPendingDeletion = false;
        });
    } catch (const std::exception& error) {
        log.warning("cannot record that the owed usage batches were purged: {}", error.what());
    }
}

}  // namespace glim::app::configurationWrites
