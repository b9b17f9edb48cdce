#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QImage>

namespace glim::art {

struct PlaceholderWrite {
    struct Wrote {
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const Wrote&) const = default;
    };
    struct KeptExisting {
        bool operator==(const KeptExisting&) const = default;
    };

    std::string name;
    std::string relativePath;
    std::variant<Wrote, KeptExisting> action;

    bool operator==(const PlaceholderWrite&) const = default;
};

// Stand-in pictures for the sheets and props whose files do not exist yet, written only inside
// the art directory: a figure in every cell of a clip's sheet, framed checkerboard cells on a
// tile sheet, a framed block for a prop.
namespace placeholders {

inline constexpr std::int64_t maximumCanvasSide = 4096;

extern const std::array<const char*, 16> figure;

// Sheets in name order, then props. Throws ArtError::sheetUnreadable for a path outside the
// directory, a linked directory on the way, a frame size below 1 or a canvas side over 4096;
// SystemError when a directory cannot be made.
std::vector<PlaceholderWrite> write(const ArtManifest& manifest, const std::string& artDirectory);

std::pair<std::int64_t, std::int64_t> gridExtent(const ArtManifest& manifest, const std::string& sheet);
QImage sheetPlaceholder(const ArtManifest& manifest, const std::string& sheet);
QImage propPlaceholder(const PixelSize& size);

}  // namespace placeholders
}  // namespace glim::art
