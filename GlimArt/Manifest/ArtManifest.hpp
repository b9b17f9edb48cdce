#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::art {

// A frame's place on a sheet, [column, row] counted from the top-left.
struct GridCell {
    std::int64_t column = 0;
    std::int64_t row = 0;

    auto operator<=>(const GridCell&) const = default;
};

// [width, height] in pixels, both at least 1.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const PixelSize&) const = default;
};

struct ArtHair {
    std::string base;
    std::vector<std::string> colours;
    std::optional<std::string> unmapped;

    bool operator==(const ArtHair&) const = default;
};

struct ArtSheet {
    std::string path;
    std::int64_t frameWidth = 0;
    std::int64_t frameHeight = 0;
    std::optional<std::string> placeholderColour;
    std::optional<ArtHair> hair;

    bool operator==(const ArtSheet&) const = default;
};

struct ArtHairVendor {
    std::string colour;
    std::vector<std::string> providers;
    std::vector<std::string> models;

    bool operator==(const ArtHairVendor&) const = default;
};

struct ArtAnimation {
    std::string sheet;
    std::vector<GridCell> frames;
    std::optional<double> fps;
    std::optional<double> fastFps;

    // NaN rates are read as written, so equality is that of the stored bits' meaning: two
    // absent or two NaN rates are equal.
    bool operator==(const ArtAnimation& other) const;
};

struct ArtTile {
    std::string sheet;
    GridCell cell;

    bool operator==(const ArtTile&) const = default;
};

struct ArtProp {
    std::string path;
    PixelSize size;

    bool operator==(const ArtProp&) const = default;
};

// "art-manifest.json": every sheet, clip, tile, prop and hair colour of an art set, each keyed
// by the name the rest of the system asks for. Maps keep names sorted, the order readers use.
struct ArtManifest {
    std::map<std::string, ArtSheet> sheets;
    std::map<std::string, ArtAnimation> animations;
    std::map<std::string, ArtTile> tiles;
    std::map<std::string, ArtProp> props;
    std::map<std::string, ArtHairVendor> hairVendors;

    bool operator==(const ArtManifest&) const = default;

    // The hair-colour name for an agent of this provider and model: the longest model prefix
    // wins, then an exact provider.
    std::optional<std::string> hairColour(const std::optional<std::string>& provider,
                                          const std::optional<std::string>& model) const;
};

void fromJson(const nlohmann::json& value, GridCell& cell);
void fromJson(const nlohmann::json& value, PixelSize& size);
void fromJson(const nlohmann::json& value, ArtHair& hair);
void fromJson(const nlohmann::json& value, ArtSheet& sheet);
void fromJson(const nlohmann::json& value, ArtHairVendor& vendor);
void fromJson(const nlohmann::json& value, ArtAnimation& animation);
void fromJson(const nlohmann::json& value, ArtTile& tile);
void fromJson(const nlohmann::json& value, ArtProp& prop);
void fromJson(const nlohmann::json& value, ArtManifest& manifest);

nlohmann::ordered_json toJson(const GridCell& cell);
nlohmann::ordered_json toJson(const PixelSize& size);
nlohmann::ordered_json toJson(const ArtHair& hair);
nlohmann::ordered_json toJson(const ArtSheet& sheet);
nlohmann::ordered_json toJson(const ArtHairVendor& vendor);
nlohmann::ordered_json toJson(const ArtAnimation& animation);
nlohmann::ordered_json toJson(const ArtTile& tile);
nlohmann::ordered_json toJson(const ArtProp& prop);
nlohmann::ordered_json toJson(const ArtManifest& manifest);

}  // namespace glim::art

template <>
struct std::hash<glim::art::GridCell> {
    std::size_t operator()(const glim::art::GridCell& cell) const noexcept {
        return std::hash<std::int64_t>()(cell.column) * 31 + std::hash<std::int64_t>()(cell.row);
    }
};
