/*
 * Unlinks without looking first; ENOENT counts as success, other errors such as ENOTDIR do not.
 */
#include "GlimSystem/Files/RemoveIfPresent.hpp"

#include <unistd.h>

#include <cerrno>

namespace glim::sys {

bool removeIfPresent(const std::string& path) noexcept {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace glim::sys
