#pragma once

#include "GlimSystem/Events/FileEvents.hpp"

#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace glim::sys {

// Change notifications for a folder and every folder below it, for a poll that has nothing to look
// at until something there is made, written, moved or removed. Links are not followed. Folders made
// after `watch` or the last `refresh` are watched only from the next `refresh`; what happened in
// them before is for the caller's own look, which follows it.
class FolderTreeEvents {
public:
    // Nullopt when the root or a folder below it cannot be watched (see FileEvents): the caller
    // then keeps its timer.
    static std::optional<FolderTreeEvents> watch(std::string root);

    // Watches the folders made since, and lets go of those gone. False when one cannot be watched
    // or the root is gone: the caller goes back to its timer.
    bool refresh();
    // Blocks until something below the root changes (true), or `stop` fires (false).
    bool waitForChange(std::stop_token stop);

    std::size_t watchedFolders() const { return watches_.size(); }

private:
    explicit FolderTreeEvents(std::string root) : root_(std::move(root)) {}

    std::string root_;
    std::map<std::string, FileEvents> watches_;
};

}  // namespace glim::sys
