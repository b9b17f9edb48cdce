#pragma once

namespace glim::sys {

// Raises the calling thread's nice value by `increment`, for background work that must not
// compete with the interface. A refusal leaves the priority as it was.
void lowerCurrentThreadPriority(int increment);

}  // namespace glim::sys
