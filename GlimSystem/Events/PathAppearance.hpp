#pragma once

#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <string_view>

namespace glim::sys {

enum class PathAppearance {
    // The path serves now, or may: look again (it may be gone again by then). Also when another
    // entry that does not serve was put there meanwhile, so that the caller can say what it is.
    mayExist,
    // The waker fired first; the caller drains it.
    woken,
    // No watch could be made (see FileEvents); the caller falls back on its own timers.
    unwatchable,
};

// Waits, without a timer, until an entry that serves `use` stands at the path (entryServes): watches
// the deepest folder on the way to it that exists and returns as soon as the path serves, or the
// waker fires. A folder on the way that appears is watched in its turn, and the path is looked at
// again after each watch is made, so an entry made at any moment is never missed. An entry that
// stands there but does not serve (a dangling link, a file where a folder is wanted) is waited on
// like a missing one, for an event of that entry in its folder: replaced, moved or removed. The wait
// also ends when another entry that does not serve is put there, so that the caller can say so; it
// goes on through changes of the same entry and through its removal. Events of other entries in the
// folders watched wake the wait but are passed over; so does a dangling link's target appearing,
// which the caller's own slow check has to notice.
PathAppearance waitForPath(std::string_view path, EntryUse use, const Waker& waker);

}  // namespace glim::sys
