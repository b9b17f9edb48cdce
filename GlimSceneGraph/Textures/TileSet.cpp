/*
 * Finds a tile group by name with a linear scan from the back, so later duplicates hide earlier
 * ones.
 */
#include "GlimSceneGraph/Textures/TileSet.hpp"

#include <algorithm>

namespace glim::sg {

const TileGroup* TileSet::group(std::string_view name) const {
    const auto found = std::find_if(groups.rbegin(), groups.rend(),
                                    [&](const TileGroup& group) { return group.name == name; });
    return found == groups.rend() ? nullptr : &*found;
}

}  // namespace glim::sg
