#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimHookTransport/Setup/GeneratedIntegrationStatus.hpp"
#include "GlimHookTransport/Setup/MoveItem.hpp"
#include "GlimHookTransport/Setup/PluginFile.hpp"
#include "GlimSystem/Files/RenameNoReplace.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::hooks {

// What an install left: the plugin directory and, when something was there before, where it went.
struct InstalledPlugin {
    std::optional<sys::Url> backup{};
    sys::Url directory{};

    bool operator==(const InstalledPlugin&) const = default;
};

// Checks and replaces a plugin directory of generated files inside a harness's folder of plugins.
// The new files are written into a staging directory beside it (".<name>.glim-tmp-<UUID>"), the old
// directory is moved whole into a backups folder that the harness cannot mistake for a plugin
// ("<name>-<seconds since 1970>", then "-2", "-3", …), and the staging directory takes its place;
// when that last move fails the old directory is put back.
namespace PluginInstaller {

inline constexpr std::string_view manifestName = "glimagents-manifest.json";

// The manifest: {"generator":<generator>,"relay":"<standardized relay path>"} and a line feed,
// compact, keys sorted, slashes plain; not executable. Throws AdapterError::io for a URL that
// names no local file.
PluginFile manifestFile(const sys::Url& relay, int generator);

// missing when nothing is at `pluginDirectory`; current when every file of `files` is there as a
// regular file with its exact bytes and mode (0755 or 0644); outdated otherwise, including a
// symbolic link in place of the directory. Files not in the list are not looked at. Never throws.
GeneratedIntegrationStatus status(const std::vector<PluginFile>& files, const sys::Url& pluginDirectory);

// The manifest's non-empty "relay" text; nullopt when it cannot be read for any reason.
std::optional<std::string> installedRelay(const sys::Url& pluginDirectory);

// The file operations an install goes through, replaceable so tests can fail one step.
struct Steps {
    std::shared_ptr<const Clock> clock = Clock::system();
    RenameCall rename = sys::renameNoReplace;
};

// Writes `files` as the plugin directory at `pluginDirectory`, unless it is current already (then
// nothing is touched and no backup made). Refuses, before touching anything, a file path that
// leaves the directory and a backups folder inside the plugins folder (AdapterError::io). Installs
// of the same plugin wait for one another on an flock of "<backups>/<plugin name>.lock". Moves
// across file systems copy and then remove. After a failure no staging directory is left and the
// previous plugin is in place; when it could not be put back, the AdapterError::io text says where
// it is. Other failures throw SystemError or AdapterError::io as they come.
InstalledPlugin install(const std::vector<PluginFile>& files, const sys::Url& pluginDirectory,
                        const sys::Url& backupsFolder, const Steps& steps = {});

}  // namespace PluginInstaller
}  // namespace glim::hooks
