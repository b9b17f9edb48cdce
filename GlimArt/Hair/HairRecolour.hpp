#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QImage>

namespace glim::art {

// Three channels from 0 to 1, compared on their exact values.
struct HairRgb {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const HairRgb&) const = default;
    // "#" and six lower-case hex digits.
    std::string hex() const;
    // Each channel as the byte round(255 × min(c, 1)), halves away from zero, 0 when negative.
    std::uint32_t packed() const;
};

struct HairHsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;

    bool operator==(const HairHsl&) const = default;
};

struct HairRgbHash {
    std::size_t operator()(const HairRgb& colour) const noexcept;
};

using HairMapping = std::unordered_map<HairRgb, HairRgb, HairRgbHash>;

// Premultiplied 8-bit RGBA, alpha last, rows of 4 × width bytes.
struct RgbaPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

// Repaints a character sheet's hair for the agent that wears it: every drawn shade keeps its
// lightness distance from the base, moved to the target's lightness and hue.
namespace hair {

std::optional<HairRgb> parseHex(std::string_view text);
HairHsl toHsl(const HairRgb& colour);
HairRgb fromHsl(const HairHsl& colour);
std::vector<HairRgb> remapShades(const std::vector<HairRgb>& shades, const HairRgb& base,
                                 const HairRgb& target);
HairMapping palette(const ArtHair& hair, const HairRgb& target);
// Empty when the sheet is unknown or has no hair, the name no vendor, the target no colour.
HairMapping mapping(const std::string& sheet, const std::optional<std::string>& hairColour,
                    const ArtManifest& manifest);
// None when the pixels cannot be read or written.
std::optional<QImage> recolour(const QImage& image, const HairMapping& mapping);
std::optional<RgbaPixels> rgbaPixels(const QImage& image);
std::unordered_set<std::uint32_t> opaqueColours(const std::vector<std::uint8_t>& bytes);

}  // namespace hair
}  // namespace glim::art
