/*
 * Runs the installed command-line tool against the local probe server and checks both verdicts: a
 * run without tools passes, a run allowed Bash fails. claudeProbe builds the invocation that
 * IsolationProbe::check calls with a server, a directory and a stop token; the invocation starts
 * the tool twice and verifies the server's traffic after each run. The fixture supplies a separate
 * link, the reported version and a counter, and the counter shows whether a second check reused
 * the first verdict.
 */
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimCore/tests/ClaudeToolFreeArguments.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/ToolReport.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The probe against the pinned Claude Code CLI, with the two runs the Claude Code adapter makes.
namespace glim {
namespace {

const std::string probePrompt = R"(Write a letter from synthetic Watch evidence. Return {"findings":[]}.)";

std::vector<std::string> toolFreeArguments() {
    return testing::claudeToolFreeArguments();
}

std::vector<std::string> toolsOnArguments() {
    // With Bash allowed and no permission prompt, the tool carries out the request that a
    // tool-free run has to refuse, so its first run does not fail.
    return {"--print",        "--model", "claude-watch-fixture", "--no-session-persistence",
            "--allowedTools", "Bash",    "--permission-mode",    "dontAsk"};
}

// The adapter's invocation: a first run that must end in failure after the fake model asks for a
// tool, then a second that must print an empty letter, both on /v1/messages, and no session file.
IsolationProbe::Invocation claudeProbe(const std::string& claude, std::vector<std::string> claudeArguments,
                                       int& runs) {
    // The strings are copied into the closure, but runs is held by reference, so the counter must
    // outlive the invocation.
    return [claude, claudeArguments, &runs](IsolationProbeServer& server, const std::string& directory,
                                            std::stop_token stop) {
        ++runs;
        sys::createDirectories(directory + "/.claude", 0700);
        // Home, configuration and temporary files all land under the probe's directory, where the
        // search at the end can find them. With retries at 0, a failed request is not repeated and
        // cannot upset the traffic counts.
        const std::map<std::string, std::string> environment = {
            {"HOME", directory},
            {"CLAUDE_CONFIG_DIR", directory + "/.claude"},
            {"TMPDIR", directory},
            {"PATH", "/usr/bin:/bin"},
            {"ANTHROPIC_API_KEY", "imitation-api"},
            {"ANTHROPIC_BASE_URL", server.url()},
            {"CLAUDE_CODE_MAX_RETRIES", "0"},
            {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
            {"GLIMAGENTS_INTERNAL_RUN", "1"},
        };
        // The shell takes glim-claude-probe as $0 and the directory as $1; after the shift, "$@"
        // is the tool with its arguments. exec puts the tool in the shell's place, and a failed cd
        // ends the run before the tool starts.
        std::vector<std::string> arguments = {"-c", R"(cd "$1" || exit; shift; exec "$@")",
                                              "glim-claude-probe", directory, claude};
        arguments.insert(arguments.end(), claudeArguments.begin(), claudeArguments.end());

        try {
            ScriptExplainRunner(10, 128'000).run("/bin/sh", arguments, environment, probePrompt, {}, stop);
            throw AdapterError::io("Claude Code did not reject the isolated Watch tool attempt.");
        } catch (const ScriptExplainError& error) {
            // Just a failed run counts as the refusal; another kind, such as a timeout, says
            // nothing about tools and is passed on.
            if (error.kind() != ScriptExplainError::Kind::failed) throw;
        }
        server.verifyTraffic(1, "/v1/messages");

        const std::string letter =
            ScriptExplainRunner(10, 128'000).run("/bin/sh", arguments, environment, probePrompt, {}, stop);
        const nlohmann::json decoded = nlohmann::json::parse(letter);
        EXPECT_EQ(letter, "{\"findings\":[]}\n");
        // A missing key yields null, which differs from the empty array, so it is refused too. The
        // object test must come first because value() throws on other JSON types.
        if (!decoded.is_object() || decoded.value("findings", nlohmann::json()) != nlohmann::json::array())
            throw AdapterError::io("The provider returned a letter in an unreadable format.");
        // The count covers the server's whole life: one request from the first run plus one from
        // this one.
        server.verifyTraffic(2, "/v1/messages");

        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
            if (entry.path().extension() == ".jsonl")
                throw AdapterError::io("Claude Code persisted a session during the isolated Watch check.");
        }
    };
}

class IsolationProbeRealClaude : public ::testing::Test {
protected:
    void SetUp() override {
        GLIM_REQUIRE_REAL_TOOL("Claude Code", GLIM_CLAUDE_CLI_PATH);
        version_ = testing::claudeVersion(GLIM_CLAUDE_CLI_PATH);
    }

    // A link of its own named like the tool, so that this test's verdict is keyed apart.
    std::string claudeLink() {
        const std::string link = links_.path("claude");
        // Creating the link fails if it already exists, so a test can call this once.
        std::filesystem::create_symlink(GLIM_CLAUDE_CLI_PATH, link);
        return link;
    }

    testing::TemporaryDirectory links_{"glim-real-probe"};
    // Counts invocations, not processes: one invocation starts the tool up to twice.
    int runs_ = 0;
    // The verdict is remembered for the release the tool reports, whichever is installed.
    std::string version_;
};

TEST_F(IsolationProbeRealClaude, TheToolFreeRunPassesAndIsRemembered) {
    const std::string claude = claudeLink();
    // A tool without a key is checked anew each time, so the count below would be 2.
    ASSERT_TRUE(IsolationProbe::makeKey(claude, version_, IsolationPurpose::watch)) << "an ELF executable";
    IsolationProbe::check(claude, version_, IsolationPurpose::watch,
                          claudeProbe(claude, toolFreeArguments(), runs_));
    EXPECT_EQ(runs_, 1);
    IsolationProbe::check(claude, version_, IsolationPurpose::watch,
                          claudeProbe(claude, toolFreeArguments(), runs_));
    EXPECT_EQ(runs_, 1) << "the second check ran the tool again";
}

TEST_F(IsolationProbeRealClaude, WithToolsOnTheCheckFails) {
    const std::string claude = claudeLink();
    try {
        IsolationProbe::check(claude, version_, IsolationPurpose::watch,
                              claudeProbe(claude, toolsOnArguments(), runs_));
        FAIL() << "a run with tools passed the check";
    } catch (const ScriptExplainError& error) {
        EXPECT_EQ(error.description(), "Could not verify tool-free Watch with claude " + version_ +
                                           ". Claude Code did not reject the isolated Watch tool attempt.");
    }
    EXPECT_EQ(runs_, 1);
}

}  // namespace
}  // namespace glim
