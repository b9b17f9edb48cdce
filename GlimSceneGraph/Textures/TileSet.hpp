#pragma once

#include "GlimSceneGraph/Geometry/Size.hpp"
#include "GlimSceneGraph/Textures/Texture.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::sg {

// One kind of tile: a name the scene looks it up by, its one texture and its size.
struct TileGroup {
    std::string name;
    Texture texture;
    Size size;

    bool operator==(const TileGroup&) const = default;
};

// The tiles a tile map can lay, in the order they were made, with the tile size they share
// (none when the set is empty or its tiles have no one size).
struct TileSet {
    std::vector<TileGroup> groups;
    std::optional<Size> defaultTileSize;

    bool operator==(const TileSet&) const = default;

    // The group of that name; of several with one name the last, as a name table built in
    // order would keep it. Null when there is none. Valid while `groups` is not changed.
    const TileGroup* group(std::string_view name) const;
};

}  // namespace glim::sg
