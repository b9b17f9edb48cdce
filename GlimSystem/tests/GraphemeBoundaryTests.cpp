/*
 * Compares two ways of splitting text into grapheme clusters: a callback walk over the whole text,
 * taken as the reference, and a function that returns the next boundary after an offset. Both run
 * over chosen hard cases and then over random mixtures, and their cluster lists must be equal. The
 * last test holds the counting and character classes for ASCII to the same reference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/GraphemeBoundary.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::sys {
namespace {

std::vector<std::string> icuClusters(std::string_view text) {
    std::vector<std::string> clusters;
    forEachGrapheme(text, [&clusters](std::string_view cluster) { clusters.emplace_back(cluster); });
    return clusters;
}

// The text is decoded lossily first, because the boundary function is given valid UTF-8 here. Each
// boundary found becomes the start of the next search.
std::vector<std::string> tableClusters(std::string_view text) {
    const std::string valid = decodeUtf8Lossy(text);
    std::vector<std::string> clusters;
    for (std::size_t offset = 0; offset < valid.size();) {
        const std::size_t end = nextGraphemeBoundary(valid, offset);
        // Every step has to move forward, or the loop would not reach the end. ASSERT_GT cannot be
        // used in a function that returns a value.
        EXPECT_GT(end, offset);
        clusters.push_back(valid.substr(offset, end - offset));
        offset = end;
    }
    return clusters;
}

TEST(GraphemeBoundary, CutsWhereICUCutsOnHardTexts) {
    // Five regional indicators in a row, for example, pair up from the left and give three
    // clusters: two flags and a single leftover.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"ASCII", "plain words"},
        {"CR LF and lone CR", "a\r\nb\rc\n\r"},
        {"controls around marks", "\x01\xCC\x81x\x7F"},
        {"combining marks", "e\xCC\x81\xCC\xA3 a\xCC\x8A"},
        {"Hangul from jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8\xE1\x84\x80\xE1\x84\x80"},
        {"Hangul syllables and T", "\xEA\xB0\x80\xE1\x86\xA8\xEA\xB0\x81\xE1\x86\xA8"},
        {"flags in a row",
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAE"},
        {"family ZWJ sequence", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!"},
        {"ZWJ after a letter", "a\xE2\x80\x8D\xF0\x9F\x98\x80"},
        {"emoji with variation selector and ZWJ", "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5"},
        {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3"},
        {"Devanagari conjunct", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF"},
        {"conjunct through a joiner", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7"},
        {"virama in a script without conjunct joining", "\xE0\xAE\x95\xE0\xAF\x8D\xE0\xAE\xB7"},
        {"prepend", "\xD8\x80\xD9\xA1"},
        {"Thai", "\xE0\xB8\x81\xE0\xB8\xB3"},
        {"ill-formed bytes", "a\xC3(\xE2\x82\xF0\x9F\x98"},
        {"astral letters", "\xF0\x90\x90\x80\xF0\x9D\x90\x80"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tableClusters(text), icuClusters(text));
    }
}

// Random texts over the scalars whose classes interact, so every pair of classes meets.
TEST(GraphemeBoundary, CutsWhereICUCutsOnMixturesOfEveryClass) {
    const std::vector<char32_t> pool = {
        U'a',    U'\r',   U'\n',   0x01,    0x0300,  0x200D,  0x1100, 0x1161, 0x11A8, 0xAC00,  0xAC01,
        0x0903,  0x0600,  0x1F1E6, 0x1F1E9, 0x1F600, 0x1F3FB, 0xFE0F, 0x2764, 0x00A9, 0x0E33,  0x200C,
        0xE0020, 0x1F46A, 0x0915,  0x094D,  0x093C,  0x0A95,  0x0ACD, U' ',   0xFFFD, 0x10000, 0xFEFF,
    };
    // The fixed seed repeats the same texts from run to run, so a reported round can be
    // reproduced.
    std::mt19937 generator(20261231);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::u32string scalars;
        for (int index = length(generator); index > 0; --index) scalars += pool[pick(generator)];
        const std::string text = toUtf8(scalars);
        // Stops at the first difference instead of reporting up to 20,000 of them.
        ASSERT_EQ(tableClusters(text), icuClusters(text)) << "round " << round;
    }
}

// ASCII is counted and classified without ICU; the answers must stay ICU's.
TEST(GraphemeBoundary, AsciiIsCountedAndClassifiedAsICUWould) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> byte(0, 127);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Lengths run from 0 to 39, and carriage returns are made frequent because CR LF is the
        // one ASCII pair that forms a single cluster.
        for (int index = round % 40; index > 0; --index)
            text += byte(generator) % 5 == 0 ? '\r' : static_cast<char>(byte(generator));
        // These six bytes make four clusters: CR LF, CR, CR LF and LF.
        if (round % 3 == 0) text += "\r\n\r\r\n\n";
        std::size_t walked = 0;
        // The added "é" makes the text non-ASCII, so the walk cannot treat it as pure ASCII. It
        // forms one cluster of its own after any ASCII character, which is why 1 is subtracted:
        // for empty text the walk finds 1 and the count must be 0.
        forEachGrapheme(text + "\xC3\xA9", [&walked](std::string_view) { ++walked; });
        ASSERT_EQ(graphemeCount(text), walked - 1) << round;
    }
    for (char32_t scalar = 0; scalar < 0x80; ++scalar) {
        // Codes 9 to 13 belong to both classes, so the two checks are independent and not
        // opposites.
        EXPECT_EQ(isWhitespaceOrNewline(scalar), (scalar >= 9 && scalar <= 13) || scalar == 32)
            << static_cast<int>(scalar);
        EXPECT_EQ(isControlOrFormat(scalar), scalar < 32 || scalar == 127) << static_cast<int>(scalar);
    }
    // Two characters beyond ASCII, the next-line control and the zero width space, check that the
    // classes do not end at 0x7F.
    EXPECT_TRUE(isWhitespaceOrNewline(0x85));
    EXPECT_TRUE(isControlOrFormat(0x200B));
}

}  // namespace
}  // namespace glim::sys
