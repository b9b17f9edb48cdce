#pragma once

#include <string>
#include <string_view>

namespace glim {

// A path as the windows show it: the home directory itself, or a path inside it, starts with "~"
// ("~", "~/src/app"). Only whole components match, so /home/devops/x stays as it is under the home
// /home/dev. A trailing "/" of the home is ignored; an empty home (or the root) shortens nothing.
std::string abbreviateHome(std::string_view path, std::string_view home);

// The same against this process's home directory (homeDirectoryPath).
std::string abbreviateHome(std::string_view path);

}  // namespace glim
