#pragma once

#include <string>

namespace glim::sys {

// Removes the entry at `path` that is not a folder (a link itself, never what it names); nothing
// there counts as removed. false, errno set, when an entry stays: for clean-ups whose failure the
// caller can only note.
bool removeIfPresent(const std::string& path) noexcept;

}  // namespace glim::sys
