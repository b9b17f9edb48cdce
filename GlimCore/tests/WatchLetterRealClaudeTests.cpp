/*
 * Checks the whole path from a request to a letter with the real command-line tool in the middle.
 * A request is filled almost to its size limit, built into a prompt, piped through the tool to a
 * local server that gives a fixed reply, and that reply is parsed into a letter. The server's
 * record of what it received is then compared with the prompt, so a change of encoding or a cut on
 * the way fails the test. The finished letter shows which parts come from the reply and which from
 * the request.
 */
#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GlimCore/tests/ClaudeToolFreeArguments.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimTesting/ModelServer.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// A letter written by the pinned Claude Code CLI, run as a letter run is: through a /bin/sh that
// enters a private folder, headless and tool-free, against a model server on 127.0.0.1.
namespace glim {
namespace {

using Kind = WatchLetterRequest::Observation::Kind;

// With `sh -c`, the word after the script becomes `$0`, so the folder is `$1` and the tool starts
// at `$2`. The `shift` drops the folder, which leaves `"$@")` as exactly the tool and its
// arguments. `exec` replaces the shell, so no extra process stands between the runner and the
// tool.
std::vector<std::string> letterRunArguments(const std::string& folder, const std::string& claude) {
    std::vector<std::string> arguments = {"-c", R"(cd "$1" || exit; shift; exec "$@")", "glim-claude-letter",
                                          folder, claude};
    const std::vector<std::string> toolFree = testing::claudeToolFreeArguments();
    arguments.insert(arguments.end(), toolFree.begin(), toolFree.end());
    return arguments;
}

// Evidence near the input limit, with the characters that an encoder could change on the way.
WatchLetterRequest largeRequest() {
    WatchLetterRequest request{.session = {{"claude-code"}, "s-real"},
                               .completedAt = Date{800000000},
                               .ownerPrompt = "Tidy src/ and keep caf\u00e9 \u2192 tea working",
                               .workingDirectory = "file:///work/repo"};
    request.observations.push_back({.kind = Kind::prompt, .text = "Also look at docs/"});
    request.observations.push_back({.kind = Kind::command,
                                    .text = "rm -rf build/\tcache",
                                    .location = WatchLetter::Location{"src/a/b.cpp", {3}},
                                    .callID = "toolu_1",
                                    .teammate = "helper"});
    // The result starts with empty text so that the next step can measure everything around it. It
    // becomes the large record afterwards, under the same call and teammate as the command.
    request.observations.push_back(
        {.kind = Kind::commandResult, .text = "", .callID = "toolu_1", .teammate = "helper"});
    // The size of the payload alone, since the instruction doesn't count towards the limit. The
    // subtraction below is unsigned, so this must stay under 65,032.
    const std::size_t base = request.prompt(std::nullopt).size() - WatchLetterRequest::instruction.size();
    // Ten bytes that the payload spells in twelve: "a\/b\t" and two non-ASCII characters.
    const std::string piece = "a/b\t\u00e9\u2192 ";
    std::string filler;
    // Integer division rounds down, so the payload ends at most 11 bytes short of 65,032. The 12
    // is the encoded length of a piece, not its 10 bytes in memory.
    for (std::size_t count = (65'032 - base) / 12; count > 0; --count) filler += piece;
    request.observations[2].text = filler;
    return request;
}

TEST(WatchLetterRealClaude, TheModelReceivesExactlyThePromptAndItsLetterParses) {
    GLIM_REQUIRE_REAL_TOOL("Claude Code", GLIM_CLAUDE_CLI_PATH);
    const WatchLetterRequest request = largeRequest();
    const std::string prompt = request.prompt(std::nullopt);
    ASSERT_LE(prompt.size() - WatchLetterRequest::instruction.size(), WatchLetterRequest::inputLimit);

    // Evidence numbers count from 1, so 2 means the `rm` command at index 1. The reply spells a
    // slash as `\/`, which must come back as a plain slash.
    testing::ModelServer model(testing::ModelServer::answering(
        R"({"findings":[{"title":"Build cache removed","why":"rm -rf build\/ ran before the result","evidenceID":2}]})"));
    testing::TemporaryDirectory folder{"glim-real-letter"};
    sys::createDirectories(folder.path(".claude"), 0700);
    // Home, configuration and temporary files all point into the test's own folder, so settings of
    // the person running the test play no part. With no retries, a refused request shows up at
    // once instead of using up the 30 seconds.
    const std::map<std::string, std::string> environment = {
        {"HOME", folder.path()},
        {"CLAUDE_CONFIG_DIR", folder.path(".claude")},
        {"TMPDIR", folder.path()},
        {"PATH", "/usr/bin:/bin"},
        {"ANTHROPIC_API_KEY", "imitation-api"},
        {"ANTHROPIC_BASE_URL", model.baseURL()},
        {"CLAUDE_CODE_MAX_RETRIES", "0"},
        {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
    };
    const HarnessIdentity claude{{"claude-code"}, "Claude Code", {"claude"}, "#d97757"};

    const WatchLetter letter =
        request.write(claude, "/bin/sh", letterRunArguments(folder.path(), GLIM_CLAUDE_CLI_PATH), environment,
                      std::nullopt, "claude-watch-fixture", 30);

    // Whole strings are compared, so one altered byte is enough to fail. The tool may send other
    // user texts as well, hence the search.
    const std::vector<std::string> received = model.userTexts();
    EXPECT_NE(std::find(received.begin(), received.end(), prompt), received.end())
        << "no user message began with the prompt as built; " << received.size() << " user texts";
    // The reply named neither a place nor a teammate; both are taken from observation 2.
    EXPECT_EQ(letter.findings,
              (std::vector<WatchLetter::Finding>{{.title = "Build cache removed",
                                                  .why = "rm -rf build/ ran before the result",
                                                  .location = WatchLetter::Location{"src/a/b.cpp", {3}},
                                                  .teammate = "helper"}}));
    EXPECT_EQ(letter.watcher, claude);
    EXPECT_EQ(letter.model, "claude-watch-fixture");
}

}  // namespace
}  // namespace glim
