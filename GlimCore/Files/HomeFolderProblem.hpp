#pragma once

#include <optional>
#include <string>

namespace glim {

// Nullopt while a home folder is known (sys::homeDirectory of HOME). Without one, the sentence
// every writer of a file in the home folder refuses with, saying to set HOME: the locations made
// from the home would otherwise fall back to "/".
std::optional<std::string> homeFolderProblem();

}  // namespace glim
