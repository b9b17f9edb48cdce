/*
 * Makes the same lookup as homeDirectoryPath(), but turns a missing home into a message naming the
 * effective user, where that function would quietly answer "/".
 */
#include "GlimCore/Files/HomeFolderProblem.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim {

std::optional<std::string> homeFolderProblem() {
    if (sys::homeDirectory(std::getenv("HOME"))) return std::nullopt;
    return fmt::format(
        "No home folder is known: HOME is unset or not an absolute path, and user {} has no absolute "
        "home folder in the password database. Set HOME to your home folder and try again.",
        sys::effectiveUser());
}

}  // namespace glim
