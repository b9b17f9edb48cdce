#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "GlimCore/Configuration/ConfigurationDocument.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

using AdapterSettings = std::map<std::string, std::map<std::string, std::string>>;

// The adapter settings a local build takes over from the installed one.
constexpr std::string_view sharedAdapterSettingKeys[] = {"socketPath", "spoolPath"};

// The two settings of the standard edition's file that a local build shares; every other key is
// ignored, so a newer or older installed build's file still serves.
struct ConfigurationPaths {
    std::optional<std::string> stateDirectoryPath{};
    std::optional<AdapterSettings> adapterSettings{};
};

// The configuration file's path; a location that names no local file is refused.
std::string localFilePath(const sys::Url& url) {
    std::optional<std::string> path = sys::pathFromFileURL(url.text());
    if (!path) throw sys::SystemError("open", EINVAL, url.text());
    return *path;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The file's bytes, or none when nothing is there.
std::optional<std::string> readIfPresent(const std::string& path) {
    try {
        return sys::readFile(path, ConfigurationLoader::maximumFileSize);
    } catch (const sys::SystemError& error) {
        if (error.code() == ENOENT || error.code() == ENOTDIR) return std::nullopt;
        throw;
    }
}

std::optional<ConfigurationPaths> readStandardPaths() {
    try {
        const std::optional<std::string> bytes =
            readIfPresent(localFilePath(configurationFileURL(AppEdition::standard)));
        if (!bytes) return std::nullopt;
        const nlohmann::json document = json::parseJson(*bytes);
        return ConfigurationPaths{json::optional<std::string>(document, "stateDirectoryPath"),
                                  json::optional<AdapterSettings>(document, "adapterSettings")};
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace

LoadedConfiguration ConfigurationLoader::load(const sys::Url& url) {
    const std::string path = localFilePath(url);
    // A FIFO that another process holds open would block the read forever, on the GUI thread.
    if (const std::optional<sys::PathInfo> info = sys::statIfAny(path);
        info && info->type != sys::FileType::regular)
        throw ConfigurationError::notRegularFile(url);
    const std::optional<std::string> bytes = readIfPresent(path);
    if (!bytes) return LoadedConfiguration{};
    try {
        Configuration configuration;
        fromJson(json::parseJson(*bytes), configuration);
        // Kept for the next save: its numbers as written, so a key this build does not know keeps
        // 2.50 and 1e2 as they are.
        nlohmann::json document(json::parseOrderedJson(*bytes, json::Numbers::asWritten));
        return LoadedConfiguration{std::move(configuration), std::move(document)};
    } catch (const DecodingError& error) {
        throw ConfigurationError::malformed(url, error.description());
    }
}

std::string ConfigurationLoader::encoded(const Configuration& configuration, const nlohmann::json& keeping) {
    const nlohmann::json document = editedConfigurationDocument(keeping, configuration);
    return json::writeJson(document, json::JsonStyle{.keyOrder = json::KeyOrder::sorted,
                                                     .layout = json::Layout::pretty,
                                                     .slashes = json::Slashes::escaped});
}

void ConfigurationLoader::save(const Configuration& configuration, const sys::Url& url,
                               const nlohmann::json& keeping) {
    const std::string path = localFilePath(url);
    if (const std::optional<std::string> withoutHome =
            configurationFolderWithoutHome(sys::parentDirectory(path)))
        throw Error(*withoutHome);
    const std::string text = encoded(configuration, keeping);
    sys::createDirectories(sys::parentDirectory(path), 0700);
    sys::writeFileAtomically(path, text,
                             sys::AtomicWriteOptions{.mode = 0600, .followSymlink = sys::FollowSymlink::yes});
}

std::optional<Configuration> ConfigurationLoader::readSharedLocalConfiguration() {
    if (isSet("GLIMAGENTS_STATE_DIR") || isSet("GLIMAGENTS_CONFIG")) return std::nullopt;
    const std::optional<ConfigurationPaths> paths = readStandardPaths();

    Configuration shared;
    if (paths && paths->stateDirectoryPath && !paths->stateDirectoryPath->empty()) {
        shared.stateDirectoryPath = *paths->stateDirectoryPath;
    } else {
        shared.stateDirectoryPath = filePath(stateDirectoryURL(AppEdition::standard));
    }
    if (paths && paths->adapterSettings) {
        for (const auto& [harness, settings] : *paths->adapterSettings) {
            std::map<std::string, std::string>& kept = shared.adapterSettings[harness];
            for (const std::string_view key : sharedAdapterSettingKeys) {
                if (const auto found = settings.find(std::string(key)); found != settings.end())
                    kept.insert(*found);
            }
        }
    }
    return shared;
}

const std::optional<Configuration>& ConfigurationLoader::sharedLocalConfiguration() {
    // Initialised once; concurrent first callers wait for the first.
    static const std::optional<Configuration> shared = readSharedLocalConfiguration();
    return shared;
}

}  // namespace glim
