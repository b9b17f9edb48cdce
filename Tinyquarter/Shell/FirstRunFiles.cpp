/*
 * Decides whether first run is due, from an empty marker file and from what the watches say about
 * each harness. Only the marker's existence counts, never its content. Without it, one enabled
 * harness that was already wired is enough to skip first run.
 */
#include "Tinyquarter/Shell/FirstRunFiles.hpp"

#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Diagnostics/UntrustedHarnesses.hpp"

#include <cstring>
#include <filesystem>
#include <variant>

namespace glim::app::firstRunFiles {
namespace {

const sys::Log log("shell");

using Watch = hooks::IntegrationSetup::Watch;
using BlindReason = hooks::IntegrationSetup::BlindReason;

// Wiring that needs repair is not set up: its settings may not even be readable.
bool wiredBefore(const SettingsDiagnostics::WatchFact& fact) {
    if (!fact.enabled || !fact.watch) return false;
    if (std::holds_alternative<Watch::NeedsRepair>(fact.watch->value)) return false;
    const auto* blind = std::get_if<Watch::Blind>(&fact.watch->value);
    // Blind for a reason other than NotHooked still counts as wired, and so does a watch that is
    // neither blind nor in need of repair.
    return blind == nullptr || !std::holds_alternative<BlindReason::NotHooked>(blind->reason.value);
}

}  // namespace

bool markerExists(const std::string& configurationDirectory) {
    // With an error code the check does not throw; a path that cannot be examined counts as having
    // no marker.
    std::error_code error;
    return std::filesystem::exists(configurationDirectory + "/" + markerName, error);
}

std::optional<std::string> writeMarker(const std::string& configurationDirectory) {
    if (std::optional<std::string> withoutHome = configurationFolderWithoutHome(configurationDirectory))
        return withoutHome;
    std::error_code error;
    // A failure here is not returned at once. The write below then fails as well, and the folder's
    // error is reported in preference to the write's, being the earlier cause.
    std::filesystem::create_directories(configurationDirectory, error);
    const std::string path = configurationDirectory + "/" + markerName;
    try {
        sys::writeFileAtomically(path, "");
        return std::nullopt;
    } catch (const sys::SystemError& failure) {
        const std::string reason = error ? error.message() : std::string(std::strerror(failure.code()));
        log.warning("cannot write {}; first run will be checked again: {}", path, reason);
        return reason;
    }
}

// Takes the path of the marker itself, where markerExists takes its folder.
bool isFirstRunNeeded(const std::string& markerPath, const SettingsDiagnostics::Facts& facts) {
    std::error_code error;
    if (std::filesystem::exists(markerPath, error)) return false;
    for (const auto& fact : facts.watches) {
        if (wiredBefore(fact)) return false;
    }
    return true;
}

std::optional<std::set<HarnessID>> untrustedHarnesses(const SettingsDiagnostics::Facts& facts) {
    // The namespace is spelled out because the bare name would find this very function first.
    return app::untrustedHarnesses(facts.blindWatches());
}

}  // namespace glim::app::firstRunFiles
