#pragma once

#include <optional>
#include <string>

namespace glim::hooks {

// Nullopt while a home folder is known (sys::homeDirectory of HOME). Without one, the sentence
// every writer of a harness's files refuses with, saying to set HOME: those files all lie in the
// home folder, and their locations would otherwise fall back to "/".
std::optional<std::string> homeFolderProblem();

}  // namespace glim::hooks
