#pragma once

#include "GlimSystem/Files/PathInfo.hpp"

namespace glim::sys {

// A folder of this process's user that nobody else may enter, list or write: no group or other
// bits. Whether a link on the way counts is the caller's choice of stat or lstat.
bool isOwnPrivateFolder(const PathInfo& info) noexcept;

}  // namespace glim::sys
