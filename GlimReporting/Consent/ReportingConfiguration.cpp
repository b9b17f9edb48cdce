/*
 * Settles which reporting channels may start and when crash reporting began. The file is read once
 * to decide, and a second time only when a start time has to be added. Both reads and the save sit
 * inside try blocks, so a failure turns into a configuration with less switched on and a logged
 * warning.
 */
#include "GlimReporting/Consent/ReportingConfiguration.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::reporting {

Configuration loadReportingConfiguration(const sys::Url& configurationFile, Date now) {
    Configuration configuration;
    try {
        configuration = ConfigurationLoader::load(configurationFile).configuration;
    } catch (const Error& error) {
        sys::Log("reporting")
            .warning("The configuration could not be read; reporting stays off: {}", error.description());
        return Configuration{};
    }
    // Only one case goes on to the stamp: disclosure shown, crash reports on and no start time
    // yet. A start time already in the file is kept, so later launches do not move it forward.
    if (!configuration.reportingDisclosureShown || !configuration.crashReportsEnabled ||
        configuration.crashReportsActiveSince)
        return configuration;
    try {
        // Read again so the stamp goes onto the file's present content, and hand its document to
        // the save along with the changed configuration.
        LoadedConfiguration fresh = ConfigurationLoader::load(configurationFile);
        Configuration stamped = fresh.configuration;
        stamped.crashReportsActiveSince = now.unixSeconds();
        if (!(stamped == fresh.configuration))
            ConfigurationLoader::save(stamped, configurationFile, fresh.document);
        return stamped;
    } catch (const Error& error) {
        sys::Log("reporting")
            .warning("Crash reports stay off for this launch: their start time could not be saved: {}",
                     error.description());
        // Only the copy in memory changes here. The file still says on without a start time, so
        // the next launch tries the stamp again.
        configuration.crashReportsEnabled = false;
        configuration.crashReportsActiveSince.reset();
        return configuration;
    }
}

}  // namespace glim::reporting
