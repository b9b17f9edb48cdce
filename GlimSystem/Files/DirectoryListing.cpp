/*
 * Reads a whole folder into memory through one shared reader, which reports a failure as a call
 * name plus errno. One entry point turns that into a throw, the other into an empty optional.
 */
#include "GlimSystem/Files/DirectoryListing.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace glim::sys {
namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// The names, or nothing with the failed call's name and errno.
std::optional<std::vector<std::string>> names(const std::string& path, const char*& failedCall) {
    const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(path.c_str()));
    if (!listing) {
        failedCall = "opendir";
        return std::nullopt;
    }
    std::vector<std::string> found;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Only a zero set before each call tells the two apart after the loop.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") found.emplace_back(name);
    }
    if (errno != 0) {
        failedCall = "readdir";
        // The names found so far are dropped, so a partial list never passes for a whole one.
        return std::nullopt;
    }
    return found;
}

}  // namespace

std::vector<std::string> listDirectory(const std::string& path) {
    const char* failedCall = nullptr;
    std::optional<std::vector<std::string>> found = names(path, failedCall);
    if (!found) throwErrno(failedCall, path);
    return std::move(*found);
}

std::optional<std::vector<std::string>> listDirectoryIfAny(const std::string& path) {
    const char* failedCall = nullptr;
    return names(path, failedCall);
}

}  // namespace glim::sys
