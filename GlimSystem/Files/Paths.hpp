#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::sys {

// This account's home directory in the password database; nullopt without an entry that names one.
std::optional<std::string> accountHomeDirectory();

// The home directory by the one rule every reader and writer of the user's files follows:
// `homeVariable` (the value of HOME, or null when unset) when it is an absolute path, else
// accountHomeDirectory() when that is one; nullopt with neither. A home that is not absolute is no
// home: it would put files wherever the process happens to run, or under "/".
std::optional<std::string> homeDirectory(const char* homeVariable);

// Replaces a leading "~" (the current user's home: homeDirectory of $HOME) or "~name" (that user's
// home). Text stays unchanged when the user or home is unknown.
std::string expandTilde(std::string_view path);

// Purely lexical clean-up: collapses repeated slashes, drops "." and trailing slashes, and
// folds ".." into the component before it (never above the root). Relative paths stay
// relative; one that cleans up to nothing becomes ".". Symbolic links are not consulted.
std::string standardizePath(std::string_view path);

// The directory part of a path as dirname(3) gives it: "." when there is no slash.
std::string parentDirectory(std::string_view path);

// The non-empty components of a path split at "/", in order; they refer into `path`.
std::vector<std::string_view> pathComponents(std::string_view path);

// True when `root`'s components are a prefix of `path`'s, so "/repo-other" is not inside
// "/repo" and the root itself is inside. Lexical: standardise both first.
bool isPathInside(std::string_view path, std::string_view root);

}  // namespace glim::sys
