#include "GlimSystem/Concurrency/ThreadPriority.hpp"

#include <sys/resource.h>

#include <cerrno>

namespace glim::sys {

void lowerCurrentThreadPriority(int increment) {
    // On Linux a nice value belongs to a thread, and who = 0 names the calling one.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, 0, current + increment);
}

}  // namespace glim::sys
