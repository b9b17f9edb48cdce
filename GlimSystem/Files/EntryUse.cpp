/*
 * Judges whether what stands at a path fits the way a caller will open it, and words the sentence
 * about what is in the way. Answers rest on a fresh stat or lstat, so they hold only for that
 * moment. entryProblem asks entryServes first and explains only a misfit. The set of paths already
 * logged is shared by the whole process under a mutex.
 */
#include "GlimSystem/Files/EntryUse.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <set>

#include <fmt/format.h>

namespace glim::sys {
namespace {

std::optional<struct stat> statusOf(const std::string& path, bool followLink) {
    struct stat status {};
    const int result = followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    // errno stays as the failed call set it; entryServes reads it in the socket case.
    if (result != 0) return std::nullopt;
    return status;
}

std::string linkTarget(const std::string& path) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // readlink adds no terminating null, so the returned length sets the end of the string.
    return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : std::string("nothing");
}

}  // namespace

std::string_view entryKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISREG(mode)) return "a file";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a named pipe";
    return "a device";
}

std::string notAFileSentence(std::string_view path, std::string_view kind) {
    return fmt::format(
        "{} is {}, where a file is wanted, so it was not read: move it aside and put the file there", path,
        kind);
}

void sayOddEntryOnce(const std::string& path, std::string_view sentence) {
    static std::mutex lock;
    static std::set<std::string> said;
    {
        // The lock covers the set alone and is released before the logging, so a slow log does not
        // hold up other threads here.
        const std::scoped_lock held(lock);
        // The path alone is the key: a later, different sentence about the same path is dropped
        // too.
        if (!said.insert(path).second) return;
    }
    static const Log log("files");
    log.warning("{}", sentence);
}

bool entryServes(std::string_view path, EntryUse use) {
    const std::string entry(path);
    // Only regularFile looks through links. A link to a folder therefore does not serve
    // folderItself.
    const auto status = statusOf(entry, use == EntryUse::regularFile);
    switch (use) {
        case EntryUse::regularFile:
            return status && S_ISREG(status->st_mode);
        case EntryUse::folderItself:
            return status && S_ISDIR(status->st_mode);
        case EntryUse::socket:
            // A file on the way is in the bind's way, but not at the path.
            return status ? S_ISSOCK(status->st_mode) : errno == ENOENT;
    }
    return false;
}

std::optional<std::string> entryProblem(std::string_view path, EntryUse use) {
    const std::string entry(path);
    const auto itself = statusOf(entry, false);
    // An lstat that fails for another reason, such as a folder on the way that cannot be searched,
    // also gives no sentence.
    if (!itself || entryServes(path, use)) return std::nullopt;
    if (use == EntryUse::socket)
        return fmt::format(
            "{} is {}, where a socket is wanted: move it aside so that the socket can be made there", entry,
            entryKind(itself->st_mode));
    if (use == EntryUse::folderItself) {
        if (S_ISLNK(itself->st_mode))
            return fmt::format(
                "{} is a symbolic link, where a folder of its own is wanted: remove the link so that "
                "the folder can be made there",
                entry);
        return fmt::format(
            "{} is {}, where a folder is wanted: move it aside so that the folder can be made there", entry,
            entryKind(itself->st_mode));
    }
    // Only regularFile is left from here on. An entry that is no link is itself the misfit; a link
    // needs a second look, at its target.
    if (!S_ISLNK(itself->st_mode))
        return fmt::format(
            "{} is {}, where a file is wanted: move it aside so that the file can be made there", entry,
            entryKind(itself->st_mode));
    const auto target = statusOf(entry, true);
    // stat also fails on a loop of links, so the sentence says "cannot be reached" rather than
    // "missing".
    if (!target)
        return fmt::format(
            "{} is a symbolic link to {}, which cannot be reached: make that file, or put the file "
            "itself in the link's place",
            entry, linkTarget(entry));
    return fmt::format(
        "{} is a symbolic link to {}, where a file is wanted: put the file itself in the link's place", entry,
        entryKind(target->st_mode));
}

}  // namespace glim::sys
