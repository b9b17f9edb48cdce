#include "GlimSystem/Events/PathAppearance.hpp"

#include "GlimSystem/Events/FileEvents.hpp"
#include "GlimSystem/Files/Paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace glim::sys {
namespace {

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The deepest existing folder above `path`, and the name of the next entry on the way down.
struct Step {
    std::string folder;
    std::string entry;

    bool operator==(const Step&) const = default;
};

Step deepestFolder(const std::string& path) {
    std::string below = path;
    std::string folder = parentDirectory(path);
    while (!isDirectory(folder) && folder != below) {
        below = folder;
        folder = parentDirectory(folder);
    }
    std::string_view entry(below);
    if (const auto slash = entry.rfind('/'); slash != std::string_view::npos) entry.remove_prefix(slash + 1);
    return {folder, std::string(entry)};
}

// Whether an event may change what lies on the way to the path: one about the entry itself, about
// the watched folder (its name is empty), or lost events.
bool concernsStep(const std::vector<FileEvent>& events, const std::string& entry) {
    return std::any_of(events.begin(), events.end(), [&entry](const FileEvent& event) {
        return event.name.empty() || event.name == entry || event.kind == FileEvent::Kind::lost;
    });
}

// Which entry stands at the path, as far as putting another one there shows; none when nothing does.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;

    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino, static_cast<mode_t>(status.st_mode & S_IFMT)};
}

}  // namespace

PathAppearance waitForPath(std::string_view path, EntryUse use, const Waker& waker) {
    const std::string wanted(path);
    const std::optional<Identity> first = identityOf(wanted);
    for (;;) {
        if (entryServes(wanted, use)) return PathAppearance::mayExist;
        // Another entry that cannot serve either: the caller says what it is, then waits again.
        if (const std::optional<Identity> now = identityOf(wanted); now && now != first)
            return PathAppearance::mayExist;
        const Step step = deepestFolder(wanted);
        std::optional<FileEvents> events = FileEvents::watchDirectory(step.folder);
        if (!events) return PathAppearance::unwatchable;
        // Made or moved in before the watch was: no event will tell.
        if (entryServes(wanted, use)) return PathAppearance::mayExist;
        if (deepestFolder(wanted) != step) continue;
        for (;;) {
            const std::vector<FileEvent> happened = events->waitForEvents(waitForever, &waker);
            if (happened.empty()) return PathAppearance::woken;
            if (concernsStep(happened, step.entry)) break;
        }
    }
}

}  // namespace glim::sys
