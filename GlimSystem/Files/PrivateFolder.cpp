/*
 * Judges the PathInfo as given, against the effective user: 0700 passes, 0750 fails.
 */
#include "GlimSystem/Files/PrivateFolder.hpp"

#include <unistd.h>

namespace glim::sys {

bool isOwnPrivateFolder(const PathInfo& info) noexcept {
    return info.type == FileType::directory && info.uid == ::geteuid() && (info.permissions & 077) == 0;
}

}  // namespace glim::sys
