/*
 * Pins how a hair colour is chosen and painted: from provider and model to a vendor name, from
 * that name to a list of colour replacements, and from the list to changed pixels. The middle
 * steps, parsing and shade arithmetic, are checked against fixed values, so a change in rounding
 * shows up here. Images are built in memory and no files are read.
 */
#include "GlimArt/Hair/HairRecolour.hpp"

#include <gtest/gtest.h>

namespace glim::art {
namespace {

// The table is a map, so vendors are visited in name order whatever order a test lists them in.
ArtManifest vendors(std::map<std::string, ArtHairVendor> table) {
    ArtManifest manifest;
    manifest.hairVendors = std::move(table);
    return manifest;
}

// Matching ignores case and the longest prefix wins: the first model fits prefixes of both a and
// b, and b's is longer. Vendors c and d tie, and the earlier name is taken. The provider counts
// only when a model is given but fits no prefix; a provider alone yields nothing. The empty prefix
// in b must match nothing, or \"llama-3\" and \"mistral\" would go to b.
TEST(HairColour, LongestModelPrefixThenProvider) {
    const ArtManifest manifest = vendors({{"a", {"#111111", {"Anthropic"}, {"claude"}}},
                                          {"b", {"#222222", {}, {"claude-opus", "anthropic", ""}}},
                                          {"c", {"#333333", {"openai"}, {"gpt"}}},
                                          {"d", {"#444444", {"openai"}, {"gpt"}}}});
    struct Case {
        std::optional<std::string> provider;
        std::optional<std::string> model;
        std::optional<std::string> hair;
    };
    const Case cases[] = {
        {{}, "Claude-Opus-4", "b"},
        {{}, "claude-sonnet", "a"},
        {{}, "gpt-5", "c"},
        {{}, "openrouter/anthropic/claude-x", "b"},
        {"anthropic", {}, std::nullopt},
        {{}, "ANTHROPIC/X", "b"},
        {"openai", "llama-3", "c"},
        {{}, {}, std::nullopt},
        {"Anthropic", "mistral", "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manifest.hairColour(c.provider, c.model), c.hair) << c.model.value_or("-");
}

// Surrounding blanks and a missing # are accepted, but exactly six digits are required. Writing
// the colour back gives lower case with a #.
TEST(HairRecolour, ParsesColourTexts) {
    const std::pair<std::string, bool> cases[] = {{" #A0b0C0", true},  {"a0b0c0", true},
                                                  {"#a0b0c", false},   {"#a0b0c0d0", false},
                                                  {"##a0b0c0", false}, {"\t#000000\t", true}};
    for (const auto& [text, parses] : cases) EXPECT_EQ(hair::parseHex(text).has_value(), parses) << text;
    EXPECT_EQ(hair::parseHex("#A0B0C0")->hex(), "#a0b0c0");
}

// The channels of #7a4a2c are 122, 74 and 44. Lightness is (122 + 44) / 510 = 0.3255, saturation
// 78 / 166 = 0.4699, and hue (30 / 78) / 6 = 0.0641, a fraction of a full turn and not degrees.
TEST(HairRecolour, HslAndRemappedShadesArePinned) {
    const HairHsl hsl = hair::toHsl(*hair::parseHex("#7a4a2c"));
    EXPECT_NEAR(hsl.hue, 0.0641025641, 1e-9);
    EXPECT_NEAR(hsl.saturation, 0.4698795181, 1e-9);
    EXPECT_NEAR(hsl.lightness, 0.3254901961, 1e-9);
    EXPECT_EQ(hair::fromHsl(hsl).hex(), "#7a4a2c");
    const std::vector<HairRgb> shades{*hair::parseHex("#7a4a2c"), *hair::parseHex("#5a3420"),
                                      *hair::parseHex("#a06a40")};
    // The base becomes the target exactly and the others keep their distance in lightness. Taking
    // largest plus smallest channel, the darker shade has 122 against the base's 166 and ends at
    // 262 against 306, 44 below both times. Results come in the order of the input.
    const auto remapped = hair::remapShades(shades, shades[0], *hair::parseHex("#5a8ad8"));
    std::vector<std::string> texts;
    for (const HairRgb& colour : remapped) texts.push_back(colour.hex());
    EXPECT_EQ(texts, (std::vector<std::string>{"#5a8ad8", "#3671d0", "#8dacdf"}));
    // All shades darker than the base: no upward factor; the base's own lightness is the target's.
    const auto darker = hair::remapShades({shades[0], shades[1]}, shades[0], *hair::parseHex("#5a8ad8"));
    EXPECT_NEAR(hair::toHsl(darker[0]).lightness, hair::toHsl(*hair::parseHex("#5a8ad8")).lightness, 1e-12);
}

TEST(HairRecolour, MappingCases) {
    ArtManifest manifest = vendors({{"sky", {"#5a8ad8", {}, {"gemini"}}}, {"same", {"#7a4a2c", {}, {"x"}}}});
    manifest.sheets["plain"] = {"p.png", 16, 32, {}, {}};
    manifest.sheets["hair"] = {"h.png", 16, 32, {}, ArtHair{"#7a4a2c", {"#7a4a2c", "#5a3420"}, {}}};
    manifest.sheets["unmapped"] = {
        "u.png", 16, 32, {}, ArtHair{"#7a4a2c", {"#7a4a2c", "#5a3420"}, "#6b5a4e"}};
    struct Case {
        std::string sheet;
        std::optional<std::string> hair;
        std::size_t entries;
    };
    // An empty mapping means nothing is repainted. Without a hair name the sheet's unmapped colour
    // is used if it has one, but an unknown name such as \"nobody\" does not fall back to it.
    // Vendor \"same\" equals the base, so there is nothing to change.
    const Case cases[] = {{"plain", "sky", 0}, {"missing", "sky", 0}, {"hair", {}, 0},
                          {"unmapped", {}, 2}, {"hair", "sky", 2},    {"unmapped", "nobody", 0},
                          {"hair", "same", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(hair::mapping(c.sheet, c.hair, manifest).size(), c.entries)
            << c.sheet << " " << c.hair.value_or("-");
}

TEST(HairRecolour, RepaintsOnlyFullyOpaqueMatchingPixels) {
    QImage image(3, 1, QImage::Format_RGBA8888);
    image.setPixel(0, 0, qRgba(0x7a, 0x4a, 0x2c, 255));
    // Same colour as the first pixel but one step short of opaque, so it must be left alone.
    image.setPixel(1, 0, qRgba(0x7a, 0x4a, 0x2c, 254));
    image.setPixel(2, 0, qRgba(0x10, 0x20, 0x30, 255));
    const HairMapping mapping{{*hair::parseHex("#7a4a2c"), *hair::parseHex("#5a8ad8")}};
    const QImage result = hair::recolour(image, mapping)->convertToFormat(QImage::Format_RGBA8888);
    // Storing a translucent pixel premultiplied can round its channels, so the expected value
    // makes the same trip instead of being the one set above.
    const QImage before =
        image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(result.pixel(0, 0), qRgba(0x5a, 0x8a, 0xd8, 255));
    EXPECT_EQ(result.pixel(1, 0), before.pixel(1, 0));
    EXPECT_EQ(result.pixel(2, 0), qRgba(0x10, 0x20, 0x30, 255));
    // Colours are packed as 0xRRGGBB without alpha.
    EXPECT_EQ(hair::opaqueColours(hair::rgbaPixels(image)->bytes),
              (std::unordered_set<std::uint32_t>{0x7a4a2c, 0x102030}));
}

}  // namespace
}  // namespace glim::art
