#pragma once

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Configuration/ConfigurationError.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// A configuration as read, beside the document it came from, so that a writer that changes one
// setting can keep the keys this build does not know.
struct LoadedConfiguration {
    Configuration configuration{};
    // The file's top-level object, each number with a fraction or an exponent held as written
    // (WrittenNumber.hpp); empty when there was no file.
    nlohmann::json document = nlohmann::json::object();

    bool operator==(const LoadedConfiguration&) const = default;
};

// The one reader and writer of config.json. Holds no state.
class ConfigurationLoader {
public:
    ConfigurationLoader() = delete;

    // Larger files are refused rather than read into memory.
    static constexpr std::size_t maximumFileSize = 4 * 1024 * 1024;

    // The defaults when nothing is at the location (nothing is written then). A file that cannot be
    // read throws the file system's error unchanged; one that is not a configuration (a zero-byte
    // file included) throws ConfigurationError::malformed and is left as it is; a path that is not
    // a regular file after links (a FIFO, device or directory) throws notRegularFile unread.
    static LoadedConfiguration load(const sys::Url& url);

    // Writes every key of the configuration, pretty-printed with sorted keys, atomically and with
    // mode 0600, after creating missing directories with mode 0700. A config.json that is a
    // symbolic link is written through to its target. `keeping` is the document the configuration
    // was loaded from: it is edited, not replaced, so the keys this build does not know stay
    // (editedConfigurationDocument). Throws the file system's error, leaving the old file whole, or
    // glim::Error when a number cannot be written, or with homeFolderProblem()'s sentence when `url`
    // is in configurationFolderWithoutHome.
    static void save(const Configuration& configuration, const sys::Url& url,
                     const nlohmann::json& keeping = nlohmann::json::object());

    // The text save writes.
    static std::string encoded(const Configuration& configuration,
                               const nlohmann::json& keeping = nlohmann::json::object());

    // The configuration a local build's adapters use, so that they listen where the installed
    // build's hooks write: none when GLIMAGENTS_STATE_DIR or GLIMAGENTS_CONFIG is set; otherwise the
    // defaults with the standard edition's state directory and each adapter's "socketPath" and
    // "spoolPath" from the standard edition's config.json (its default state directory, and no
    // settings, when that file has none or cannot be read). Computed afresh on each call.
    static std::optional<Configuration> readSharedLocalConfiguration();
    // readSharedLocalConfiguration() as the first caller in this process saw it; later changes of
    // the environment or the file are not seen until the next launch.
    static const std::optional<Configuration>& sharedLocalConfiguration();
};

}  // namespace glim
