/*
 * Walks down from a root folder, looking each name up in the folder already open instead of
 * resolving a whole path again.
 */
#include "GlimSystem/Files/LinkFreeOpen.hpp"

#include <fcntl.h>

namespace glim::sys {
namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int fileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

FileDescriptor openLinkFree(const std::string& root, const std::vector<std::string>& parts) {
    FileDescriptor current(::open(root.c_str(), directoryFlags));
    for (std::size_t index = 0; index < parts.size() && current.isOpen(); ++index) {
        const bool last = index + 1 == parts.size();
        // O_NOFOLLOW covers only the last component, hence one name per call. openat runs before
        // reset gives up the folder it starts from.
        current.reset(::openat(current.get(), parts[index].c_str(), last ? fileFlags : directoryFlags));
    }
    return current;
}

}  // namespace glim::sys
