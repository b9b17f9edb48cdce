#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/BackupName.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/DirectoryListing.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RenameNoReplace.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::hooks::ExtensionInstaller {
namespace {

// Generated extension files are a few kilobytes; anything past this is not one of ours.
constexpr std::size_t maxPreviousFileBytes = 64 * 1024 * 1024;
constexpr mode_t newFileMode = 0644;
constexpr mode_t notWritableByOthers = 0755;
constexpr mode_t ownerReadWrite = 0600;

struct SplitName {
    std::string stem;
    std::string extension;  // without its dot; empty when there is none
};

// A leading dot starts a hidden name, not an extension.
SplitName split(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(fileName), {}};
    return {std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot + 1))};
}

struct Target {
    std::string path;
    std::string directory;
    std::string fileName;
};

std::optional<Target> target(const sys::Url& file) {
    const std::optional<std::string> path = sys::pathFromFileURL(file.text());
    if (!path) return std::nullopt;
    const std::string standard = sys::standardizePath(*path);
    if (standard == "/") return std::nullopt;
    const std::size_t slash = standard.rfind('/');
    return Target{standard, sys::parentDirectory(standard), standard.substr(slash + 1)};
}

// Nothing when the folder is missing.
std::vector<std::string> entryNames(const std::string& directory) {
    try {
        return sys::listDirectory(directory);
    } catch (const sys::SystemError& error) {
        if (error.code() == ENOENT || error.code() == ENOTDIR) return {};
        throw;
    }
}

// The part between "<stem>." and ".<extension>", that is "backup-" and its stamp.
std::string strayMiddle(std::string_view strayName, const SplitName& parts) {
    const std::size_t start = parts.stem.size() + 1;
    return std::string(strayName.substr(start, strayName.size() - start - parts.extension.size() - 1));
}

std::optional<mode_t> permissionsOf(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    if (!info) return std::nullopt;
    return info->permissions;
}

void renameStrayBackups(const Target& file, std::int64_t seconds) {
    const SplitName parts = split(file.fileName);
    for (const std::string& stray : strayBackupNames(file.directory, file.fileName)) {
        const std::string source = file.directory + "/" + stray;
        const std::string preferred = file.directory + "/" + file.fileName + "." + strayMiddle(stray, parts);
        if (!sys::renameFileNoReplace(source, preferred)) {
            moveToBackupFile(source, file.directory, BackupName{file.fileName, "", seconds});
        }
    }
}

std::optional<std::string> readPrevious(const Target& file) {
    if (!sys::lstat(file.path)) return std::nullopt;
    try {
        return sys::readFile(file.path, maxPreviousFileBytes);
    } catch (const sys::SystemError& error) {
        // A dangling symbolic link holds nothing to keep.
        if (error.code() == ENOENT) return std::nullopt;
        throw;
    }
}

}  // namespace

std::vector<std::string> strayBackupNames(const std::string& directory, std::string_view fileName) {
    const SplitName parts = split(fileName);
    if (parts.extension.empty()) return {};
    const std::string prefix = parts.stem + ".backup-";
    const std::string suffix = "." + parts.extension;
    std::vector<std::string> strays;
    for (std::string& name : entryNames(directory)) {
        if (name.size() < prefix.size() + suffix.size()) continue;
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        const std::optional<sys::PathInfo> info = sys::lstat(directory + "/" + name);
        if (!info || info->type == sys::FileType::directory) continue;
        strays.push_back(std::move(name));
    }
    std::sort(strays.begin(), strays.end());
    return strays;
}

GeneratedIntegrationStatus status(std::string_view expectedSource, const sys::Url& file) {
    try {
        const std::optional<Target> place = target(file);
        if (!place) return GeneratedIntegrationStatus::outdated;
        if (!sys::lstat(place->path)) return GeneratedIntegrationStatus::missing;
        if (!strayBackupNames(place->directory, place->fileName).empty()) {
            return GeneratedIntegrationStatus::outdated;
        }
        // One byte past the expected size is enough to tell a longer file apart.
        const std::string text = sys::readFile(place->path, expectedSource.size() + 1);
        return text == expectedSource ? GeneratedIntegrationStatus::current
                                      : GeneratedIntegrationStatus::outdated;
    } catch (const std::exception&) {
        return GeneratedIntegrationStatus::outdated;
    }
}

InstalledFile install(std::string_view source, const sys::Url& file, Date now) {
    const std::optional<Target> place = target(file);
    if (!place)
        throw Error(fmt::format("Cannot write an extension to {}: it is not a local file.", file.text()));
    const std::int64_t seconds = BackupName::secondsOf(now);

    renameStrayBackups(*place, seconds);

    const std::optional<std::string> previous = readPrevious(*place);
    const std::optional<mode_t> previousMode = previous ? permissionsOf(place->path) : std::nullopt;
    // Owner read and write always: a file the owner cannot read is of no use to the harness.
    const mode_t mode = previousMode ? ((*previousMode & notWritableByOthers) | ownerReadWrite) : newFileMode;
    std::optional<sys::Url> backup;
    if (previous && *previous != source) {
        const std::string path =
            writeBackupFile(place->directory, BackupName{place->fileName, "", seconds}, *previous, mode);
        backup = fileLocation(path);
    }

    sys::createDirectories(place->directory, 0700);
    sys::writeFileAtomically(place->path, source, sys::AtomicWriteOptions{.mode = mode});
    return InstalledFile{backup, fileLocation(place->path)};
}

InstalledFile install(std::string_view source, const sys::Url& file) {
    return install(source, file, Clock::system()->now());
}

}  // namespace glim::hooks::ExtensionInstaller
