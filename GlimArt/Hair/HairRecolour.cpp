/*
 * Works out which hair shades of a sheet become which new colours, and applies such a table to an
 * image. mapping picks the target colour from the manifest and hands it to palette, which parses
 * the drawn shades and has remapShades move them through HSL. recolour then swaps pixels by exact
 * 24-bit colour. Colours are doubles while they are computed and packed bytes once they meet
 * pixels, so packed must build the same red-high layout as the pixel loops.
 */
#include "GlimArt/Hair/HairRecolour.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace glim::art {
namespace {

// The negated test also sends NaN to 0, which a plain "value <= 0" would let through to the cast.
std::uint8_t channelByte(double value) {
    if (!(value > 0)) return 0;
    return static_cast<std::uint8_t>(std::round(255.0 * std::min(value, 1.0)));
}

// Must stay the same formula as the lightness in toHsl, so that the base shade gets an offset of
// exactly 0 in remapShades.
double lightnessOf(const HairRgb& c) {
    return (std::max({c.red, c.green, c.blue}) + std::min({c.red, c.green, c.blue})) / 2;
}

}  // namespace

std::string HairRgb::hex() const {
    return fmt::format("#{:06x}", packed());
}

std::uint32_t HairRgb::packed() const {
    return std::uint32_t{channelByte(red)} << 16 | std::uint32_t{channelByte(green)} << 8 | channelByte(blue);
}

// Multiplying between channels makes their order count, so colours with swapped channels usually
// hash apart.
std::size_t HairRgbHash::operator()(const HairRgb& colour) const noexcept {
    const std::hash<double> h;
    return (h(colour.red) * 31 + h(colour.green)) * 31 + h(colour.blue);
}

namespace hair {

// Accepts six hex digits with an optional "#" and surrounding spaces or tabs; short forms such as
// "#fff" give none. Equal bytes yield equal doubles, so parsed colours can be compared exactly and
// used as map keys.
std::optional<HairRgb> parseHex(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    // from_chars stops quietly at the first bad character, so "12zz00" would pass as 0x12 without
    // this check.
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return HairRgb{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

HairHsl toHsl(const HairRgb& c) {
    const double high = std::max({c.red, c.green, c.blue});
    const double low = std::min({c.red, c.green, c.blue});
    const double l = (high + low) / 2;
    const double d = high - low;
    // Greys have no hue. Returning here also avoids dividing by zero, both by d and, for black and
    // white, by the saturation divisor.
    if (d == 0) return {0, 0, l};
    const double s = d / (1 - std::abs(2 * l - 1));
    double h = 0;
    // Hue is counted in sixths of the circle from the strongest channel: red at 0, green at 2,
    // blue at 4. fmod keeps the sign, so a red leaning to blue comes out negative and is wrapped
    // below: (1, 0, 0.5) gives -0.083, then 0.917.
    if (c.red == high) {
        h = std::fmod((c.green - c.blue) / d, 6) / 6;
    } else if (c.green == high) {
        h = ((c.blue - c.red) / d + 2) / 6;
    } else {
        h = ((c.red - c.green) / d + 4) / 6;
    }
    if (h < 0) h += 1;
    return {h, s, l};
}

HairRgb fromHsl(const HairHsl& c) {
    const double chroma = c.saturation * (1 - std::abs(2 * c.lightness - 1));
    const double h6 = c.hue * 6;
    const double second = chroma * (1 - std::abs(std::fmod(h6, 2) - 1));
    const double m = c.lightness - chroma / 2;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (static_cast<int>(std::floor(h6))) {
        case 0:
            r = chroma;
            g = second;
            break;
        case 1:
            r = second;
            g = chroma;
            break;
        case 2:
            g = chroma;
            b = second;
            break;
        case 3:
            g = second;
            b = chroma;
            break;
        case 4:
            r = second;
            b = chroma;
            break;
        // Sector 5, and also hue 1 exactly: there second is 0, which gives the same red as hue 0.
        default:
            r = chroma;
            b = second;
            break;
    }
    return {r + m, g + m, b + m};
}

// The result has one colour per shade in the same order; palette pairs the two lists by index.
std::vector<HairRgb> remapShades(const std::vector<HairRgb>& shades, const HairRgb& base,
                                 const HairRgb& target) {
    const HairHsl b = toHsl(base);
    const HairHsl t = toHsl(target);
    // Largest offsets above and below the base; they stay empty when no shade lies on that side,
    // which also avoids a division by zero below.
    std::optional<double> up;
    std::optional<double> down;
    std::vector<double> offsets;
    for (const HairRgb& shade : shades) {
        const double offset = lightnessOf(shade) - b.lightness;
        offsets.push_back(offset);
        if (offset > 0 && (!up || offset > *up)) up = offset;
        if (offset < 0 && (!down || offset < *down)) down = offset;
    }
    // Shrinks the offsets on one side when the target leaves too little room before 0.94 or 0.06.
    // With a target lightness of 0.8 and a largest offset of 0.28 the factor is 0.5, so that shade
    // lands on 0.94 and one at 0.14 on 0.87. The cap at 1 keeps offsets from being stretched when
    // there is room to spare.
    const double upward = up ? std::min((0.94 - t.lightness) / *up, 1.0) : 1.0;
    const double downward = down ? std::min((t.lightness - 0.06) / -*down, 1.0) : 1.0;
    std::vector<HairRgb> result;
    for (std::size_t i = 0; i < shades.size(); ++i) {
        const HairRgb& shade = shades[i];
        const double high = std::max({shade.red, shade.green, shade.blue});
        const double low = std::min({shade.red, shade.green, shade.blue});
        const double l = (high + low) / 2;
        const double s = high == low ? 0 : (high - low) / (1 - std::abs(2 * l - 1));
        // Keeps each shade's saturation relative to the base: target 0.6, shade 0.4 and base 0.5
        // give 0.48. A grey base offers no ratio, so the target's saturation is used as it is.
        const double saturation =
            b.saturation > 0 ? std::min(t.saturation * s / b.saturation, 1.0) : t.saturation;
        const double lightness =
            std::clamp(t.lightness + offsets[i] * (offsets[i] > 0 ? upward : downward), 0.0, 1.0);
        result.push_back(fromHsl({t.hue, saturation, lightness}));
    }
    return result;
}

// An empty result means nothing to repaint, which covers an unreadable base and a target equal to
// it. Only shades listed in hair.colours are mapped, so the base is repainted only if it is listed
// there.
HairMapping palette(const ArtHair& hair, const HairRgb& target) {
    const auto base = parseHex(hair.base);
    if (!base || *base == target) return {};
    std::vector<HairRgb> shades;
    for (const std::string& text : hair.colours) {
        // Unreadable shades are dropped before remapping, which keeps shades and remapped the same
        // length.
        if (const auto shade = parseHex(text)) shades.push_back(*shade);
    }
    const std::vector<HairRgb> remapped = remapShades(shades, *base, target);
    HairMapping result;
    for (std::size_t i = 0; i < shades.size(); ++i) result.emplace(shades[i], remapped[i]);
    return result;
}

HairMapping mapping(const std::string& sheet, const std::optional<std::string>& hairColour,
                    const ArtManifest& manifest) {
    const auto found = manifest.sheets.find(sheet);
    if (found == manifest.sheets.end() || !found->second.hair) return {};
    const ArtHair& hair = *found->second.hair;
    std::string targetText;
    // A given name that matches no vendor ends with an empty mapping; it does not fall back to the
    // sheet's unmapped colour, which serves only when no name is given.
    if (hairColour) {
        const auto vendor = manifest.hairVendors.find(*hairColour);
        if (vendor == manifest.hairVendors.end()) return {};
        targetText = vendor->second.colour;
    } else {
        if (!hair.unmapped) return {};
        targetText = *hair.unmapped;
    }
    const auto target = parseHex(targetText);
    if (!target) return {};
    return palette(hair, *target);
}

std::optional<RgbaPixels> rgbaPixels(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull()) return std::nullopt;
    RgbaPixels pixels{converted.width(), converted.height(), {}};
    const auto rowBytes = static_cast<std::size_t>(converted.width()) * 4;
    pixels.bytes.resize(rowBytes * static_cast<std::size_t>(converted.height()));
    // Copying by row leaves out any padding at the end of a scan line, so the bytes are tightly
    // packed as the other functions here expect.
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(pixels.bytes.data() + rowBytes * static_cast<std::size_t>(y), converted.constScanLine(y),
                    rowBytes);
    return pixels;
}

// Collects colours as 0xRRGGBB, so bytes 255, 128, 0, 255 add 0xFF8000. Pixels with partial alpha
// are skipped because premultiplying has changed their channels. An incomplete pixel at the end is
// ignored.
std::unordered_set<std::uint32_t> opaqueColours(const std::vector<std::uint8_t>& bytes) {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        if (bytes[i + 3] == 255)
            colours.insert(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    }
    return colours;
}

std::optional<QImage> recolour(const QImage& image, const HairMapping& mapping) {
    auto pixels = rgbaPixels(image);
    if (!pixels) return std::nullopt;
    std::unordered_map<std::uint32_t, std::uint32_t> table;
    // Keys become bytes here, because exact doubles could not be matched against pixels. If two
    // keys round to the same bytes, the first one met is kept.
    for (const auto& [from, to] : mapping) table.emplace(from.packed(), to.packed());
    for (std::size_t i = 0; i + 3 < pixels->bytes.size(); i += 4) {
        std::uint8_t* pixel = pixels->bytes.data() + i;
        if (pixel[3] != 255) continue;
        // Each pixel is looked up once by its original colour, so a mapping of A to B and B to C
        // does not turn A into C.
        const auto found =
            table.find(std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2]);
        if (found == table.end()) continue;
        pixel[0] = static_cast<std::uint8_t>(found->second >> 16);
        pixel[1] = static_cast<std::uint8_t>(found->second >> 8);
        pixel[2] = static_cast<std::uint8_t>(found->second);
    }
    // The new image starts uninitialised; the loop below fills all its rows, again one by one
    // because of possible padding.
    QImage result(pixels->width, pixels->height, QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull()) return std::nullopt;
    const auto rowBytes = static_cast<std::size_t>(pixels->width) * 4;
    for (int y = 0; y < pixels->height; ++y)
        std::memcpy(result.scanLine(y), pixels->bytes.data() + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    return result;
}

}  // namespace hair
}  // namespace glim::art
