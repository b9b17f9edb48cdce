/*
 * Fixes the modes of private files in one place: folders are created with 0700, files written with
 * 0600.
 */
#include "GlimCore/Reporting/ReportingFiles.hpp"

#include <sys/stat.h>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/FileCalls.hpp"

namespace glim {

void ReportingFiles::prepareDirectory(const std::string& path, Permissions permissions) {
    sys::createDirectories(path, 0700);
    if (permissions == Permissions::keep) return;
    // The call above leaves an existing folder's mode alone, so a reset has to set it separately.
    sys::chmod(path, 0700);
}

void ReportingFiles::write(std::string_view bytes, const std::string& path) {
    sys::writeFileAtomically(path, bytes, {.mode = 0600, .followSymlink = sys::FollowSymlink::no});
}

}  // namespace glim
