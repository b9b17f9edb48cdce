#include "GlimHookTransport/Relay/RelayExecutable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

#ifndef GLIM_INSTALL_PREFIX
#error "GLIM_INSTALL_PREFIX must name the install prefix"
#endif

namespace glim::hooks {
namespace {

// The command line of any process fits; a longer one is cut, and only its first argument matters.
constexpr std::size_t maxCommandLineBytes = 1 << 20;

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathOf(const sys::Url& url) {
    return sys::pathFromFileURL(url.text()).value_or(url.path);
}

// The prefix above `<prefix>/bin/<name>` or `<prefix>/libexec/glimagents/<name>`.
std::optional<std::string> installPrefixHolding(const std::string& executable) {
    if (executable == "/") return std::nullopt;
    const std::string folder = sys::parentDirectory(executable);
    if (folder == "/") return std::nullopt;
    const std::string above = sys::parentDirectory(folder);
    if (lastComponent(folder) == "bin") return above;
    if (lastComponent(folder) == "glimagents" && above != "/" && lastComponent(above) == "libexec") {
        return sys::parentDirectory(above);
    }
    return std::nullopt;
}

bool hasBuildComponent(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "build") == 0) return true;
        start = end + 1;
    }
    return false;
}

// What makes a file or folder open to others: an owner other than root or us, or write access for
// group or others; none when it is closed.
std::optional<std::string> openness(const sys::PathInfo& info) {
    if (info.uid != 0 && info.uid != sys::effectiveUser()) return "belongs to neither root nor you";
    if ((info.permissions & (S_IWGRP | S_IWOTH)) != 0) return "can be written by group or others";
    return std::nullopt;
}

// A folder others may write into is still safe with the sticky bit (the system temporary folder):
// only an entry's owner, the folder's owner or root can then rename or replace the entry, and the
// entry on the way up was already found to belong to root or us.
std::optional<std::string> folderOpenness(const sys::PathInfo& info) {
    if ((info.permissions & S_ISVTX) == 0) return openness(info);
    sys::PathInfo closed = info;
    closed.permissions &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    return openness(closed);
}

// The first argument of this process's command line, made absolute.
std::optional<std::string> firstArgument() {
    try {
        const std::string commandLine = sys::readFile("/proc/self/cmdline", maxCommandLineBytes);
        const std::string first = commandLine.substr(0, commandLine.find('\0'));
        if (first.empty()) return std::nullopt;
        return absolutePath(first);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string_view RelayExecutable::defaultInstallPrefix() {
    return GLIM_INSTALL_PREFIX;
}

RelayExecutable::LaunchSite RelayExecutable::LaunchSite::thisProcess() {
    LaunchSite site;
    try {
        site.executablePath = sys::readlink("/proc/self/exe");
    } catch (const std::exception&) {
        site.executablePath = firstArgument().value_or("/proc/self/exe");
    }
    site.installPrefix = std::string(defaultInstallPrefix());
    site.edition = currentAppEdition();
    return site;
}

RelayExecutable RelayExecutable::current(Role role) {
    return current(role, LaunchSite::thisProcess());
}

RelayExecutable RelayExecutable::current(Role role, const LaunchSite& site) {
    const std::string executable =
        sys::standardizePath(absolutePath(site.executablePath).value_or(site.executablePath));
    RelayExecutable launch;
    launch.executable = fileLocation(executable);

    const std::optional<std::string> prefix =
        executable.starts_with('/') ? installPrefixHolding(executable) : std::nullopt;
    if (prefix) {
        launch.bundle = fileLocation(*prefix);
        launch.launchKind =
            hasBuildComponent(*prefix) ? LaunchKind::developmentBundle : LaunchKind::installedBundle;
    }

    if (role == Role::relay) {
        launch.relay = launch.executable;
    } else if (prefix && sys::isExecutableFile(appendingPathComponent(*prefix, helperPath))) {
        launch.relay = fileLocation(appendingPathComponent(*prefix, helperPath));
    }

    if (site.edition == AppEdition::local && launch.relay && site.installPrefix.starts_with('/')) {
        const std::string installed =
            appendingPathComponent(sys::standardizePath(site.installPrefix), helperPath);
        if (isTrustedHelper(installed, site.fileSystemRoot)) launch.relay = fileLocation(installed);
    }
    return launch;
}

std::optional<sys::Url> RelayExecutable::expectedHelper() const {
    if (!bundle) return std::nullopt;
    return fileLocation(appendingPathComponent(pathOf(*bundle), helperPath));
}

std::string RelayExecutable::launchDescription() const {
    switch (launchKind) {
        case LaunchKind::installedBundle:
            return "installed bundle " + pathOf(bundle.value_or(executable));
        case LaunchKind::developmentBundle:
            return "development bundle " + pathOf(bundle.value_or(executable));
        case LaunchKind::bareExecutable:
            break;
    }
    return "bare executable " + pathOf(executable);
}

bool RelayExecutable::isTrustedHelper(const std::string& path, const std::string& root) {
    return !helperDistrust(path, root);
}

std::optional<std::string> RelayExecutable::helperDistrust(const std::string& path, const std::string& root) {
    try {
        if (!path.starts_with('/')) return "the path " + path + " is not absolute";
        if (!root.starts_with('/')) return "the top folder " + root + " is not absolute";
        const std::string helper = sys::standardizePath(path);
        const std::string top = sys::standardizePath(root);
        const bool inside = top == "/" ? helper != "/" : helper.starts_with(top + "/");
        if (!inside) return "the file " + helper + " lies outside " + top;
        const std::optional<sys::PathInfo> file = sys::lstat(helper);
        if (!file) return "the file " + helper + " is not there";
        // Any link on the way, or a ".." that leads elsewhere than it reads, changes the path.
        if (const std::string real = sys::realpath(path); real != helper)
            return "the path " + path + " leads through a symbolic link to " + real;
        if (file->type != sys::FileType::regular) return "the file " + helper + " is not a regular file";
        if (auto problem = openness(*file)) return "the file " + helper + " " + *problem;
        if ((file->permissions & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 || !sys::access(helper, X_OK))
            return "the file " + helper + " is not executable";
        for (std::string folder = sys::parentDirectory(helper);; folder = sys::parentDirectory(folder)) {
            const std::optional<sys::PathInfo> info = sys::lstat(folder);
            if (!info || info->type != sys::FileType::directory)
                return "the folder " + folder + " is not a folder";
            if (auto problem = folderOpenness(*info)) return "the folder " + folder + " " + *problem;
            if (folder == top || folder == "/") return std::nullopt;
        }
    } catch (const std::exception& error) {
        return "the path " + path + " could not be examined: " + error.what();
    }
}

}  // namespace glim::hooks
