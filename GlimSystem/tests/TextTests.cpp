/*
 * Checks the text helpers: UTF-8 decoding and encoding, grapheme clusters, character classes,
 * trimming, case mapping, number words, normalization and decimal text. Most tests walk a table of
 * inputs and expected results. Ill-formed bytes come up in several of them, with two different
 * outcomes: decoding, grapheme, case and normalization functions put U+FFFD in their place, while
 * trimming leaves them as they are.
 */
#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/DecimalText.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Normalization.hpp"
#include "GlimSystem/Text/SpellOut.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace glim::sys {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidatesAndReplacesEachMaximalIllFormedSubpart) {
    struct Case {
        std::string bytes;
        std::string lossy;
    };
    // One replacement stands for the longest run that could still have begun a character. E2 82 is
    // such a beginning and gives one. After ED the next byte may be at most 9F, so in ED A0 80 the
    // run ends at once and the three bytes are replaced one by one.
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "é€😀"},
        {"\xEF\xBF\xBD", fffd},                           // a real U+FFFD is valid
        {"\xF4\x8F\xBF\xBF", "\U0010FFFF"},               // highest scalar
        {"a\x80\x62", "a" + fffd + "b"},                  // lone continuation byte
        {"\xE2\x82", fffd},                               // truncated at the end
        {"\xE2\x82\x41", fffd + "A"},                     // truncated before ASCII
        {"\xF0\x9F\x98", fffd},                           // truncated four-byte form
        {"\xC0\x80", fffd + fffd},                        // overlong NUL
        {"\xE0\x80\x80", fffd + fffd + fffd},             // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate U+D800
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\xFF", fffd},
        {"\xC2\xC2\xA9", fffd + "©"},  // lead byte cut by another
        // Unicode's own example for substituting maximal subparts.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
    };
    for (const Case& c : cases) {
        // Lossy decoding leaves valid text unchanged and alters ill-formed text, so comparing the
        // two columns yields the expected validity. A real U+FFFD counts as valid because its
        // bytes come out the same.
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.lossy) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(isValidUtf8(decodeUtf8Lossy(c.bytes)));
    }
}

TEST(Utf8, WalksScalarsAndEncodesThemBack) {
    // The stray last byte becomes U+FFFD in the scalars, so encoding them would not restore this
    // input; the way back is checked on clean scalars instead.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    EXPECT_EQ(toScalars(text), U"aé€😀\uFFFD");
    std::u32string visited;
    forEachScalar(text, [&](char32_t scalar) { visited.push_back(scalar); });
    EXPECT_EQ(visited, toScalars(text));
    EXPECT_EQ(toUtf8(U"aé€😀"), "aé€😀");

    // The second member is how many bytes to move on. The cut E2 82 at offset 1 reports 2, so a
    // walk steps over the whole broken run and emits one replacement for it.
    EXPECT_EQ(decodeScalar("\xF0\x9F\x98\x80", 0), (DecodedScalar{U'😀', 4, true}));
    EXPECT_EQ(decodeScalar("x\xE2\x82", 1), (DecodedScalar{U'\uFFFD', 2, false}));

    // Both ends of the surrogate range, the first value past U+10FFFF and the largest 32-bit value
    // have no UTF-8 form. Appending one must still leave valid text.
    for (const char32_t unencodable :
         {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        std::string out;
        appendUtf8(out, unencodable);
        EXPECT_EQ(out, fffd);
    }
}

TEST(Graphemes, CountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // The family is five scalars held together by joiners and counts once. A flag is a pair of
    // regional indicators, so four in a row have to be paired from the start to give two clusters.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},             // e + combining acute
        {"e\u0301\u0323x", 2},      // two marks stay on their base
        {"👨‍👩‍👧", 1},  // ZWJ family
        {"👍🏽", 1},            // emoji with skin-tone modifier
        {"🇫🇷🇩🇪", 2},                // two flags
        {"a\r\nb", 3},              // CR LF is one
        {"a\n\rb", 4},              // LF CR is not
        {"\u1100\u1161\u11A8", 1},  // Hangul syllable from jamo
        {"\xFF\xFE", 2},            // each ill-formed byte is one U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
}

TEST(Graphemes, CutsOnlyBetweenClusters) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string prefix;
        std::string suffix;
    };
    // The number counts clusters, not bytes or scalars: two from the front of "a\r\nb" are "a" and
    // the whole CR LF, three bytes in all. Zero gives empty text, and a number beyond the length
    // gives the whole text. An ill-formed byte counts as one cluster and comes back as U+FFFD.
    const Case cases[] = {
        {"abc", 2, "ab", "bc"},
        {"abc", 0, "", ""},
        {"abc", 10, "abc", "abc"},
        {"", 3, "", ""},
        {"e\u0301xe\u0301", 1, "e\u0301", "e\u0301"},
        {"👨‍👩‍👧!", 1, "👨‍👩‍👧", "!"},
        {"!👨‍👩‍👧", 1, "!", "👨‍👩‍👧"},
        {"🇫🇷🇩🇪", 1, "🇫🇷", "🇩🇪"},
        {"a\r\nb", 2, "a\r\n", "\r\nb"},
        {"\u1100\u1161\u11A8z", 1, "\u1100\u1161\u11A8", "z"},
        {"a\xFFz", 2, "a" + fffd, fffd + "z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefixGraphemes(c.text, c.n), c.prefix) << c.text << " n=" << c.n;
        EXPECT_EQ(suffixGraphemes(c.text, c.n), c.suffix) << c.text << " n=" << c.n;
    }
}

TEST(Graphemes, WalksClustersInOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"e\u0301;👨‍👩‍👧 ", {"e\u0301", ";", "👨‍👩‍👧", " "}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"a\xFFz", {"a", fffd, "z"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> walked;
        // The view is copied before the visitor returns, since it need not stay valid for the next
        // cluster.
        forEachGrapheme(c.text, [&](std::string_view cluster) { walked.emplace_back(cluster); });
        EXPECT_EQ(walked, c.clusters) << c.text;
    }
}

TEST(Graphemes, VisitorMaySplitTextItself) {
    std::vector<std::string> walked;
    std::vector<std::size_t> counts;
    // The visitor starts a second segmentation while the outer one is under way. If both shared
    // one iterator, the inner count would move the outer walk; the three clusters and the steady
    // count of 2 show that they stay apart.
    forEachGrapheme("abc", [&](std::string_view cluster) {
        walked.emplace_back(cluster);
        counts.push_back(graphemeCount("e\u0301e\u0301"));
    });
    EXPECT_EQ(walked, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 2, 2}));
}

TEST(CharacterProperties, ClassifiesControlsFormatsSpacesAndNewlines) {
    struct Case {
        char32_t scalar;
        bool controlOrFormat;
        bool whitespaceOrNewline;
        bool horizontalWhitespace;
        bool newline;
    };
    // The classes overlap: a tab is both a control and horizontal whitespace, and a line feed both
    // a control and a newline. Whitespace is the union of the horizontal and newline columns,
    // which exclude each other. U+200B is a format character and no space, and a value past
    // U+10FFFF belongs to no class.
    const Case cases[] = {
        {0x0000, true, false, false, false},    {0x0009, true, true, true, false},
        {0x000A, true, true, false, true},      {0x000D, true, true, false, true},
        {0x001B, true, false, false, false},    {0x007F, true, false, false, false},
        {0x0085, true, true, false, true},      {0x00AD, true, false, false, false},
        {0x200B, true, false, false, false},    {0x200D, true, false, false, false},
        {0xFEFF, true, false, false, false},    {U'a', false, false, false, false},
        {U' ', false, true, true, false},       {0x00A0, false, true, true, false},
        {0x3000, false, true, true, false},     {0x2028, false, true, false, true},
        {0x2029, false, true, false, true},     {U'é', false, false, false, false},
        {0x110000, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.scalar));
        EXPECT_EQ(isControlOrFormat(c.scalar), c.controlOrFormat);
        EXPECT_EQ(isWhitespaceOrNewline(c.scalar), c.whitespaceOrNewline);
        EXPECT_EQ(isHorizontalWhitespace(c.scalar), c.horizontalWhitespace);
        EXPECT_EQ(isNewline(c.scalar), c.newline);
    }
}

TEST(Trim, RemovesWhitespaceAndNewlinesAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Trimming has to go by whole scalars: U+00A0 takes two bytes and U+3000 three, so cutting
    // single bytes would leave fragments. Inner spaces stay.
    const Case cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"  hello \n", "hello"},
        {"a  b", "a  b"},
        {"\u00A0\u3000x\u2028\u0085", "x"},
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is a format character, not a space
        {" \xFF ", "\xFF"},                  // ill-formed bytes are kept as they are
        {" x\u00A0\n", "x"},                 // a wider space behind the ASCII ones
        {"\u3000 caf\u00E9 y ", "caf\u00E9 y"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimmed(c.text), c.trimmed) << testing::PrintToString(c.text);
}

TEST(Trim, TrimsOnlyWhatThePredicateSelects) {
    // Each end stops at the first scalar the predicate rejects. With horizontal whitespace, "\n x
    // \n" is unchanged because the line feeds shield the spaces; with newlines, the space before x
    // stops the cut.
    EXPECT_EQ(trimmed("\t x \u00A0", isHorizontalWhitespace), "x");
    EXPECT_EQ(trimmed("\n x \n", isHorizontalWhitespace), "\n x \n");
    EXPECT_EQ(trimmed("\r\n\n x\n", isNewline), " x");
    EXPECT_EQ(trimmed("--x-y--", [](char32_t scalar) { return scalar == U'-'; }), "x-y");
}

TEST(CaseMapping, LowercasesWithoutLanguageRules) {
    struct Case {
        std::string text;
        std::string lower;
    };
    const Case cases[] = {
        {"", ""},
        {"Hello, World 42", "hello, world 42"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"İSTANBUL", "i\u0307stanbul"},  // dotted capital I keeps its dot as a combining mark
        {"ΣΑΣ", "σας"},                  // final sigma
        {"ΣΑΣ ΟΣ.", "σας ος."},
        {"ẞ", "ß"},
        {"A\xFF", "a" + fffd},
    };
    for (const Case& c : cases) EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
}

TEST(CaseMapping, FoldsCaseSoThatCaselessEqualTextsAgree) {
    struct Case {
        std::string text;
        std::string folded;
    };
    // Folded text is a key for comparing, not for display. "Straße" and "STRASSE" both become
    // "strasse", which lower-casing would not achieve because it keeps the ß.
    const Case cases[] = {
        {"", ""},
        {"Hello, World 42", "hello, world 42"},
        {"Straße", "strasse"},  // one scalar folds to two
        {"STRASSE", "strasse"},
        {"ΣΑΣ", "σασ"},  // final and medial sigma fold alike, unlike lower-casing
        {"σας", "σασ"},
        {"ﬁle", "file"},   // a ligature folds to its letters
        {"İ", "i\u0307"},  // no Turkish rules
        {"A\xFF", "a" + fffd},
    };
    for (const Case& c : cases) EXPECT_EQ(caseFolded(c.text), c.folded) << c.text;
}

TEST(SpellOut, WritesEnglishWords) {
    struct Case {
        std::int64_t number;
        std::string words;
    };
    // Words reach up to 10^18 - 1; from 10^18 on, the number is written in digits with grouping
    // commas. The minimum has no positive counterpart in 64 bits, so plain negation would overflow
    // on that row.
    const Case cases[] = {
        {0, "zero"},
        {3, "three"},
        {13, "thirteen"},
        {21, "twenty-one"},
        {100, "one hundred"},
        {101, "one hundred one"},
        {1234, "one thousand two hundred thirty-four"},
        {1000000, "one million"},
        {-7, "minus seven"},
        {-21, "minus twenty-one"},
        {999'999'999'999'999'999,
         "nine hundred ninety-nine quadrillion nine hundred ninety-nine trillion nine hundred ninety-nine "
         "billion "
         "nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine"},
        {1'000'000'000'000'000'000, "1,000,000,000,000,000,000"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) EXPECT_EQ(spellOut(c.number), c.words) << c.number;
}

}  // namespace
}  // namespace glim::sys

namespace glim::sys {
namespace {

TEST(Normalization, ComposesAndComparesByCanonicalEquivalence) {
    // Written as bytes, so that the two spellings of é stay distinct whatever an editor does to
    // the source: CC 81 is the combining mark, C3 A9 the composed letter.
    EXPECT_EQ(normalizedNFC("e\xCC\x81"), "\xC3\xA9");  // e + combining acute → é
    // The two spellings take 5 and 6 bytes, so comparing bytes would call them different. The pair
    // é and e further down shows that accents still count.
    EXPECT_TRUE(canonicallyEquivalent("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_TRUE(canonicallyEquivalent("same", "same"));
    EXPECT_FALSE(canonicallyEquivalent("abc", "abd"));
    EXPECT_FALSE(canonicallyEquivalent("\xC3\xA9", "e"));
    EXPECT_EQ(normalizedNFC("a\xFF"), "a\xEF\xBF\xBD");  // ill-formed bytes become U+FFFD
}

}  // namespace
}  // namespace glim::sys

namespace glim::sys {
namespace {

TEST(DecimalText, ShortestRoundTripDigitsWithAPoint) {
    // The digits are the fewest that read back as the same double. A value without a fraction gets
    // ".0", also in front of an exponent, so 1e300 becomes "1.0e+300"; nan and inf get none.
    const std::pair<double, std::string> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-1.5, "-1.5"},
        {10.0, "10.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e300, "1.0e+300"},
        {2.5e-7, "2.5e-07"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    // Comparing the text keeps -0.0 apart from 0.0, which are equal as doubles.
    for (const auto& [value, text] : cases) EXPECT_EQ(decimalText(value), text) << text;
}

}  // namespace
}  // namespace glim::sys
