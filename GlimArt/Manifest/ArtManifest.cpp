/*
 * Converts the art manifest between JSON and its structs, and picks a hair colour for a model or
 * provider. The fromJson overloads build a manifest from its sheets, animations and tiles, and
 * those from smaller pieces such as grid cells, rejecting cells and sizes out of range with a
 * DecodingError. The toJson overloads write the same keys back, so a key changed on one side has
 * to change on the other. hairColour searches the decoded hairVendors.
 */
#include "GlimArt/Manifest/ArtManifest.hpp"

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <cmath>

#include <fmt/format.h>

namespace glim::art {
namespace {

// Both pairs are two integers; the element texts differ only in the noun.
std::pair<std::int64_t, std::int64_t> readPair(const nlohmann::json& value, std::string_view noun) {
    // Elements are checked in order, so the error names the first bad one: [] fails at [0] with
    // "found none", and [5] at [1] with "found one".
    if (!value.is_array()) throw DecodingError::typeMismatch("an array");
    std::int64_t numbers[2] = {0, 0};
    for (std::size_t index = 0; index < 2; ++index) {
        if (index >= value.size())
            throw DecodingError::dataCorrupted(
                fmt::format("expected two integers, found {}", value.size() == 1 ? "one" : "none"),
                fmt::format("[{}]", index));
        try {
            numbers[index] = json::decode<std::int64_t>(value[index]);
        } catch (const DecodingError& error) {
            throw error.withinIndex(index);
        }
    }
    if (value.size() > 2) throw DecodingError::dataCorrupted(fmt::format("a {} — got a third element", noun));
    return {numbers[0], numbers[1]};
}

// Two NaN rates count as the same, which == would deny, so that an animation with such a rate
// still equals its copy. An absent rate matches only another absent one.
bool sameRate(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return *a == *b || (std::isnan(*a) && std::isnan(*b));
}

// Counts Unicode scalars, not bytes: é is two bytes and counts once. The loop ends only because
// each decoded length moves offset on, so that length must not be 0.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count)
        offset += sys::decodeScalar(text, offset).length;
    return count;
}

}  // namespace

bool ArtAnimation::operator==(const ArtAnimation& other) const {
    return sheet == other.sheet && frames == other.frames && sameRate(fps, other.fps) &&
           sameRate(fastFps, other.fastFps);
}

// Zero is valid here, as [0, 0] is the top-left cell. cell is written only after the checks, so a
// failure leaves it as it was.
void fromJson(const nlohmann::json& value, GridCell& cell) {
    const auto [column, row] = readPair(value, "grid cell is exactly [column, row]");
    if (column < 0 || row < 0)
        throw DecodingError::dataCorrupted(fmt::format(
            "grid cells are counted from the top-left and cannot be negative: [{}, {}]", column, row));
    cell = {column, row};
}

// Unlike in a grid cell, zero is refused: [0, 16] fails, and [1, 1] is the smallest size.
void fromJson(const nlohmann::json& value, PixelSize& size) {
    const auto [width, height] = readPair(value, "size is exactly [width, height]");
    if (width < 1 || height < 1)
        throw DecodingError::dataCorrupted(fmt::format("sizes must be positive: [{}, {}]", width, height));
    size = {width, height};
}

void fromJson(const nlohmann::json& value, ArtHair& hair) {
    hair.base = json::required<std::string>(value, "base");
    hair.colours = json::required<std::vector<std::string>>(value, "colours");
    hair.unmapped = json::optional<std::string>(value, "unmapped");
}

void fromJson(const nlohmann::json& value, ArtSheet& sheet) {
    sheet.path = json::required<std::string>(value, "path");
    sheet.frameWidth = json::required<std::int64_t>(value, "frameWidth");
    sheet.frameHeight = json::required<std::int64_t>(value, "frameHeight");
    sheet.placeholderColour = json::optional<std::string>(value, "placeholderColour");
    sheet.hair = json::optional<ArtHair>(value, "hair");
}

void fromJson(const nlohmann::json& value, ArtHairVendor& vendor) {
    vendor.colour = json::required<std::string>(value, "colour");
    vendor.providers = json::required<std::vector<std::string>>(value, "providers");
    vendor.models = json::required<std::vector<std::string>>(value, "models");
}

void fromJson(const nlohmann::json& value, ArtAnimation& animation) {
    animation.sheet = json::required<std::string>(value, "sheet");
    animation.frames = json::required<std::vector<GridCell>>(value, "frames");
    animation.fps = json::optional<double>(value, "fps");
    animation.fastFps = json::optional<double>(value, "fastFps");
}

void fromJson(const nlohmann::json& value, ArtTile& tile) {
    tile.sheet = json::required<std::string>(value, "sheet");
    tile.cell = json::required<GridCell>(value, "cell");
}

void fromJson(const nlohmann::json& value, ArtProp& prop) {
    prop.path = json::required<std::string>(value, "path");
    prop.size = json::required<PixelSize>(value, "size");
}

void fromJson(const nlohmann::json& value, ArtManifest& manifest) {
    using Sheets = std::map<std::string, ArtSheet>;
    using Props = std::map<std::string, ArtProp>;
    using Vendors = std::map<std::string, ArtHairVendor>;
    manifest.sheets = json::required<Sheets>(value, "sheets");
    manifest.animations = json::required<std::map<std::string, ArtAnimation>>(value, "animations");
    manifest.tiles = json::required<std::map<std::string, ArtTile>>(value, "tiles");
    // props and hairVendors may be left out and then read as empty maps, so later code needs no
    // test for their absence.
    manifest.props = json::optional<Props>(value, "props").value_or(Props{});
    manifest.hairVendors = json::optional<Vendors>(value, "hairVendors").value_or(Vendors{});
}

nlohmann::ordered_json toJson(const GridCell& cell) {
    return nlohmann::ordered_json::array({cell.column, cell.row});
}

nlohmann::ordered_json toJson(const PixelSize& size) {
    return nlohmann::ordered_json::array({size.width, size.height});
}

// ordered_json keeps keys in the order they are first set, so the order of statements here is the
// key order of the output.
nlohmann::ordered_json toJson(const ArtHair& hair) {
    nlohmann::ordered_json object;
    object["base"] = hair.base;
    object["colours"] = json::encode(hair.colours);
    json::setOptional(object, "unmapped", hair.unmapped);
    return object;
}

nlohmann::ordered_json toJson(const ArtSheet& sheet) {
    nlohmann::ordered_json object;
    object["path"] = sheet.path;
    object["frameWidth"] = sheet.frameWidth;
    object["frameHeight"] = sheet.frameHeight;
    json::setOptional(object, "placeholderColour", sheet.placeholderColour);
    json::setOptional(object, "hair", sheet.hair);
    return object;
}

nlohmann::ordered_json toJson(const ArtHairVendor& vendor) {
    nlohmann::ordered_json object;
    object["colour"] = vendor.colour;
    object["providers"] = json::encode(vendor.providers);
    object["models"] = json::encode(vendor.models);
    return object;
}

nlohmann::ordered_json toJson(const ArtAnimation& animation) {
    nlohmann::ordered_json object;
    object["sheet"] = animation.sheet;
    object["frames"] = json::encode(animation.frames);
    json::setOptional(object, "fps", animation.fps);
    json::setOptional(object, "fastFps", animation.fastFps);
    return object;
}

nlohmann::ordered_json toJson(const ArtTile& tile) {
    nlohmann::ordered_json object;
    object["sheet"] = tile.sheet;
    object["cell"] = toJson(tile.cell);
    return object;
}

nlohmann::ordered_json toJson(const ArtProp& prop) {
    nlohmann::ordered_json object;
    object["path"] = prop.path;
    object["size"] = toJson(prop.size);
    return object;
}

// props and hairVendors are set even when empty, so a manifest read without them is written with
// them.
nlohmann::ordered_json toJson(const ArtManifest& manifest) {
    nlohmann::ordered_json object;
    object["sheets"] = json::encode(manifest.sheets);
    object["animations"] = json::encode(manifest.animations);
    object["tiles"] = json::encode(manifest.tiles);
    object["props"] = json::encode(manifest.props);
    object["hairVendors"] = json::encode(manifest.hairVendors);
    return object;
}

// Gives the key of the matching hairVendors entry. The model is tried first, and the provider only
// when no model entry matches; if that finds nothing either, the result is nullopt.
std::optional<std::string> ArtManifest::hairColour(const std::optional<std::string>& provider,
                                                   const std::optional<std::string>& model) const {
    if (model) {
        const std::string lowered = sys::lowercased(*model);
        // The parts between slashes are tried as well as the whole id: Acme/Foo-2 gives
        // acme/foo-2, acme and foo-2.
        std::vector<std::string> candidates{lowered};
        std::size_t start = 0;
        // The bound is <= because a trailing slash leaves start equal to the size; the search
        // there finds nothing and the loop breaks. Empty parts, as between two slashes, are
        // skipped.
        while (start <= lowered.size()) {
            const std::size_t slash = lowered.find('/', start);
            const std::size_t end = slash == std::string::npos ? lowered.size() : slash;
            if (end > start) candidates.push_back(lowered.substr(start, end - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        const std::string* best = nullptr;
        std::size_t bestLength = 0;
        // The longest matching prefix wins: for foo-2-mini, an entry foo-2 (5) beats foo (3). On
        // equal length the first in key order stays, since only a greater length replaces it.
        for (const auto& [name, vendor] : hairVendors) {
            for (const std::string& entry : vendor.models) {
                const std::string prefix = sys::lowercased(entry);
                // Every string starts with the empty one, so an empty entry would match whatever
                // model is asked for.
                if (prefix.empty()) continue;
                const std::size_t length = characterCount(prefix);
                const bool matches =
                    std::any_of(candidates.begin(), candidates.end(),
                                [&](const std::string& candidate) { return candidate.starts_with(prefix); });
                if (matches && (best == nullptr || length > bestLength)) {
                    // Points at the key inside the map, which works because the loop binds by
                    // reference; a copied pair would be gone after its round.
                    best = &name;
                    bestLength = length;
                }
            }
        }
        if (best) return *best;
    }
    if (provider) {
        for (const auto& [name, vendor] : hairVendors) {
            // Providers are compared whole and with case, unlike the model prefixes; the first
            // vendor in key order that lists the provider wins.
            if (std::find(vendor.providers.begin(), vendor.providers.end(), *provider) !=
                vendor.providers.end())
                return name;
        }
    }
    return std::nullopt;
}

}  // namespace glim::art
