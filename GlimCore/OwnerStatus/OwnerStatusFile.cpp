/*
 * Loads and saves the owner's status as one small text file in the state directory. Loading has
 * two layers: readSaved keeps a missing file, a bad value and a read failure apart, and read folds
 * them into a status with an optional message. Saving checks what sits at the target before it
 * creates or writes anything.
 */
#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

constexpr std::string_view notRestored = "Owner status not restored: ";

std::optional<OwnerStatus> parseSaved(std::string_view bytes) {
    // Bytes that are not UTF-8 count as a value that is no status, not as a read failure.
    if (!sys::isValidUtf8(bytes)) return std::nullopt;
    return parseOwnerStatus(sys::trimmed(bytes));
}

}  // namespace

OwnerStatusFile::NotARegularFileError::NotARegularFileError(const std::string& path)
    : Error(fmt::format("{} is not a regular file, so it was left as it is", path)) {}

std::string OwnerStatusFile::path(const std::string& directory) {
    return directory + "/" + std::string(fileName);
}

std::optional<OwnerStatusFile::Saved> OwnerStatusFile::readSaved(const std::string& directory) {
    std::string bytes;
    try {
        bytes = sys::readFile(path(directory), maximumBytes);
    } catch (const sys::SystemError& error) {
        // A state directory that is a plain file fails with ENOTDIR, so it is unreadable.
        if (error.code() == ENOENT) return std::nullopt;
        // Any code but ENOENT goes on to the caller, so a file that exists but cannot be opened is
        // not mistaken for a first start.
        throw;
    }
    return Saved{.status = parseSaved(bytes)};
}

OwnerStatusFile::Reading OwnerStatusFile::read(const std::string& directory) {
    std::optional<Saved> saved;
    try {
        saved = readSaved(directory);
    } catch (const Error& error) {
        return {.message = std::string(notRestored) + error.description()};
    }
    if (!saved) return {};
    if (saved->status) return {.status = *saved->status};
    return {.message = std::string(notRestored) + "the saved value is invalid."};
}

void OwnerStatusFile::write(OwnerStatus status, const std::string& directory) {
    const std::string target = path(directory);
    // A regular file there is ours, whatever it holds; a link or anything else someone else put there.
    if (const std::optional<sys::PathInfo> existing = sys::lstat(target);
        existing && existing->type != sys::FileType::regular) {
        // lstat describes the link itself, so even a link to a regular file is refused here.
        throw NotARegularFileError(target);
    }
    // Comes after the check, so a refused save leaves no new directory behind.
    sys::createDirectories(directory, 0700);
    sys::writeFileAtomically(target, toString(status), sys::AtomicWriteOptions{.mode = 0600});
}

}  // namespace glim
