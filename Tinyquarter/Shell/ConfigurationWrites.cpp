/*
 * Changes the configuration file by loading it afresh, editing a copy and saving only when the
 * copy differs. The loaded document goes back to the loader with every save. Failures are handled
 * in two ways: rewrite and turnOffHarness let them reach the caller, while the reporting functions
 * log them and return a result the caller can act on, or nothing.
 */
#include "Tinyquarter/Shell/ConfigurationWrites.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <algorithm>
#include <exception>

namespace glim::app::configurationWrites {
namespace {

const sys::Log log("shell");

}  // namespace

// The result carries the change whether or not a save was needed. A throw from the load, the
// change or the save leaves the caller with no configuration.
Configuration rewrite(const sys::Url& url, const std::function<void(Configuration&)>& change) {
    const LoadedConfiguration loaded = ConfigurationLoader::load(url);
    Configuration changed = loaded.configuration;
    change(changed);
    if (changed != loaded.configuration) ConfigurationLoader::save(changed, url, loaded.document);
    return changed;
}

Configuration turnOffHarness(const sys::Url& url, const std::string& harness) {
    return rewrite(url, [&harness](Configuration& configuration) {
        auto& disabled = configuration.disabledAdapters;
        // The harness is added at most once but erased from the enabled list wherever it occurs,
        // so a second call changes nothing and writes nothing.
        if (std::find(disabled.begin(), disabled.end(), harness) == disabled.end()) disabled.push_back(harness);
        std::erase(configuration.enabledAdapters, harness);
    });
}

std::optional<Configuration> markDisclosureShown(const sys::Url& url, Date now) {
    try {
        return rewrite(url, [now](Configuration& configuration) {
            // Leaving early keeps the first start time: a later call must not move
            // crashReportsActiveSince forward.
            if (configuration.reportingDisclosureShown) return;
            configuration.reportingDisclosureShown = true;
            if (configuration.crashReportsEnabled) configuration.crashReportsActiveSince = now.unixSeconds();
        });
    } catch (const std::exception& error) {
        log.warning("cannot record that the reporting disclosure was shown: {}", error.what());
        return std::nullopt;
    }
}

// None means the file could not be read, so nothing was changed. A failed save still gives a
// state, made from both the stored and the intended consent.
std::optional<reporting::ReportingConsentState> storeReportingAnswer(const sys::Url& url, bool answer, Date now) {
    LoadedConfiguration loaded;
    try {
        loaded = ConfigurationLoader::load(url);
    } catch (const std::exception& error) {
        log.warning("cannot read the configuration to store the reporting answer: {}", error.what());
        return std::nullopt;
    }
    const Configuration& read = loaded.configuration;
    Configuration intended = read;
    intended.reportingDisclosureShown = true;
    intended.usageStatisticsEnabled = answer;
    intended.crashReportsEnabled = answer;
    if (!answer) {
        intended.crashReportsActiveSince.reset();
        // Batches are owed for deletion only if statistics were on and the disclosure had been
        // shown. Each such refusal gets a new generation: after 4 comes 5, and a purge that
        // reports 4 then no longer clears the flag.
        if (read.reportingDisclosureShown && read.usageStatisticsEnabled) {
            intended.usageBatchesPendingDeletion = true;
            intended.usageBatchesPurgeGeneration = read.usageBatchesPurgeGeneration + 1;
        }
    } else if (!(read.reportingDisclosureShown && read.crashReportsEnabled && read.crashReportsActiveSince)) {
        // A repeated yes keeps its old start time. A new one is set when the disclosure, the crash
        // reports or the start time was missing before.
        intended.crashReportsActiveSince = now.unixSeconds();
    }
    const auto consent = reporting::ReportingConsentState::from(intended);
    if (intended == read) return consent;
    try {
        ConfigurationLoader::save(intended, url, loaded.document);
    } catch (const std::exception& error) {
        log.warning("cannot store the reporting answer: {}", error.what());
        return reporting::ReportingConsentState::afterFailedSave(reporting::ReportingConsentState::from(read), consent);
    }
    return consent;
}

void usageBatchesPurged(const sys::Url& url, std::int64_t generation) {
    try {
        rewrite(url, [generation](Configuration& configuration) {
            // A purge finished for an older generation must leave the flag set, since a later
            // refusal still waits for its own purge.
            if (configuration.usageBatchesPurgeGeneration == generation) configuration.usageBatchesPendingDeletion = false;
        });
    } catch (const std::exception& error) {
        log.warning("cannot record that the owed usage batches were purged: {}", error.what());
    }
}

}  // namespace glim::app::configurationWrites
