/*
 * Leaves the check for a taken name to the kernel in one step with renameat2, and falls back only
 * on EINVAL or ENOSYS, its answers where the flag or the call is unsupported.
 */
#include "GlimSystem/Files/RenameNoReplace.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace glim::sys {

int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat existing {};
    // Only a clear ENOENT lets the rename go on; a name that cannot be examined counts as taken.
    if (::lstat(to.c_str(), &existing) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

bool renameFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throwErrno("rename", from);
    // The link comes before the unlink, so the file has a name throughout.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throwErrno("link", from);
    }
    sys::unlink(from);
    return true;
}

}  // namespace glim::sys
