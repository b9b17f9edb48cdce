#pragma once

#include <sys/resource.h>

namespace glim::sys {

// Raises the soft limit on open descriptors to the hard one and returns the soft limit now in
// force. Every socket server of the process sizes its share from it, so call it first thing.
rlim_t raiseDescriptorLimit();

// Puts back the soft limit raiseDescriptorLimit found, for a child about to exec: programs we
// start expect the desktop's usual limit (select() breaks past 1,024). Async-signal-safe.
void restoreInheritedDescriptorLimit() noexcept;

}  // namespace glim::sys
