#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace glim {
namespace {

using testing::url;

TEST(ResumeInvocation, CommandLines) {
    struct Case {
        ResumeInvocation invocation;
        std::string commandText;
        std::string shellCommand;
    };
    // Words of plain characters stay bare, an empty argument becomes '' so that it is not lost,
    // and a single quote closes the quoting, is escaped and opens it again. Folder URLs are
    // decoded first, so My%20Project becomes 'My Project'. Without a folder both texts are equal.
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

// The line as pasted into a shell: whatever the folder and the session are called, the harness
// starts in that folder with exactly its arguments, and nothing else runs.
TEST(ResumeInvocation, APastedLineStartsTheHarnessInItsFolderWhateverTheNamesHold) {
    const glim::testing::TemporaryDirectory home{"glim-resume-paste"};
    const std::string bin = home.path("bin");
    std::filesystem::create_directories(bin);
    // The script prints its working directory and then each argument on a line of its own, so the
    // output shows both where it started and what it received.
    const std::string harness = home.write("bin/claude", "#!/bin/sh\npwd\nprintf '%s\\n' \"$@\"\n");
    ::chmod(harness.c_str(), 0755);
    // Each name holds something that a shell or a URL could read as more than plain text.
    const std::string names[] = {"My Project",
                                 "it's here",
                                 "say \"hi\"",
                                 "$HOME",
                                 "$(touch pwned)",
                                 "`touch pwned`",
                                 "two\nlines",
                                 "semi;colon && echo no",
                                 "back\\slash\\",
                                 "glob*?[a]",
                                 "~tilde",
                                 "tab\there",
                                 "-dash",
                                 "!bang",
                                 "100%",
                                 "a#b",
                                 "q?x",
                                 "\u00e9 \u00fc"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string folder = home.path("work/" + name);
        std::filesystem::create_directories(folder);
        // The name serves as folder and as argument. The folder also passes through a file URL, so
        // "100%", "a#b" and "q?x" must survive encoding and decoding.
        const ResumeInvocation invocation{"claude", {"--resume", name}, url(*sys::fileURL(folder))};
        for (const char* shell : {"/bin/sh", "/bin/bash"}) {
            sys::ProcessOptions options;
            options.arguments = {shell, "-c", invocation.shellCommand()};
            // The bin folder comes first so that "claude" finds the script. HOME is set, so an
            // unquoted $HOME or ~ would expand and change the output.
            options.environment = {"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + home.path()};
            options.workingDirectory = home.path();
            // Keeps a badly quoted line that waits for input from hanging the test.
            options.timeLimit = std::chrono::seconds(20);
            const sys::ProcessResult result = sys::runProcess(options);
            EXPECT_TRUE(result.status.succeeded()) << shell << ": " << result.standardError;
            // For "My Project" this is the folder, --resume and My Project on three lines; a split
            // argument would add a line.
            EXPECT_EQ(result.standardOutput, folder + "\n--resume\n" + name + "\n") << shell;
        }
        // The shell starts in home, so a touch run while the cd is being expanded would leave its
        // file here.
        EXPECT_FALSE(std::filesystem::exists(home.path("pwned"))) << "a name ran a command";
        EXPECT_FALSE(std::filesystem::exists(home.path("work/pwned")));
    }
}

}  // namespace
}  // namespace glim
