/*
 * Reduces a configuration to the three values the controller acts on, and narrows them when a save
 * failed or no endpoint exists. Neither narrowing step can switch on a channel that its input has
 * off.
 */
#include "GlimReporting/Consent/ReportingConsentState.hpp"

#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::reporting {

ReportingConsentState ReportingConsentState::from(const Configuration& configuration) {
    return {configuration.usageStatisticsActive(), configuration.crashReportsActiveSinceDate(),
            configuration.usageBatchesPurgeGeneration};
}

ReportingConsentState ReportingConsentState::afterFailedSave(const ReportingConsentState& onDisk,
                                                             const ReportingConsentState& intended) {
    // Usage on in the file but off in the request gives off, and so does the reverse. The crash
    // start time comes from the file, never from the unsaved request.
    return {onDisk.usage && intended.usage, intended.crashSince ? onDisk.crashSince : std::nullopt,
            onDisk.purgeGeneration};
}

ReportingConsentState ReportingConsentState::reachable(bool hasEndpoint) const {
    if (hasEndpoint) return *this;
    // The purge generation survives, so it can still be passed on while both channels are off.
    return {false, std::nullopt, purgeGeneration};
}

}  // namespace glim::reporting
