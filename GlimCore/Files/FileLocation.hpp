#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// The file URL of an absolute path, spelled as sys::fileURL spells it; the path is not cleaned up,
// so ".." keeps its meaning across symbolic links.
sys::Url fileLocation(std::string_view absolutePath);

// The local path a file URL names; its path part, decoded where it can be, when it is no file URL.
// The one conversion from a location to a path: a folder whose path holds a space, "+" or "%" is
// one folder, whoever asks for it.
std::string filePath(const sys::Url& url);

// `directory`/`component` without doubling the slash when the directory ends in one.
std::string appendingPathComponent(std::string_view directory, std::string_view component);

// The home directory every default location is made from: sys::homeDirectory of HOME. Only when
// that knows none is it the root, never a path inside the current directory; whatever writes there
// refuses first (homeFolderProblem).
std::string homeDirectoryPath();
// HOME of `environment` (the environment an adapter was given) when it is an absolute path, else
// homeDirectoryPath().
std::string homeDirectoryPath(const std::map<std::string, std::string>& environment);

// A leading "~" or "~/" expanded against homeDirectoryPath(), and "~name" against that user's home;
// anything else, and an unknown user, unchanged.
std::string expandingTilde(std::string_view path);

// The path itself when absolute, else taken from the current directory; nullopt when the current
// directory cannot be read (it was removed, or is out of reach).
std::optional<std::string> absolutePath(std::string_view path);

}  // namespace glim
