#pragma once

#include <optional>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// The nearest directory, from the given one upwards, holding an entry named ".git" (a folder, or
// the file of a linked worktree). The root directory itself is never a repository. Touches the
// file system: one existence test per directory.
std::optional<sys::Url> repositoryRoot(const sys::Url& directory);

}  // namespace glim
