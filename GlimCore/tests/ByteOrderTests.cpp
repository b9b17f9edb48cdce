/*
 * Checks the byte comparisons against std::string as the reference. One test compares every pair
 * from a generated list of texts, the other compares texts handed over as three pieces with the
 * order of the joined result. std::string::compare treats bytes as unsigned, so \x80 has to sort
 * above \x7F whether or not char is signed.
 */
#include "GlimCore/Model/ByteOrder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace glim {
namespace {

// Texts of every length the word paths split on (under 4, 4 to 7, 8 to 16, beyond 16), each
// also with one byte changed at the front, in the middle and at the end, to a low, a high and
// a zero byte, and cut short: every pair differs first in a different place.
std::vector<std::string> texts() {
    std::vector<std::string> made{""};
    // Each length adds 20 texts: the base, three places times six replacements, and the base with
    // one more byte. Together with the first entry that is 801 texts and about 640,000 pairs
    // below, so raising 40 makes the test slower with its square.
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string base;
        for (std::size_t index = 0; index < length; ++index) base += static_cast<char>('a' + index % 26);
        made.push_back(base);
        // For length 1 all three places are index 0, and for length 2 the middle is also the end,
        // so some texts occur twice and equal content in separate strings is compared as well.
        for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            for (const char replacement : {'A', '\x7F', '\x80', '\xFF', '\0', ':'}) {
                std::string changed = base;
                changed[at] = replacement;
                made.push_back(changed);
            }
        }
        // The base is a prefix of this text, so length alone decides their order.
        made.push_back(base + '\0');
    }
    return made;
}

TEST(ByteOrder, OrdersAndMatchesLikeTheStandardText) {
    const auto all = texts();
    for (const auto& left : all) {
        for (const auto& right : all) {
            const int expected = left.compare(right);
            const auto order = compareBytes(left, right);
            ASSERT_EQ(order < 0, expected < 0)
                << testing::PrintToString(left) << " " << testing::PrintToString(right);
            ASSERT_EQ(order == 0, expected == 0)
                << testing::PrintToString(left) << " " << testing::PrintToString(right);
            ASSERT_EQ(sameBytes(left, right), left == right)
                << testing::PrintToString(left) << " " << testing::PrintToString(right);
        }
    }
}

TEST(ByteOrder, JoinedPiecesOrderLikeTheJoinedText) {
    struct Case {
        std::array<std::string_view, 3> left;
        std::array<std::string_view, 3> right;
    };
    // The first case joins to a:b:c on both sides with the boundaries in different places, so
    // comparing piece by piece would report a difference where there is none.
    const Case cases[] = {
        {{"a:b", ":", "c"}, {"a", ":", "b:c"}},
        {{"codex", ":", ""}, {"codex", ":", "\xFF"}},
        {{"", ":", "x"}, {"a", ":", ""}},
        {{"claude-code-long", ":", "0199a6c5-1f2e"}, {"claude-code-long", ":", "0199a6c5-1f2f"}},
        {{"pi", ":", "abc"}, {"pi:", "", "abc"}},
        {{"\x80", ":", "a"}, {"\x7F", ":", "a"}},
    };
    for (const auto& [left, right] : cases) {
        const std::string leftText = std::string(left[0]) + std::string(left[1]) + std::string(left[2]);
        const std::string rightText = std::string(right[0]) + std::string(right[1]) + std::string(right[2]);
        const int expected = leftText.compare(rightText);
        EXPECT_EQ(compareJoinedBytes(left, right) < 0, expected < 0) << leftText << " " << rightText;
        EXPECT_EQ(compareJoinedBytes(left, right) == 0, expected == 0) << leftText << " " << rightText;
        EXPECT_EQ(compareJoinedBytes(right, left) < 0, expected > 0) << leftText << " " << rightText;
    }
}

}  // namespace
}  // namespace glim
