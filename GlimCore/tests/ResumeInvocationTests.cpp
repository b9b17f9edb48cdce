#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimTesting/Urls.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

using testing::url;

TEST(ResumeInvocation, CommandLines) {
    struct Case {
        ResumeInvocation invocation;
        std::string commandText;
        std::string shellCommand;
    };
    const Case cases[] = {
        {{"claude", {"--resume", "0f3c-42ab"}, std::nullopt},
         "claude --resume 0f3c-42ab",
         "claude --resume 0f3c-42ab"},
        {{"codex", {"resume", "", "it's here"}, std::nullopt},
         "codex resume '' 'it'\\''s here'",
         "codex resume '' 'it'\\''s here'"},
        {{"/opt/my tools/pi", {}, url("file:///home/me/My%20Project")},
         "'/opt/my tools/pi'",
         "cd '/home/me/My Project' && '/opt/my tools/pi'"},
        {{"pi", {"--session", "a:b@c/d.e"}, url("file:///work/app")},
         "pi --session a:b@c/d.e",
         "cd /work/app && pi --session a:b@c/d.e"},
        // A stored location that names no local directory is not silently dropped.
        {{"pi", {}, url("https://example.invalid/x")}, "pi", "cd https://example.invalid/x && pi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.invocation.commandText(), c.commandText);
        EXPECT_EQ(c.invocation.shellCommand(), c.shellCommand);
    }
}

}  // namespace
}  // namespace glim
