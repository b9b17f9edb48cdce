#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::art {

// A source file that cannot be read as art; the description starts with "file:line: ".
class ArtSourceError : public Error {
public:
    ArtSourceError(const std::string& file, std::size_t line, const std::string& problem);
};

// Where a statement was written, for messages.
struct SourcePlace {
    std::string file;
    std::size_t line = 0;
};

// One pixel drawing: per pixel a colour reference, "" for clear, "@role" for a colour that each
// character variant binds, otherwise a palette name.
struct Drawing {
    int width = 0;
    int height = 0;
    std::vector<std::string> pixels;

    const std::string& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

struct ClipSource {
    std::string name;
    std::optional<double> fps;
    std::vector<std::string> frames;
    SourcePlace place;
};

struct VariantSource {
    std::string name;
    std::string sheet;
    std::string path;
    std::map<std::string, std::string> roles;  // role without "@" → palette name
    SourcePlace place;
};

struct HairSource {
    std::string base;                 // a colour reference, as in a drawing
    std::vector<std::string> shades;  // the base among them
    std::optional<std::string> unmapped;
    SourcePlace place;
};

// A sheet: frames laid out in rows of one or more images (more than one makes a GIF). A
// template sheet is drawn in role letters and written once per variant.
struct SheetSource {
    std::string name;
    std::string path;
    int frameWidth = 0;
    int frameHeight = 0;
    std::optional<std::string> placeholderColour;
    std::optional<HairSource> hair;
    std::map<std::string, Drawing> frames;
    std::vector<std::vector<std::vector<std::string>>> images;  // image → row → frame names
    std::vector<ClipSource> clips;
    std::vector<std::pair<std::string, std::string>> tiles;  // tile name → frame
    std::vector<VariantSource> variants;
    std::map<std::string, SourcePlace> colourUses;  // every colour reference drawn → first place
    int scale = 1;
    SourcePlace place;
};

struct PropSource {
    std::string name;
    std::string path;
    Drawing drawing;
    SourcePlace place;
};

struct VendorSource {
    std::string name;
    std::string colour;
    std::vector<std::string> providers;
    std::vector<std::string> models;
};

struct ArtSources {
    std::map<std::string, std::uint32_t> palette;  // name → 0xRRGGBB
    std::vector<SheetSource> sheets;
    std::vector<PropSource> props;
    std::vector<VendorSource> vendors;
};

// Reads "palette.txt", "vendors.txt" and every "*.art" file below the directory, in path
// order. Throws ArtSourceError naming the file and line of the first problem.
ArtSources readArtSources(const std::string& directory);

}  // namespace glim::art
