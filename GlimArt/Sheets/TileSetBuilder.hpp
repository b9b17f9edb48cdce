#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimSceneGraph/Textures/TileSet.hpp"

namespace glim::art {

// The floor and wall tiles of a manifest as one tile set, a group per tile named like it, in
// name order. One tile grid per set: tiles from sheets of different frame sizes are refused
// (`mixedTileFrameSizes`) before any image is read.
namespace tileSets {

sg::TileSet makeTileSet(const ArtManifest& manifest, SheetLoader& loader);

}  // namespace tileSets
}  // namespace glim::art
