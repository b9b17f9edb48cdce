/*
 * Builds a path from the left, one mkdir for each component, and accepts a level that already
 * exists once stat shows a directory. A failure undoes nothing: the levels made before the throw
 * stay.
 */
#include "GlimSystem/Files/Directories.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace glim::sys {
namespace {

void requireDirectory(const std::string& path) {
    struct stat st {};
    // stat follows links, so a symbolic link to a directory passes as a component.
    if (::stat(path.c_str(), &st) != 0) throwErrno("stat", path);
    if (!S_ISDIR(st.st_mode)) throw SystemError("mkdir", ENOTDIR, path);
}

void createDirectory(const std::string& path, mode_t mode) {
    // Trying mkdir first and looking at EEXIST afterwards lets two processes build the same path
    // at once.
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno != EEXIST) throwErrno("mkdir", path);
        requireDirectory(path);
        return;
    }
    // mkdir applied the umask; set the mode on the directory just made, not on whatever
    // might have replaced it at that name since.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen()) throwErrno("open", path);
    if (::fchmod(fd.get(), mode) != 0) throwErrno("fchmod", path);
}

}  // namespace

void createDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) throw SystemError("mkdir", ENOENT, "\"\"");
    std::size_t position = 0;
    while (position < path.size()) {
        std::size_t end = path.find('/', position);
        if (end == std::string::npos) end = path.size();
        const std::size_t componentLength = end - position;
        position = end + 1;
        // Skips empty components: "/a//b" makes "/a" and then "/a//b".
        if (componentLength == 0) continue;
        createDirectory(path.substr(0, end), mode);
    }
}

}  // namespace glim::sys
