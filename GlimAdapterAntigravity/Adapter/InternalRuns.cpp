/*
 * Remembers which conversations and run directories belong to this process, so that its own agy
 * runs can be told from the user's. Directories are stored in resolved form, and a queried path is
 * resolved the same way before comparison. Path resolution happens outside the lock, which guards
 * just the two sets.
 */
#include "GlimAdapterAntigravity/Adapter/InternalRuns.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"

namespace glim::agy {

namespace {

// Where a path really is, or its standardised text when it cannot be resolved any more.
std::string located(std::string_view path) {
    const std::string standardized = sys::standardizePath(path);
    try {
        return sys::realpath(standardized);
    } catch (const sys::SystemError&) {
        return standardized;
    }
}

// The slash test stops a sibling from matching: "/t/glim-agy-12" starts with "/t/glim-agy-1" but
// does not lie inside it.
bool isAtOrBelow(const std::string& path, const std::string& directory) {
    return path == directory ||
           (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/');
}

}  // namespace

std::shared_ptr<InternalRuns> InternalRuns::shared() {
    static const std::shared_ptr<InternalRuns> registry =
        std::make_shared<InternalRuns>(sys::userTemporaryDirectory());
    return registry;
}

InternalRuns::InternalRuns(std::string temporaryDirectory)
    : temporaryDirectory_(std::move(temporaryDirectory)) {}

void InternalRuns::insert(const std::string& conversationID) {
    std::lock_guard lock(mutex_);
    conversations_.insert(conversationID);
}

bool InternalRuns::contains(const std::string& conversationID) const {
    std::lock_guard lock(mutex_);
    return conversations_.contains(conversationID);
}

std::string InternalRuns::scratchPrefix() const {
    return sys::standardizePath(temporaryDirectory_) + "/" + std::string(directoryPrefix);
}

void InternalRuns::recordDirectory(const std::string& directory) {
    const std::string where = located(directory);
    std::lock_guard lock(mutex_);
    directories_.insert(where);
}

bool InternalRuns::isScratchPath(std::string_view path) const {
    // Only absolute paths can match; emptiness is tested first because front() needs a character.
    if (path.empty() || path.front() != '/') return false;
    const std::string where = located(path);
    // The temporary directory is resolved as well, since it may be reached through a link, and a
    // resolved path would then not start with its unresolved name.
    const std::string prefix = located(temporaryDirectory_) + "/" + std::string(directoryPrefix);
    if (!where.starts_with(prefix)) return false;
    std::lock_guard lock(mutex_);
    for (const std::string& directory : directories_) {
        if (isAtOrBelow(where, directory)) return true;
    }
    return false;
}

}  // namespace glim::agy
