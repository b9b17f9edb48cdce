#include "GlimCore/Model/ShellQuote.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(ShellQuote, Table) {
    struct Case {
        std::string word;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "''"},
        {"claude", "claude"},
        {"--resume", "--resume"},
        {"/usr/local/bin/a.b:c@d,e%f+g=h_i-j", "/usr/local/bin/a.b:c@d,e%f+g=h_i-j"},
        {"two words", "'two words'"},
        {"'", "''\\'''"},
        {"it's", "'it'\\''s'"},
        {"$HOME", "'$HOME'"},
        {"*", "'*'"},
        {"~", "'~'"},
        {"a\\b", "'a\\b'"},
        {"line\nbreak", "'line\nbreak'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
        {"e\xCC\x81", "'e\xCC\x81'"},
        {std::string("nul\0byte", 8), std::string("'nul\0byte'", 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(shellQuote(c.word), c.quoted) << c.word;
}

}  // namespace
}  // namespace glim
