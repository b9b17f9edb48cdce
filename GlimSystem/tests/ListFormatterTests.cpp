/*
 * Checks that ListFormatter joins items with the separators and the closing conjunction of the
 * given locale, from an empty list to three items. American English puts a comma before "and"
 * where British English does not, and the byte 0xFF, which is not valid UTF-8, becomes U+FFFD
 * instead of failing the call.
 */
#include "GlimSystem/Text/ListFormatter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::sys {
namespace {

TEST(ListFormatterTest, JoinsAsTheLocaleWritesAList) {
    struct Case {
        const char* locale;
        std::vector<std::string> items;
        std::string text;
    };
    const Case cases[] = {
        {"en_US", {}, ""},
        {"en_US", {"Codex"}, "Codex"},
        {"en_US", {"Claude Code", "Codex"}, "Claude Code and Codex"},
        {"en_US", {"Claude Code", "Codex", "pi"}, "Claude Code, Codex, and pi"},
        {"en_GB", {"Claude Code", "Codex", "pi"}, "Claude Code, Codex and pi"},
        {"de", {"Claude Code", "Codex", "pi"}, "Claude Code, Codex und pi"},
        {"en_US", {"Zürich", "\xff"}, "Zürich and \uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListFormatter(c.locale).format(c.items), c.text) << c.locale << " " << c.text;
}

}  // namespace
}  // namespace glim::sys
