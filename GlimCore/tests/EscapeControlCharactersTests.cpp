/*
 * Checks how untrusted or odd text is made visible: control and format scalars become a
 * backslash-u escape in braces, ill-formed UTF-8 becomes U+FFFD, and other text passes through
 * unchanged. The tests call one function with a mode that decides only the fate of tabs and line
 * feeds. Expected strings are written out by hand, so a change in hex case, padding or the number
 * of replacements shows up.
 */
#include "GlimCore/Text/EscapeControlCharacters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim {
namespace {

TEST(EscapeControlCharacters, WritesControlAndFormatScalarsInLowerCaseHex) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The explicit length 3 keeps the text after the NUL, which a plain literal would cut off.
    const std::vector<Case> cases = {
        {std::string("a\0b", 3), "a\\u{0}b"},
        {"\x1b[31mred", "\\u{1b}[31mred"},
        {"\x7f", "\\u{7f}"},
        {"\u0085", "\\u{85}"},          // next line, a C1 control
        {"x\u00ADy", "x\\u{ad}y"},      // soft hyphen
        {"\u202Eabc", "\\u{202e}abc"},  // right-to-left override
        {"\u200B", "\\u{200b}"},        // zero-width space
        {"\uFEFFbom", "\\u{feff}bom"},
        {"\U000E0001", "\\u{e0001}"},  // language tag, outside the BMP
        {"plain ASCII, caf\u00E9", "plain ASCII, caf\u00E9"},
        {"e\u0301", "e\u0301"},            // combining acute accent
        {"\u2764\uFE0F", "\u2764\uFE0F"},  // heart with variation selector
        {"\U0001F600", "\U0001F600"},      // single-scalar emoji
        {"", ""},
    };
    for (const Case& c : cases) {
        // No text in the table holds a tab or line feed, so both modes must give the same result.
        EXPECT_EQ(escapeControlCharacters(c.text, TabsAndLineFeeds::escape), c.escaped) << c.text;
        EXPECT_EQ(escapeControlCharacters(c.text, TabsAndLineFeeds::keep), c.escaped) << c.text;
    }
}

TEST(EscapeControlCharacters, KeepsOnlyTabsAndLineFeedsOnRequestNeverCarriageReturns) {
    EXPECT_EQ(escapeControlCharacters("a\r\nb\tc", TabsAndLineFeeds::keep), "a\\u{d}\nb\tc");
    EXPECT_EQ(escapeControlCharacters("a\r\nb\tc", TabsAndLineFeeds::escape), "a\\u{d}\\u{a}b\\u{9}c");
    EXPECT_EQ(escapeControlCharacters("\v\f", TabsAndLineFeeds::keep), "\\u{b}\\u{c}");
}

TEST(EscapeControlCharacters, SplitsAnEmojiSequenceAtItsZeroWidthJoiner) {
    // U+200D is a format scalar, so it is escaped even between two emoji, which then stand apart.
    EXPECT_EQ(escapeControlCharacters("\U0001F468\u200D\U0001F469", TabsAndLineFeeds::keep),
              "\U0001F468\\u{200d}\U0001F469");
}

// Printable ASCII is copied in whole words; a character to escape or decode is found wherever it
// falls in or across them.
TEST(EscapeControlCharacters, FindsEverySpecialCharacterWithinLongPrintableText) {
    struct Case {
        std::string inserted;
        std::string escaped;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"\x1f", "\\u{1f}", "\\u{1f}"}, {"\x7f", "\\u{7f}", "\\u{7f}"}, {"\t", "\\u{9}", "\t"},
        {"\n", "\\u{a}", "\n"},         {"\u00E9", "\u00E9", "\u00E9"}, {"\u202E", "\\u{202e}", "\\u{202e}"},
        {"\xff", "\uFFFD", "\uFFFD"},
    };
    // These 32 characters begin with space and tilde, the two ends of printable ASCII and direct
    // neighbours of the inserted 0x1f and 0x7f.
    const std::string printable = " ~abcdefghijklmnopqrstuvwxyz0123";
    for (const Case& c : cases) {
        // The bound is inclusive, so the last round inserts after the whole text, giving 33
        // positions.
        for (std::size_t at = 0; at <= printable.size(); ++at) {
            const std::string before = printable.substr(0, at);
            const std::string after = printable.substr(at);
            const std::string text = before + c.inserted + after;
            EXPECT_EQ(escapeControlCharacters(text, TabsAndLineFeeds::escape), before + c.escaped + after)
                << text;
            EXPECT_EQ(escapeControlCharacters(text, TabsAndLineFeeds::keep), before + c.kept + after) << text;
        }
    }
}

TEST(EscapeControlCharacters, IllFormedUtf8BecomesReplacementCharacters) {
    const std::string replacement = "\uFFFD";
    EXPECT_EQ(escapeControlCharacters("a\xff!", TabsAndLineFeeds::escape), "a" + replacement + "!");
    EXPECT_EQ(escapeControlCharacters("\xe2\x80", TabsAndLineFeeds::escape), replacement);
    // ED may not be followed by A0 in UTF-8, so each of the three bytes is replaced alone, while
    // the truncated E2 80 above is one valid prefix and yields one replacement.
    EXPECT_EQ(escapeControlCharacters("\xed\xa0\x80\x1b", TabsAndLineFeeds::escape),
              replacement + replacement + replacement + "\\u{1b}");
}

}  // namespace
}  // namespace glim
