#pragma once

#include <string>

namespace glim::sys {

// One change to a watched file or directory. name is empty when the change is to the watched
// object itself and holds the child's name when a watched directory reports on a child.
struct FileEvent {
    enum class Kind {
        // Written to. Growth is reported as this too: fstat to learn the size.
        modified,
        attributesChanged,
        // Removed: the watched object's last link is gone, or a child was unlinked.
        deleted,
        // The watched object was renamed or moved; a descriptor watch keeps following it.
        moved,
        created,
        movedIn,
        movedOut,
        // The kernel's queue overflowed or the watch broke: re-check everything.
        lost,
    };

    Kind kind = Kind::modified;
    std::string name;

    bool operator==(const FileEvent&) const = default;
};

}  // namespace glim::sys
