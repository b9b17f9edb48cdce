/*
 * Builds the short text that says whether Antigravity can be used and what was found. availability
 * checks the data roots first and reports unavailable if none exists; otherwise it collects pieces
 * about the app, agy, the transcripts and the plugin and joins them with "; ". A missing plugin or
 * a missing agy changes the wording but not the available result. The agy version comes from
 * running the executable, and a known version is kept in versionCache_ under mutex_ so that later
 * calls need no new process.
 */
#include <unistd.h>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"
#include "GlimAdapterAntigravity/Plugin/AntigravityPlugin.hpp"
#include "GlimCore/Adapters/CLIRelease.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim::agy {

namespace {

constexpr double versionTimeLimit = 5;
constexpr std::size_t versionOutputLimit = 128'000;

// Puts no comma before the last item: a, b and c become "a, b and c", and two items become "a and
// b".
std::string proseList(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    if (items.size() == 1) return items.front();
    std::vector<std::string> head(items.begin(), items.end() - 1);
    return fmt::format("{} and {}", fmt::join(head, ", "), items.back());
}

// With no slash in the path, find_last_of gives npos and adding 1 wraps to 0, so the whole string
// is returned.
std::string lastComponent(const std::string& path) {
    const std::string standardized = sys::standardizePath(path);
    return standardized.substr(standardized.find_last_of('/') + 1);
}

std::string versionPiece(const std::optional<std::string>& version) {
    if (!version) return "agy version unknown";
    return fmt::format("agy {}{}", *version,
                       AgyRunner::isSupportedVersion(*version) ? "" : ", not supported");
}

}  // namespace

std::optional<std::string> AntigravityAdapter::agyVersion(std::stop_token stopToken) {
    {
        // The lock covers the cache alone and is released before agy starts, so a slow process
        // does not hold up other users of mutex_. Two callers that both find the cache empty may
        // each run agy.
        std::lock_guard lock(mutex_);
        if (versionCache_) return versionCache_;
    }
    if (!agyPath_) return std::nullopt;
    std::optional<std::string> version;
    try {
        ScriptExplainRunner runner(versionTimeLimit, versionOutputLimit);
        version = AgyRunner::versionSummary(
            runner.run(*agyPath_, {"--version"}, agyEnvironment(environment_), "", {}, stopToken));
    } catch (const CancellationError&) {
        // Cancellation is passed on, so a stopped caller does not mistake it for an unknown
        // version. Other standard exceptions give nullopt and leave the cache empty, so the next
        // call tries again.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (version) {
        std::lock_guard lock(mutex_);
        versionCache_ = version;
    }
    return version;
}

std::string AntigravityAdapter::pluginPiece() const {
    const std::string& directory = settings_.pluginDirectory;
    const std::string needsRepair =
        fmt::format("plugin at {} needs repair \xE2\x80\x94 run `glim doctor --fix antigravity`",
                    AntigravityPlugin::displayPath(directory));
    const std::optional<std::string> relay = hooks::PluginInstaller::installedRelay(pluginDirectoryURL());
    if (!relay) {
        // A missing relay has two meanings: nothing at the directory means the plugin was never
        // put there, while a directory without a readable relay calls for repair.
        if (!sys::existsThroughLinks(directory))
            return "plugin not installed \xE2\x80\x94 run `glim hooks install antigravity`";
        return needsRepair;
    }
    // The expected files are generated with the relay path that the installed plugin names, so the
    // status is judged for that relay.
    const hooks::GeneratedIntegrationStatus status =
        hooks::PluginInstaller::status(pluginFiles(fileLocation(*relay)), pluginDirectoryURL());
    if (status != hooks::GeneratedIntegrationStatus::current) return needsRepair;
    return setupNote() ? "plugin installed but turned off in Antigravity" : "plugin installed";
}

AdapterAvailability AntigravityAdapter::availability(std::stop_token stopToken) {
    std::vector<std::string> existing;
    for (const std::string& root : settings_.dataRoots) {
        if (sys::existsThroughLinks(root)) existing.push_back(root);
    }
    const auto shown = [](const std::vector<std::string>& paths) {
        std::vector<std::string> display;
        for (const std::string& path : paths) display.push_back(AntigravityPlugin::displayPath(path));
        return proseList(display);
    };
    if (existing.empty())
        return AdapterAvailability::unavailable("no Antigravity data at " + shown(settings_.dataRoots));

    std::vector<std::string> pieces;
    bool application = false;
    // The last component must match exactly: a root ending in "/antigravity" counts as the app,
    // one ending in "/antigravity-x" does not.
    for (const std::string& root : existing)
        application = application || lastComponent(root) == "antigravity";
    if (agyPath_ && application) {
        pieces.emplace_back("App and agy found");
    } else if (agyPath_) {
        pieces.emplace_back("agy found");
    } else if (application) {
        pieces.emplace_back("App found");
    }
    pieces.push_back("transcripts in " + shown(existing));
    pieces.push_back(pluginPiece());
    if (!agyPath_) {
        pieces.emplace_back("no agy, so no usage, Explain or Watch");
    } else {
        pieces.push_back(versionPiece(agyVersion(stopToken)));
        pieces.emplace_back("usage via agy");
    }
    return AdapterAvailability::available(fmt::format("{}", fmt::join(pieces, "; ")));
}

}  // namespace glim::agy
