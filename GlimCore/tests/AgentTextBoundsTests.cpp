/*
 * Checks how `Bounds::title` and `Bounds::question` strip control characters from an agent's text
 * and shorten it. Titles are measured in grapheme clusters and question texts in UTF-8 bytes, yet
 * both cuts fall between clusters and count the closing ellipsis within the limit. The long inputs
 * come from `repeated`, so each expected cut follows from the byte size of one piece.
 */
#include "GlimCore/Model/AgentTextBounds.hpp"

#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim {
namespace {

using namespace std::string_literals;
namespace Bounds = AgentTextBounds;

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// "e" with a combining acute accent: two scalars, three bytes, one cluster.
const std::string accented = "e\u0301";

TEST(AgentTextBounds, TitlesArePlainTrimmedAndCutToAThousandCharacters) {
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // The escape case needs its `s` suffix, because a plain literal would end at the NUL. The
    // whitespace case begins with space, escape, space, so the second space goes only if trimming
    // works on the text without the escape.
    const std::vector<Case> cases = {
        {"plain", "Fix the login page", "Fix the login page"},
        {"escape sequence, NUL and bell", "\x1b[31mred\x1b[0m\0ring\a"s, "[31mred[0mring"},
        {"bidirectional override and isolate", "abc\u202Etxt.exe\u2066x\u2069", "abctxt.exex"},
        {"tab and line feed kept inside, trimmed outside", " \x1b a\tb\nc \n", "a\tb\nc"},
        {"exactly the limit", std::string(1000, 'x'), std::string(1000, 'x')},
        {"one over: 999 and the ellipsis", std::string(1001, 'x'), std::string(999, 'x') + "\u2026"},
        {"clusters, not bytes", repeated(accented, 1000), repeated(accented, 1000)},
        {"a cluster is never split", repeated(accented, 1001), repeated(accented, 999) + "\u2026"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(Bounds::title(testCase.title), testCase.expected);
    }
}

TEST(AgentTextBounds, AFiveMegabyteTitleWithControlsComesOutBoundedAndPlain) {
    // One piece is 16 bytes: 6 for the word and its space, 1 escape, 3 for `[2J`, 3 for the
    // override, 2 for the accented letter and 1 space. The 312,500 copies and the leading override
    // make 5,000,003 bytes.
    const std::string title = "\u202E" + repeated("Title \x1b[2J\u202E\u00e9 ", 5'000'000 / 16);
    ASSERT_GE(title.size(), 5'000'000u);
    const std::string bounded = Bounds::title(title);
    EXPECT_EQ(sys::graphemeCount(bounded), Bounds::titleLimit);
    EXPECT_TRUE(bounded.starts_with("Title [2J\u00e9 Title"));
    EXPECT_TRUE(bounded.ends_with("\u2026"));
    EXPECT_EQ(bounded.find('\x1b'), std::string::npos);
    EXPECT_EQ(bounded.find("\u202E"), std::string::npos);
}

TEST(AgentTextBounds, QuestionTextsAreCutToSixteenKibibytesAndOptionsToAHundred) {
    InputRequest::Question asked{
        .id = std::string(20'000, 'i'), .header = "Pick\x1b[0m", .prompt = "Which?\u202E"};
    asked.prompt += repeated(accented, 1'000'000);
    for (int index = 0; index < 20'000; ++index) {
        // Index 99 is the hundredth option and so the last one kept; its long detail shows that
        // details are cut too.
        asked.options.push_back({"option " + std::to_string(index) + "\0"s,
                                 index == 99 ? std::optional(std::string(20'000, 'd')) : std::nullopt});
    }
    asked.options.front().label = repeated("\u00e9", 10'000);

    const InputRequest::Question bounded = Bounds::question(asked);
    EXPECT_EQ(bounded.id, asked.id) << "an identifier goes back to the harness as it came";
    EXPECT_EQ(bounded.header, "Pick[0m");
    EXPECT_LE(bounded.prompt.size(), Bounds::questionTextLimit);
    // Six bytes of `Which?` and three of ellipsis leave 16,375 of 16,384, room for 5,458 clusters
    // of three bytes: 16,383 in all.
    EXPECT_GT(bounded.prompt.size(), Bounds::questionTextLimit - 4);
    EXPECT_TRUE(bounded.prompt.starts_with("Which?e\u0301"));
    EXPECT_TRUE(bounded.prompt.ends_with(accented + "\u2026")) << "cut between clusters";
    ASSERT_EQ(bounded.options.size(), Bounds::optionLimit);
    // 8,190 two-byte letters and the ellipsis take 16,383 bytes; one more letter would make
    // 16,385.
    EXPECT_EQ(bounded.options.front().label, repeated("\u00e9", 8'190) + "\u2026");
    EXPECT_EQ(bounded.options.back().label, "option 99");
    EXPECT_EQ(bounded.options.back().detail, std::string(16'381, 'd') + "\u2026");
    for (const InputRequest::Option& option : bounded.options) EXPECT_TRUE(sys::isValidUtf8(option.label));
}

TEST(AgentTextBounds, AQuestionWithinTheBoundsIsKeptAsItCame) {
    const InputRequest::Question asked{.id = "colour",
                                       .header = std::nullopt,
                                       .prompt = "Which colour?\n\tPick one.",
                                       .options = {{"Red", "warm"}, {"Blue", std::nullopt}},
                                       .allowsFreeText = true};
    EXPECT_EQ(Bounds::question(asked), asked);
}

}  // namespace
}  // namespace glim
