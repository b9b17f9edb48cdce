#pragma once

#include "GlimSystem/Net/Waker.hpp"

#include <string_view>

namespace glim::sys {

enum class PathAppearance {
    // The path exists now, or may: look again (it may be gone again by then).
    mayExist,
    // The waker fired first; the caller drains it.
    woken,
    // No watch could be made (see FileEvents); the caller falls back on its own timers.
    unwatchable,
};

// Waits, without a timer, until a path that is missing appears: watches the deepest folder on the
// way to it that exists and returns as soon as the path exists, or the waker fires. A folder on the
// way that appears is watched in its turn, and the path is looked for again after each watch is
// made, so an entry made at any moment is never missed. Events of other entries in the folders
// watched wake the wait but are passed over.
PathAppearance waitForPath(std::string_view path, const Waker& waker);

}  // namespace glim::sys
