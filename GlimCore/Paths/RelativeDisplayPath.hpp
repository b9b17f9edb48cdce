#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// A file path as the interface shows it: relative to the repository root, or to the working
// directory when there is no root ("src/main.c", "../other/x", "." for the root itself). A relative
// path is taken from the working directory, else from the root. With neither, or when neither is a
// local file URL, the path comes back unchanged, as does a path from a home ("~/.aws/credentials").
// A path outside the root that lies in the home is written from the home ("~/.ssh/id_rsa", not
// "../home/.ssh/id_rsa"): that is where the reader knows it from.
std::string relativeDisplayPath(std::string_view path, const std::optional<sys::Url>& workingDirectory,
                                const std::optional<sys::Url>& repositoryRoot, std::string_view home);
// The same against this process's home directory.
std::string relativeDisplayPath(std::string_view path, const std::optional<sys::Url>& workingDirectory,
                                const std::optional<sys::Url>& repositoryRoot);

}  // namespace glim
