#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

constexpr std::string_view notRestored = "Owner status not restored: ";

std::optional<OwnerStatus> parseSaved(std::string_view bytes) {
    if (!sys::isValidUtf8(bytes)) return std::nullopt;
    return parseOwnerStatus(sys::trimmed(bytes));
}

}  // namespace

OwnerStatusFile::UnreadableFileError::UnreadableFileError(const std::string& path)
    : Error(fmt::format(
          "{} could not be read as a status, so it was left as it is; remove it to save the status", path)) {}

std::string OwnerStatusFile::path(const std::string& directory) {
    return directory + "/" + std::string(fileName);
}

OwnerStatusFile::Reading OwnerStatusFile::read(const std::string& directory) {
    std::string bytes;
    try {
        bytes = sys::readFile(path(directory), maximumBytes);
    } catch (const sys::SystemError& error) {
        // A state directory that is a plain file fails with ENOTDIR, so it gets the message.
        if (error.code() == ENOENT) return {};
        return {.message = std::string(notRestored) + error.description()};
    } catch (const Error& error) {
        return {.message = std::string(notRestored) + error.description()};
    }
    if (const std::optional<OwnerStatus> status = parseSaved(bytes)) return {.status = *status};
    return {.message = std::string(notRestored) + "the saved value is invalid."};
}

void OwnerStatusFile::write(OwnerStatus status, const std::string& directory) {
    const std::string target = path(directory);
    try {
        if (!parseSaved(sys::readFile(target, maximumBytes))) throw UnreadableFileError(target);
    } catch (const sys::SystemError& error) {
        if (error.code() != ENOENT && error.code() != ENOTDIR) throw UnreadableFileError(target);
    } catch (const sys::FileTooLargeError&) {
        throw UnreadableFileError(target);
    }
    sys::createDirectories(directory, 0700);
    sys::writeFileAtomically(target, toString(status), sys::AtomicWriteOptions{.mode = 0600});
}

}  // namespace glim
