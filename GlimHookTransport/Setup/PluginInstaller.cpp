/*
 * Compares a plugin directory with the files it should hold and replaces it as a whole when they
 * differ. install checks the file paths and the backup folder before it creates anything, takes a
 * lock and hands over to replace, which fills a staging directory, moves the old directory to the
 * backups and then moves the staging directory into its place. The comparison runs once without
 * the lock and again under it. The querying functions turn exceptions into an ordinary answer,
 * while the installing path lets them reach the caller.
 */
#include "GlimHookTransport/Setup/PluginInstaller.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks::PluginInstaller {
namespace {

constexpr mode_t executableMode = 0755;
constexpr mode_t plainMode = 0644;
constexpr mode_t folderMode = 0755;
// The backups folder lives in the private state directory.
constexpr mode_t backupsFolderMode = 0700;
// A manifest is a few dozen bytes; a larger file is not one this program wrote.
constexpr std::size_t maxManifestBytes = 64 * 1024;
// Far more backups than one second can produce; only a folder filled by something else gets here.
constexpr int maxBackupOrdinal = 10000;

// Serves both the writing and the checking side, so a file just installed compares as current.
mode_t modeOf(const PluginFile& file) {
    return file.executable ? executableMode : plainMode;
}

std::optional<std::string> standardPath(const sys::Url& url) {
    const std::optional<std::string> path = sys::pathFromFileURL(url.text());
    if (!path) return std::nullopt;
    return sys::standardizePath(*path);
}

// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole text comes back.
// "/p/demo" gives "demo"; a path ending in a slash gives an empty name.
std::string lastComponent(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// An entry that cannot be examined counts as absent, the same as one that does not exist. For
// status that means missing, and resolvedPath climbs past it to the parent.
std::optional<sys::FileType> fileType(const std::string& path) {
    try {
        const std::optional<sys::PathInfo> info = sys::lstat(path);
        if (!info) return std::nullopt;
        return info->type;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The absolute path of `relative` inside `base`, or AdapterError::io.
std::string fileURL(const std::string& base, const std::string& relative) {
    bool leaves = relative.empty() || relative.starts_with('/');
    // Looks at the text between slashes and stops at the first component that is exactly "..". For
    // "a/../b" it compares "a" (0 to 1), then ".." (2 to 4), and refuses the path even though it
    // would end up inside the base; "a..b" is one component and passes.
    for (std::size_t start = 0; !leaves && start <= relative.size();) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        leaves = relative.compare(start, slash - start, "..") == 0;
        start = slash + 1;
    }
    const std::string resolved = sys::standardizePath(base + "/" + relative);
    // The slash in the prefix refuses a path that resolves to the base itself, and also a sibling
    // that merely begins with the same characters.
    if (leaves || !resolved.starts_with(base + "/")) {
        throw AdapterError::io("plugin file path " + relative + " leaves the plugin directory");
    }
    return resolved;
}

// The real path of a folder that may not exist yet: its nearest existing ancestor resolved, the
// missing components appended again.
std::string resolvedPath(const std::string& path) {
    std::string existing = sys::standardizePath(path);
    std::string missing;
    // Climbs until something exists, collecting what was cut off. With "/a/link" pointing to "/b"
    // and nothing below it, "/a/link/x/y" splits into "/a/link" and "/x/y" and comes back as
    // "/b/x/y". A plain comparison of the texts would miss a backup folder that reaches the plugin
    // folder through a link.
    while (existing != "/" && !fileType(existing)) {
        missing = "/" + lastComponent(existing) + missing;
        existing = sys::parentDirectory(existing);
    }
    try {
        existing = sys::realpath(existing);
    } catch (const std::exception&) {
        // An unreadable ancestor: compare the paths as written.
    }
    // The root already ends in the slash that `missing` starts with, so joining the two would give
    // "//x" and break the prefix test in checkBackupFolder.
    return existing == "/" && !missing.empty() ? missing : existing + missing;
}

void checkBackupFolder(const std::string& backups, const std::string& plugins) {
    const std::string resolvedBackups = resolvedPath(backups);
    const std::string resolvedPlugins = resolvedPath(plugins);
    // The closing slash keeps "/p/plugins-old" from counting as inside "/p/plugins". The root has
    // its slash already.
    const std::string inside = resolvedPlugins == "/" ? "/" : resolvedPlugins + "/";
    if (resolvedBackups == resolvedPlugins || resolvedBackups.starts_with(inside)) {
        throw AdapterError::io("the backup folder " + backups + " is inside the plugin folder " + plugins +
                               "; a backup there would load as a second plugin");
    }
}

void writeFile(const std::string& contents, const std::string& path, mode_t mode) {
    sys::FileDescriptor fd;
    try {
        fd = sys::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
        sys::writeAll(fd.get(), contents, path);
    } catch (const sys::SystemError& error) {
        throw AdapterError::io(fmt::format("cannot write {}: {}", path, error.code()));
    }
    try {
        // The umask narrows the mode given to open: under 077 a 0644 file would be created as
        // 0600. status compares the permission bits exactly, so without this step the plugin would
        // be outdated right after its install.
        sys::fchmod(fd, mode, path);
        sys::fsync(fd, path);
    } catch (const sys::SystemError& error) {
        throw AdapterError::io(fmt::format("cannot finish {}: {}", path, error.code()));
    }
}

std::string description(const std::exception& error) {
    return error.what();
}

void removeQuietly(const std::string& path) {
    try {
        removeItem(path);
    } catch (const std::exception&) {
        // Left for the user to delete; the error being reported matters more.
    }
}

void makeStagingDirectory(const std::string& staging) {
    sys::mkdir(staging, folderMode);
    // replace has not entered its own try block yet when this runs, so a directory whose mode
    // cannot be set must be removed here.
    try {
        sys::chmod(staging, folderMode);
    } catch (const sys::SystemError&) {
        removeQuietly(staging);
        throw;
    }
}

std::string moveIntoBackups(const std::string& directory, const std::string& backups, const Steps& steps) {
    const std::string name = lastComponent(directory);
    // The exclusive move itself finds out whether a name is free, so there is no separate check
    // that could go stale. At 1700000000.9 seconds "demo" becomes "demo-1700000000", or
    // "demo-1700000000-2" when that is taken. The clock is read again on each try while the
    // ordinal keeps counting; a failure other than a taken name leaves the loop as an exception.
    for (int ordinal = 1; ordinal <= maxBackupOrdinal; ++ordinal) {
        const auto seconds = static_cast<std::int64_t>(std::floor(steps.clock->now().unixSeconds()));
        const std::string candidate = ordinal == 1
                                          ? fmt::format("{}/{}-{}", backups, name, seconds)
                                          : fmt::format("{}/{}-{}-{}", backups, name, seconds, ordinal);
        if (moveItem(directory, candidate, steps.rename) == MoveOutcome::moved) return candidate;
    }
    throw sys::SystemError("rename", EEXIST, backups + "/" + name);
}

void moveIntoPlace(const std::string& from, const std::string& to, const Steps& steps) {
    // A taken name means something appeared at `to` in the meantime. It has to be an exception,
    // because replace restores the backup and removes the staging directory in its handlers.
    if (moveItem(from, to, steps.rename) == MoveOutcome::destinationTaken) {
        throw sys::SystemError("rename", EEXIST, to);
    }
}

InstalledPlugin replace(const std::vector<PluginFile>& files, const std::vector<std::string>& resolved,
                        const std::string& directory, const std::string& backups, const Steps& steps) {
    const std::string plugins = sys::parentDirectory(directory);
    sys::createDirectories(plugins, folderMode);
    // Staging in the same parent folder normally keeps the final move a plain rename within one
    // file system, and the random part keeps the names of separate attempts apart.
    const std::string staging =
        fmt::format("{}/.{}.glim-tmp-{}", plugins, lastComponent(directory), UUID::random().uuidString());
    makeStagingDirectory(staging);

    std::optional<std::string> backup;
    try {
        for (std::size_t index = 0; index < files.size(); ++index) {
            // Moves the checked path from the final directory to the staging one. With directory
            // "/p/demo" (7 characters), "/p/demo/hooks/run.sh" leaves "/hooks/run.sh" to append.
            // `resolved` must have the same order and length as `files`.
            const std::string target = staging + resolved[index].substr(directory.size());
            sys::createDirectories(sys::parentDirectory(target), folderMode);
            writeFile(files[index].contents, target, modeOf(files[index]));
        }
        // The old directory is touched only after every new file is written and synced, so a
        // failed write leaves the previous plugin where it was.
        if (fileType(directory)) backup = moveIntoBackups(directory, backups, steps);
        try {
            moveIntoPlace(staging, directory, steps);
        } catch (const std::exception& first) {
            // Without a backup there was no previous plugin to put back, so the error goes on as
            // it is.
            if (!backup) throw;
            bool restored = false;
            try {
                restored = moveItem(*backup, directory, steps.rename) == MoveOutcome::moved;
            } catch (const std::exception&) {
                // Reported below with the place the previous plugin is kept.
            }
            // The inner handler has ended by now, so this rethrows `first` and not an error from
            // the restoring move.
            if (restored) throw;
            throw AdapterError::io("could not install the plugin at " + directory + " (" +
                                   description(first) + ") or put the previous one back; it is at " +
                                   *backup);
        }
    } catch (...) {
        // Only the staging directory goes. A backup that could not be put back stays where the
        // message says.
        removeQuietly(staging);
        throw;
    }
    return InstalledPlugin{backup ? std::optional(fileLocation(*backup)) : std::nullopt,
                           fileLocation(directory)};
}

}  // namespace

PluginFile manifestFile(const sys::Url& relay, int generator) {
    const std::optional<std::string> path = standardPath(relay);
    if (!path) throw AdapterError::io("the relay " + relay.text() + " is not a local file");
    const nlohmann::ordered_json manifest = {{"generator", generator}, {"relay", *path}};
    // status compares exact bytes, so the same relay and generator must give the same text each
    // time. When the manifest is among the files, a new generator number alone makes an installed
    // plugin outdated.
    const std::string text = json::writeJson(
        manifest, json::JsonStyle{.keyOrder = json::KeyOrder::sorted, .slashes = json::Slashes::plain});
    return PluginFile{std::string(manifestName), text + "\n", false};
}

GeneratedIntegrationStatus status(const std::vector<PluginFile>& files, const sys::Url& pluginDirectory) {
    using Status = GeneratedIntegrationStatus;
    try {
        const std::optional<std::string> directory = standardPath(pluginDirectory);
        if (!directory) return Status::missing;
        const std::optional<sys::FileType> type = fileType(*directory);
        if (!type) return Status::missing;
        if (*type != sys::FileType::directory) return Status::outdated;
        for (const PluginFile& file : files) {
            const std::string path = fileURL(*directory, file.path);
            const std::optional<sys::PathInfo> info = sys::lstat(path);
            if (!info || info->type != sys::FileType::regular) return Status::outdated;
            // Comparing sizes first settles many differences without reading the file.
            if (info->size != file.contents.size()) return Status::outdated;
            if ((info->permissions & 0777) != modeOf(file)) return Status::outdated;
            // The limit is one byte above the expected length, so a file that grew after the size
            // check cannot be cut down to a matching text.
            if (sys::readFile(path, file.contents.size() + 1) != file.contents) return Status::outdated;
        }
        return Status::current;
    } catch (const std::exception&) {
        // A failed check, including a listed path that leaves the directory, counts as outdated,
        // so a plugin that could not be verified is not taken for current.
        return Status::outdated;
    }
}

std::optional<std::string> installedRelay(const sys::Url& pluginDirectory) {
    try {
        const std::optional<std::string> directory = standardPath(pluginDirectory);
        if (!directory) return std::nullopt;
        const std::optional<nlohmann::json> manifest =
            json::objectFrom(sys::readFile(*directory + "/" + std::string(manifestName), maxManifestBytes));
        if (!manifest) return std::nullopt;
        const auto relay = manifest->find("relay");
        if (relay == manifest->end() || !relay->is_string()) return std::nullopt;
        std::string text = relay->get<std::string>();
        if (text.empty()) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

InstalledPlugin install(const std::vector<PluginFile>& files, const sys::Url& pluginDirectory,
                        const sys::Url& backupsFolder, const Steps& steps) {
    const std::optional<std::string> directory = standardPath(pluginDirectory);
    // The root has no parent folder to stage in and no name to build the backup and lock names
    // from.
    if (!directory || *directory == "/") {
        throw AdapterError::io("cannot install a plugin at " + pluginDirectory.text() +
                               ": it is not a local folder");
    }
    std::vector<std::string> resolved;
    resolved.reserve(files.size());
    // Resolving every path here makes a bad one throw before any folder is created.
    for (const PluginFile& file : files) resolved.push_back(fileURL(*directory, file.path));

    const std::optional<std::string> givenBackups = sys::pathFromFileURL(backupsFolder.text());
    if (!givenBackups || givenBackups->empty() || !givenBackups->starts_with('/')) {
        throw AdapterError::io("the backup folder " + backupsFolder.text() + " is not a local folder");
    }
    const std::string plugins = sys::parentDirectory(*directory);
    checkBackupFolder(*givenBackups, plugins);

    const InstalledPlugin unchanged{std::nullopt, fileLocation(*directory)};
    // A current plugin returns here without needing a backups folder or a lock file.
    if (status(files, pluginDirectory) == GeneratedIntegrationStatus::current) return unchanged;

    const std::string backups = sys::standardizePath(*givenBackups);
    // The folder must exist before the lock file can be made in it.
    sys::createDirectories(backups, backupsFolderMode);
    // An install that waited may find the plugin current already.
    const sys::FileLock lock = sys::FileLock::blocking(backups + "/" + lastComponent(*directory) + ".lock");
    // `lock` lives until this function returns, so it covers this check and the whole replacement.
    // Its file is named after the last path component alone, so plugins of the same name in
    // different folders also wait for one another when they share a backups folder.
    if (status(files, pluginDirectory) == GeneratedIntegrationStatus::current) return unchanged;
    return replace(files, resolved, *directory, backups, steps);
}

}  // namespace glim::hooks::PluginInstaller
