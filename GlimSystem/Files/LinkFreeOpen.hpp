#pragma once

#include <string>
#include <vector>

#include "GlimSystem/Core/FileDescriptor.hpp"

namespace glim::sys {

// Opens `root`, then each of `parts` below it in turn from the descriptor of the one before, so a
// folder swapped for a symbolic link at any moment is refused rather than followed out of `root`.
// No symbolic link is followed anywhere, `root`'s own last component included. `root` and every
// part but the last must be directories (no parts: `root` itself); the last is opened read-only and
// non-blocking, so a planted FIFO opens at once for the caller's file-type check to refuse. Closed
// on exec. Not open on any failure.
FileDescriptor openLinkFree(const std::string& root, const std::vector<std::string>& parts);

}  // namespace glim::sys
