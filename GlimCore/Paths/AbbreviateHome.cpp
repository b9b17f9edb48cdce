#include "GlimCore/Paths/AbbreviateHome.hpp"

#include "GlimCore/Files/FileLocation.hpp"

namespace glim {

std::string abbreviateHome(std::string_view path, std::string_view home) {
    while (home.ends_with('/')) home.remove_suffix(1);
    if (home.empty() || !path.starts_with(home)) return std::string(path);
    const std::string_view rest = path.substr(home.size());
    if (!rest.empty() && !rest.starts_with('/')) return std::string(path);
    return "~" + std::string(rest);
}

std::string abbreviateHome(std::string_view path) {
    return abbreviateHome(path, homeDirectoryPath());
}

}  // namespace glim
