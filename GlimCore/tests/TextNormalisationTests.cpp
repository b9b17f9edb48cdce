/*
 * Checks how text is cleaned and shortened before it is kept in output entries and unknown events.
 * Control and format characters go first, then an entry's blank lines are collapsed, its ends
 * trimmed and its length cut. Lengths count user-visible characters, not bytes or code points.
 * Entries mark a cut with an ellipsis, whereas the raw text of an unknown event is cut without a
 * mark.
 */
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/UnknownEvent.hpp"
#include "GlimCore/Text/ControlCharacters.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

// Takes a string piece because a repeated character may span several bytes, which the std::string
// fill constructor cannot do.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(RemovingControlCharacters, KeepsTabAndLineFeedOnly) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Only the escape character of a terminal colour code is removed, so "[31m" stays as text.
    // Invalid bytes are replaced by U+FFFD, not dropped. The NUL row gives its length because a
    // plain C string would end at the NUL. Some literals are split because a hexadecimal escape
    // would otherwise take in a following letter such as the b of "byte".
    const Case cases[] = {
        {"plain", "plain"},
        {"a\tb\nc", "a\tb\nc"},
        {"a\r\nb", "a\nb"},
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"soft\xC2\xADhyphen", "softhyphen"},                // U+00AD, Cf
        {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zerowidth"},  // U+200B, U+FEFF
        // U+200D is a format character too, so joined emoji fall apart into their parts.
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "\xF0\x9F\x91\xA8\xF0\x9F\x91\xA9"},
        {"\xC2\x85next line", "next line"},  // U+0085, Cc
        {"caf\xC3\xA9 \xF0\x9F\x91\x8D", "caf\xC3\xA9 \xF0\x9F\x91\x8D"},
        {"bad\xFF"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte"},
        {"del\x7F"
         "ete",
         "delete"},
        // A sequence cut short ends before the ASCII byte that cut it.
        {"cut\xE2\x82"
         "x",
         "cut\xEF\xBF\xBD"
         "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(removingControlCharacters(c.text), c.expected);
}

TEST(OutputEntry, NormalisesTextTable) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Both samples are two code points that form one user-visible character, so counting bytes or
    // code points would cut them in the wrong place.
    const std::string accented = "e\xCC\x81";                     // e and a combining acute accent
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
    // The order of steps shows in these rows. "a\n\r\n\r\nb" first loses its carriage returns,
    // which leaves three line feeds in a row, and those then become two. Trimming comes before
    // counting, so ten letters between spaces fit a limit of 10. The ellipsis is added on top of
    // the limit: 2001 letters become 2000 and the mark.
    const Case cases[] = {
        {"five line feeds become two", "one\n\n\n\n\ntwo", 2000, "one\n\ntwo"},
        {"three become two", "a\n\n\nb", 2000, "a\n\nb"},
        {"two stay", "a\n\nb", 2000, "a\n\nb"},
        {"line feeds split by a carriage return merge once it is gone", "a\n\r\n\r\nb", 2000, "a\n\nb"},
        {"surrounding blank lines and spaces trimmed", "\n\n  \t body \n \n", 2000, "body"},
        {"carriage return removed, tab kept", "x\ry\tz", 2000, "xy\tz"},
        {"empty stays empty", "", 2000, ""},
        {"exactly the limit kept whole", repeated("a", 2000), 2000, repeated("a", 2000)},
        {"one over the limit is cut", repeated("a", 2001), 2000, repeated("a", 2000) + "\xE2\x80\xA6"},
        {"cut by characters", repeated("\xC3\xA9", 12), 10, repeated("\xC3\xA9", 10) + "\xE2\x80\xA6"},
        {"cut never splits a cluster", accented + flag + accented, 2, accented + flag + "\xE2\x80\xA6"},
        {"trimmed before counting", "  " + repeated("b", 10) + "  ", 10, repeated("b", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputEntry entry = OutputEntry::make({.text = c.text, .maximumLength = c.limit});
        EXPECT_EQ(entry.text, c.expected);
    }
}

TEST(OutputEntry, MakeKeepsFieldsAndBoundsTheSummaryOnItsOwn) {
    // The limit of 10 applies to the text alone; the summary of 200 characters is trimmed but not
    // cut.
    const OutputEntry entry = OutputEntry::make({
        .kind = OutputEntry::Kind::tool,
        .text = "ran",
        .timestamp = Date{5},
        .streamID = "call-1",
        .isFinal = true,
        .sequence = 9,
        .activity = Activity::instrumenting,
        .toolName = "Bash",
        .summary = " " + repeated("s", 200) + "\n",
        .outcome = ToolOutcome{ToolOutcome::Succeeded{}},
        .maximumLength = 10,
    });
    const OutputEntry expected{
        .sequence = 9,
        .timestamp = Date{5},
        .kind = OutputEntry::Kind::tool,
        .text = "ran",
        .streamID = "call-1",
        .isFinal = true,
        .activity = Activity::instrumenting,
        .toolName = "Bash",
        .summary = repeated("s", 200),
        .outcome = ToolOutcome{ToolOutcome::Succeeded{}},
        .finishedAt = std::nullopt,
    };
    EXPECT_EQ(entry, expected);

    // A summary with nothing left after cleaning becomes absent, unlike the text, which stays an
    // empty string.
    EXPECT_EQ(OutputEntry::make({.text = "", .summary = " \x1b\r\t \n"}).summary, std::nullopt);
    EXPECT_EQ(OutputEntry::make({.text = "", .summary = std::nullopt}).summary, std::nullopt);
    // The summary has its own limit of 2000 characters, whatever limit the text is given.
    EXPECT_EQ(OutputEntry::make({.summary = repeated("x", 2001)}).summary,
              repeated("x", 2000) + "\xE2\x80\xA6");
}

TEST(UnknownEvent, MakeCutsRawByCharacters) {
    // One character over 2048 is dropped with no ellipsis, so the result does not show that it was
    // cut.
    EXPECT_EQ(UnknownEvent::make("kind", "why", repeated("r", 2049)).raw, repeated("r", 2048));
    EXPECT_EQ(UnknownEvent::make("kind", "why", repeated("r", 2048)).raw, repeated("r", 2048));
    // Each euro sign takes three bytes, so the 2048 kept here are 6144 bytes; a byte limit would
    // keep far fewer.
    EXPECT_EQ(UnknownEvent::make(std::nullopt, "why", repeated("\xE2\x82\xAC", 2050)).raw,
              repeated("\xE2\x82\xAC", 2048));
    const UnknownEvent absent =
        UnknownEvent::make(std::nullopt, "spool line was not a hook envelope", std::nullopt);
    EXPECT_EQ(absent, (UnknownEvent{std::nullopt, "spool line was not a hook envelope", std::nullopt}));
}

}  // namespace
}  // namespace glim
