/*
 * Runs the adapter's script explanation against fake claude executables placed in a temporary
 * home, so no real claude is needed. One test gives a single run and compares everything the child
 * process received: arguments, input, environment and working directory. The other test changes
 * the configured override and PATH, then tells from the fakes' call records which executable was
 * started.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterClaudeCode/tests/FakeClaude.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimTesting/ClaudeToolFreeFlags.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using testing::FakeClaude;

const std::string validAnswer =
    R"({"summary":"Cleans up.","findings":[{"kind":"deletes","lines":[1],"text":"Removes build."}],"couldntTell":[]})";

// The result is compared as a whole vector, so order counts: the three leading arguments come
// first, then the shared tool-free flags.
std::vector<std::string> explanationArguments() {
    std::vector<std::string> arguments = {"--print", "--model", "haiku"};
    const std::vector<std::string> flags = glim::testing::toolFreeFlags(R"({"disableAllHooks":true})");
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    return arguments;
}

class ClaudeExplanationTest : public ::testing::Test {
protected:
    // Declared before variables, so the directory is destroyed after the environment object whose
    // HOME points into it.
    glim::testing::TemporaryDirectory home{"glim-cex"};
    glim::testing::ScopedEnvironment variables;
    const ScriptSource source{"rm -rf build\necho done", "Shell command", false};

    // The environment maps the tests pass hold no HOME, so the process's own HOME is pointed at
    // the directory where the .claude/local fake lives.
    void SetUp() override { variables.set("HOME", home.path()).unset("CLAUDE_CONFIG_DIR"); }

    std::shared_ptr<ClaudeCodeAdapter> adapter(std::optional<std::string> override,
                                               ClaudeCodeAdapter::Environment environment) const {
        Configuration configuration;
        configuration.stateDirectoryPath = home.path("s");
        // With no override the setting stays absent rather than empty, which leaves the adapter to
        // search for the executable.
        if (override) configuration.adapterSettings["claude-code"]["claudeExecutable"] = *override;
        return ClaudeCodeAdapter::make(configuration, environment);
    }
};

TEST_F(ClaudeExplanationTest, RunsClaudeWithTheFixedFlagsAndTheAdaptersEnvironment) {
    FakeClaude claude(home.path(), "on-path");
    claude.reply("run", validAnswer);
    // The internal-run marker starts as "0" so that the "1" expected below proves an existing
    // value is overwritten, not just a missing one filled in.
    const ClaudeCodeAdapter::Environment environment = {
        {"PATH", claude.folder()}, {"GLIMAGENTS_INTERNAL_RUN", "0"}, {"HTTPS_PROXY", "http://proxy:1"}};
    const auto explainer = adapter(std::nullopt, environment);

    EXPECT_EQ(explainer->explainScript(source, {}).summary, "Cleans up.");
    EXPECT_EQ(explainer->explainProvider(),
              (ExplainProvider{ClaudeCodeAdapter::harnessID(), "Claude Code", "haiku"}));
    const std::vector<FakeClaude::Call> calls = claude.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The two empty entries are arguments of their own, not left out.
    EXPECT_EQ(calls[0].arguments, explanationArguments());
    EXPECT_EQ(calls[0].input, source.explainPrompt());
    ClaudeCodeAdapter::Environment expected = environment;
    expected["GLIMAGENTS_INTERNAL_RUN"] = "1";
    // Comparing whole maps means a dropped proxy setting fails the test, and so does an extra
    // variable.
    EXPECT_EQ(calls[0].environment, expected);
    EXPECT_EQ(calls[0].workingDirectory, std::filesystem::current_path().string());
}

TEST_F(ClaudeExplanationTest, FindsTheExecutableAsAvailabilityDoes) {
    FakeClaude onPath(home.path(), "on-path");
    FakeClaude local(home.path(), ".claude/local");
    onPath.reply("run", validAnswer);
    local.reply("run", validAnswer);
    struct Case {
        std::string name;
        std::optional<std::string> override;
        ClaudeCodeAdapter::Environment environment;
        // Both counts are running totals, because the two fakes are shared by all rows:
        // on-path/local goes 0/0, 1/0, 1/1, 1/2. Reordering or inserting rows changes the later
        // numbers.
        std::size_t onPathCalls;
        std::size_t localCalls;
        std::optional<std::string> failure;
    };
    const std::string notFound = "The explanation executable was not found.";
    for (const Case& row : std::vector<Case>{
             {"an override at nothing, though claude is on PATH",
              home.path("missing/claude"),
              {{"PATH", onPath.folder()}},
              0,
              0,
              notFound},
             {"PATH is preferred to ~/.claude/local",
              std::nullopt,
              {{"PATH", onPath.folder()}},
              1,
              0,
              std::nullopt},
             {"~/.claude/local when PATH has none",
              std::nullopt,
              {{"PATH", home.path("empty")}},
              1,
              1,
              std::nullopt},
             {"an override that is there", local.path(), {{"PATH", onPath.folder()}}, 1, 2, std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        const auto explainer = adapter(row.override, row.environment);
        try {
            explainer->explainScript(source, {});
            // Reached only when nothing was thrown, so a row that expects a failure fails here.
            EXPECT_FALSE(row.failure);
        } catch (const AdapterError& error) {
            // An empty optional never equals a string, so an unexpected throw fails the row too.
            EXPECT_EQ(row.failure, error.description());
        }
        EXPECT_EQ(onPath.calls().size(), row.onPathCalls);
        EXPECT_EQ(local.calls().size(), row.localCalls);
    }
}

}  // namespace
}  // namespace glim::claude
