#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::hooks {

// How this process was launched and which relay helper its installers may write into a harness's
// configuration. The "bundle" is the install prefix that holds `bin/glimagents` and
// `libexec/glimagents/glim`; the build tree mirrors that layout, so a development build has its
// own helper.
struct RelayExecutable {
    enum class LaunchKind { installedBundle, developmentBundle, bareExecutable };
    // Whether this process is the helper itself or the application.
    enum class Role { relay, application };

    // What `current` reads of the running system, spelled out so tests can place a launch anywhere.
    struct LaunchSite {
        // Where this process's executable lies (/proc/self/exe).
        std::string executablePath{};
        // The installed application's prefix; its helper may stand in for a local build's.
        std::string installPrefix{};
        AppEdition edition = AppEdition::standard;
        // Where trust checks stop climbing: "/" except in tests.
        std::string fileSystemRoot = "/";

        // This process: /proc/self/exe (else its first argument), the prefix it was built for, the
        // current edition and the real root.
        static LaunchSite thisProcess();

        bool operator==(const LaunchSite&) const = default;
    };

    // The prefix the programs are installed under, compiled in from CMAKE_INSTALL_PREFIX.
    static std::string_view defaultInstallPrefix();
    // Where a prefix keeps the helper: "libexec/glimagents/glim".
    static constexpr std::string_view helperPath = "libexec/glimagents/glim";

    sys::Url executable{};
    std::optional<sys::Url> bundle{};
    LaunchKind launchKind = LaunchKind::bareExecutable;
    std::optional<sys::Url> relay{};

    // This launch. The bundle is the prefix above an executable in `<prefix>/bin` or
    // `<prefix>/libexec/glimagents`; a bundle path with a component named "build" is a development
    // bundle. The relay is the executable itself for the helper; for the application, the
    // bundle's helper when that is an executable file. A local edition that found a relay takes
    // the installed application's helper instead when isTrustedHelper accepts it. Never throws.
    static RelayExecutable current(Role role);
    static RelayExecutable current(Role role, const LaunchSite& site);

    // The bundle's `libexec/glimagents/glim`, without looking at the disk; none without a bundle.
    std::optional<sys::Url> expectedHelper() const;

    // "installed bundle <prefix>", "development bundle <prefix>" or "bare executable <path>".
    std::string launchDescription() const;

    // Whether `path` names a helper this program may vouch for: a regular executable file reached
    // without symbolic links, owned by root or the current user and not writable by group or
    // others, in directories with the same properties all the way up to `root` (itself included),
    // except that a sticky directory may be writable by group or others. A path outside `root` is
    // refused. Never throws.
    static bool isTrustedHelper(const std::string& path, const std::string& root = "/");
    // Why isTrustedHelper refuses `path`, as a clause naming the first file or folder that fails
    // ("the folder /tmp can be written by group or others"); none when it accepts it. Never throws.
    static std::optional<std::string> helperDistrust(const std::string& path, const std::string& root = "/");

    bool operator==(const RelayExecutable&) const = default;
};

}  // namespace glim::hooks
