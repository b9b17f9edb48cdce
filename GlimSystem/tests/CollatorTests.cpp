#include "GlimSystem/Text/Collator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace glim::sys {
namespace {

TEST(Collator, SortsNamesWithNumbersByTheirValue) {
    const Collator collator = Collator::numeric("en");
    std::vector<std::string> names = {"agent 10", "Agent 2", "agent 1", "agent 02b",
                                      "beta",     "Alpha",   "agent 9"};
    std::ranges::stable_sort(names,
                             [&](const std::string& a, const std::string& b) { return collator.less(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"agent 1", "Agent 2", "agent 02b", "agent 9", "agent 10",
                                               "Alpha", "beta"}));
}

TEST(Collator, FollowsTheLocaleAndComparesIllFormedTextSafely) {
    struct Case {
        std::string locale;
        std::string left;
        std::string right;
        std::weak_ordering expected;
    };
    const std::vector<Case> cases = {
        {"de", "Äpfel", "Birnen", std::weak_ordering::less},
        {"sv", "Äpple", "Zebra", std::weak_ordering::greater},
        {"en", "file", "file", std::weak_ordering::equivalent},
        {"en", "x100", "x99", std::weak_ordering::greater},
        {"en", "a\xff", "a\xef\xbf\xbd", std::weak_ordering::equivalent},
        {"", "", "a", std::weak_ordering::less},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Collator::numeric(c.locale).compare(c.left, c.right), c.expected)
            << c.locale << " " << c.left;
    }
}

}  // namespace
}  // namespace glim::sys
