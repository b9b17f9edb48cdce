/*
 * Loads and stores the recovery jobs as one JSON document and hands out the lock that guards it. A
 * caller that changes jobs takes the lock first, then reads, edits the state in memory and writes
 * it back while still holding the lock, because neither read() nor write() takes it. The encoded
 * text serves both as the file's content and as the test for whether anything changed.
 */
#include "GlimCore/Recovery/RecoveryDocument.hpp"

#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

// Sorted keys give equal states equal bytes, which the comparison in write() relies on; with
// another style, the next write would replace a file whose jobs had not changed.
constexpr json::JsonStyle documentStyle{
    .keyOrder = json::KeyOrder::sorted, .layout = json::Layout::pretty, .slashes = json::Slashes::escaped};

std::optional<std::string> currentBytes(const std::string& path) {
    try {
        return sys::readFile(path, RecoveryDocument::maximumBytes);
    } catch (const Error&) {
        // Missing or unreadable counts as different; the write that follows says what is wrong.
        return std::nullopt;
    }
}

}  // namespace

RecoveryDocument::LockFileError::LockFileError(const std::string& path, const std::string& reason)
    : Error(fmt::format("You don't have permission to write the recovery lock file {} ({}).", path, reason)) {
}

std::string RecoveryDocument::path(const std::string& directory) {
    return directory + "/" + std::string(fileName);
}

std::string RecoveryDocument::lockPath(const std::string& directory) {
    return directory + "/" + std::string(lockName);
}

RecoveryState RecoveryDocument::read(const std::string& directory) {
    std::string bytes;
    try {
        bytes = sys::readFile(path(directory), maximumBytes);
    } catch (const sys::SystemError& error) {
        // Only a missing file counts as an empty state. Any other failure is passed on, since
        // taking it for empty would let a following write replace the stored jobs.
        if (error.code() == ENOENT) return {};
        throw;
    }
    return json::decode<RecoveryState>(json::parseJson(bytes));
}

std::string RecoveryDocument::encoded(const RecoveryState& state) {
    return json::writeJson(json::encode(state), documentStyle);
}

void RecoveryDocument::write(const std::string& directory, const RecoveryState& state) {
    const std::string target = path(directory);
    const std::string bytes = encoded(state);
    if (currentBytes(target) == bytes) return;
    sys::writeFileAtomically(target, bytes, sys::AtomicWriteOptions{.mode = 0600});
}

sys::FileLock RecoveryDocument::lock(const std::string& directory) {
    const std::string target = lockPath(directory);
    try {
        return sys::FileLock::tryOnce(target);
    } catch (const sys::SystemError& error) {
        throw LockFileError(target, error.description());
    }
}

}  // namespace glim
