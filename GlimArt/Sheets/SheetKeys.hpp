#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace glim::art {

// The hair variant of a cached texture: none when the sheet is used as drawn (every hair colour
// shares it), the hair-colour name when recoloured for it, "" when recoloured to `unmapped`.
using HairVariant = std::optional<std::string>;

struct SheetKey {
    std::string sheet;
    HairVariant hair;

    bool operator==(const SheetKey&) const = default;
};

struct SliceKey {
    std::string sheet;
    GridCell cell;
    HairVariant hair;

    bool operator==(const SliceKey&) const = default;
};

inline std::size_t hashSheetAndHair(const std::string& sheet, const HairVariant& hair) noexcept {
    return std::hash<std::string>()(sheet) * 31 + std::hash<HairVariant>()(hair);
}

struct SheetKeyHash {
    std::size_t operator()(const SheetKey& key) const noexcept {
        return hashSheetAndHair(key.sheet, key.hair);
    }
};

struct SliceKeyHash {
    std::size_t operator()(const SliceKey& key) const noexcept {
        return hashSheetAndHair(key.sheet, key.hair) * 31 + std::hash<GridCell>()(key.cell);
    }
};

}  // namespace glim::art
