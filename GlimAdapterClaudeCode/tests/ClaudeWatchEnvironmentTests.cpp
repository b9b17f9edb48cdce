/*
 * Checks how a Watch run of Claude Code is prepared: which endpoint counts as standard, which
 * variables reach the process, what the user's settings contribute, which CLI releases are
 * accepted and how the command line is built. The settings tests point HOME at a temporary
 * directory and write real files there. The CLI and headless tests start a FakeClaude script,
 * whose records of each call are read back through calls(). Three of the tests loop over a table
 * whose rows either return a value or throw, and both paths are checked against the row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeToolFreeCLI.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchSettings.hpp"
#include "GlimAdapterClaudeCode/tests/FakeClaude.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimTesting/ClaudeToolFreeFlags.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using Environment = ClaudeWatchEnvironment::Environment;
using testing::FakeClaude;

// Serves both as the base of the URL rows below and as the value that a letter environment is
// expected to carry.
const std::string standard = "https://api.anthropic.com";
// This text and the two below are compared in full with description(), so a change of wording in
// the code under test has to be made here too.
const std::string otherProvider =
    "Claude Code Watch requires Anthropic's standard endpoint. This profile uses another provider.";
const std::string unreadableSettings = "Claude Code's user settings could not be read for Watch.";
const std::string tooOld =
    "Claude Code Watch requires CLI 2.1.325 or later for tool-free runs. Update the CLI or choose another "
    "watcher.";

// Leaves model and availableModels at their defaults, so that a test using it sees the effect of
// env alone.
ClaudeWatchSettings settingsWithEnv(Environment env) {
    ClaudeWatchSettings settings;
    settings.env = std::move(env);
    return settings;
}

TEST(ClaudeWatchEnvironment, TheStandardEndpointAndNoProviderSwitch) {
    struct Case {
        std::string name;
        Environment environment;
        bool standard;
    };
    const ClaudeWatchEnvironment profile;
    // Trailing slashes are ignored, but scheme, path and letter case count, and a base URL set to
    // the empty text is not the same as none. The proxy host begins with the standard text, so a
    // mere prefix comparison would accept it. A provider switch is on for 1, TRUE, Yes and On, and
    // off for 0, false and an empty value; " 1" counts as off, so the value must not be trimmed.
    for (const Case& row : std::vector<Case>{
             {"no base URL", {}, true},
             {"the endpoint", {{"ANTHROPIC_BASE_URL", standard}}, true},
             {"one trailing slash", {{"ANTHROPIC_BASE_URL", standard + "/"}}, true},
             {"two trailing slashes", {{"ANTHROPIC_BASE_URL", standard + "//"}}, true},
             {"a path", {{"ANTHROPIC_BASE_URL", standard + "/v1"}}, false},
             {"plain http", {{"ANTHROPIC_BASE_URL", "http://api.anthropic.com"}}, false},
             {"another letter case", {{"ANTHROPIC_BASE_URL", "https://API.anthropic.com"}}, false},
             {"an empty base URL", {{"ANTHROPIC_BASE_URL", ""}}, false},
             {"a proxy host", {{"ANTHROPIC_BASE_URL", "https://api.anthropic.com.evil.example"}}, false},
             {"vertex TRUE", {{"CLAUDE_CODE_USE_VERTEX", "TRUE"}}, false},
             {"bedrock 1", {{"CLAUDE_CODE_USE_BEDROCK", "1"}}, false},
             {"foundry Yes", {{"CLAUDE_CODE_USE_FOUNDRY", "Yes"}}, false},
             {"vertex On", {{"CLAUDE_CODE_USE_VERTEX", "On"}}, false},
             {"vertex 0", {{"CLAUDE_CODE_USE_VERTEX", "0"}}, true},
             {"vertex false", {{"CLAUDE_CODE_USE_VERTEX", "false"}}, true},
             {"bedrock with a space before 1", {{"CLAUDE_CODE_USE_BEDROCK", " 1"}}, true},
             {"bedrock empty", {{"CLAUDE_CODE_USE_BEDROCK", ""}}, true},
         }) {
        EXPECT_EQ(profile.isStandard(row.environment), row.standard) << row.name;
    }
    // An injected endpoint replaces the standard one in the comparison.
    const ClaudeWatchEnvironment local("http://127.0.0.1:9");
    EXPECT_FALSE(local.isStandard({}) && local.isStandard({{"ANTHROPIC_BASE_URL", standard}}));
    // Trailing slashes are ignored for an injected endpoint as well.
    EXPECT_TRUE(local.isStandard({{"ANTHROPIC_BASE_URL", "http://127.0.0.1:9/"}}));
}

// Compares whole maps, so a listed variable that wrongly passes or goes missing fails the test; a
// variable not listed in application goes unnoticed. Of 18 variables 4 are dropped and 1 is added,
// which leaves 15.
TEST(ClaudeWatchEnvironment, RunsSeeOnlyTheAllowedVariables) {
    const Environment application = {{"HOME", "/h"},
                                     {"USER", "u"},
                                     {"LOGNAME", "l"},
                                     {"LANG", "C.UTF-8"},
                                     {"LC_ALL", "C"},
                                     {"PATH", "/bin"},
                                     {"TMPDIR", "/t"},
                                     {"CLAUDE_CONFIG_DIR", "/c"},
                                     {"ANTHROPIC_API_KEY", "k"},
                                     {"ANTHROPIC_AUTH_TOKEN", "a"},
                                     {"CLAUDE_CODE_OAUTH_TOKEN", "o"},
                                     {"SHELL", "/bin/zsh"},
                                     {"HTTPS_PROXY", "http://proxy:3128"},
                                     {"ANTHROPIC_MODEL", "opus"},
                                     {"CLAUDE_CODE_MAX_RETRIES", "9"},
                                     {"ANTHROPIC_BASE_URL", "https://elsewhere.example"},
                                     {"GLIMAGENTS_INTERNAL_RUN", "0"},
                                     {"LD_PRELOAD", "x"}};
    Environment expected = application;
    for (const char* dropped : {"SHELL", "HTTPS_PROXY", "ANTHROPIC_MODEL", "LD_PRELOAD"})
        expected.erase(dropped);
    // The base URL, the retry count and the internal-run mark already stand in application with
    // other values, the last two as "9" and "0". This shows that run overwrites them instead of
    // filling gaps. The traffic switch is absent there and has to be added.
    expected["ANTHROPIC_BASE_URL"] = "http://base";
    expected["CLAUDE_CODE_MAX_RETRIES"] = "0";
    expected["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    expected["GLIMAGENTS_INTERNAL_RUN"] = "1";
    EXPECT_EQ(ClaudeWatchEnvironment::run(application, "http://base"), expected);
}

TEST(ClaudeWatchEnvironment, CredentialsComeFromTheWatchEnvironmentBeforeTheSettings) {
    const ClaudeWatchEnvironment profile("http://127.0.0.1:9");
    const ClaudeWatchSettings settings = settingsWithEnv({{"ANTHROPIC_API_KEY", "from-settings"},
                                                          {"ANTHROPIC_AUTH_TOKEN", ""},
                                                          {"CLAUDE_CODE_OAUTH_TOKEN", "settings-oauth"},
                                                          {"ANTHROPIC_MODEL", "opus"}});
    // The Watch environment holds one of the three credentials. That one must win over the
    // settings, and the other two must be filled in from them.
    const Environment account =
        profile.account({{"HOME", "/h"}, {"CLAUDE_CODE_OAUTH_TOKEN", "watch-oauth"}}, settings);
    EXPECT_EQ(account.at("ANTHROPIC_API_KEY"), "from-settings");
    // An empty value is copied as it is.
    EXPECT_EQ(account.at("ANTHROPIC_AUTH_TOKEN"), "");
    EXPECT_EQ(account.at("CLAUDE_CODE_OAUTH_TOKEN"), "watch-oauth");
    EXPECT_EQ(account.at("ANTHROPIC_BASE_URL"), "http://127.0.0.1:9");
    // The settings' env is not merged as a whole: a variable that is no credential stays behind.
    EXPECT_FALSE(account.contains("ANTHROPIC_MODEL"));
    EXPECT_EQ(profile.account({{"ANTHROPIC_API_KEY", "watch"}}, settings).at("ANTHROPIC_API_KEY"), "watch");
    // Without settings there is nothing to fall back on, and the key is left out rather than set
    // to an empty value.
    EXPECT_FALSE(profile.account({}, std::nullopt).contains("ANTHROPIC_API_KEY"));
}

// Gives each test its own HOME, so that a read of the default settings does not depend on the real
// user's files. Members are destroyed in reverse order, so variables goes before the directory
// that HOME names.
class ClaudeWatchSettingsTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-cws"};
    glim::testing::ScopedEnvironment variables;

    void SetUp() override { variables.set("HOME", home.path()); }

    // Takes an absolute directory below home and hands write a path relative to home:
    // `<home>/.claude` becomes .claude/settings.json.
    void writeSettings(const std::string& directory, const std::optional<std::string>& contents) const {
        // The directory is made even without contents, so "no file" means an existing folder with
        // no settings.json in it.
        std::filesystem::create_directories(directory);
        if (contents)
            home.write(std::filesystem::relative(directory + "/settings.json", home.path()), *contents);
    }
};

// Separates three results: nullopt for an absent file, a value for a readable object, and an error
// for the rest. One known key of the wrong type fails the whole read, while unknown keys are
// passed over and give an empty ClaudeWatchSettings, not nullopt.
TEST_F(ClaudeWatchSettingsTest, AMissingFileIsNoSettingsAndAnUnreadableOneFails) {
    struct Case {
        std::string name;
        std::optional<std::string> contents;
        std::optional<ClaudeWatchSettings> settings;
        bool fails;
    };
    ClaudeWatchSettings full;
    full.model = "sonnet";
    full.env = Environment{{"ANTHROPIC_MODEL", "opus"}};
    full.availableModels = std::vector<std::string>{"sonnet", "claude-haiku-5-5"};
    for (
        const Case& row : std::vector<Case>{
            {"no file", std::nullopt, std::nullopt, false},
            {"an empty file", "", std::nullopt, true},
            {"not JSON", "model = sonnet", std::nullopt, true},
            {"an array", "[]", std::nullopt, true},
            {"a number for the model", R"({"model":5})", std::nullopt, true},
            {"a number in env", R"({"env":{"ANTHROPIC_API_KEY":5}})", std::nullopt, true},
            {"a text for availableModels", R"({"availableModels":"sonnet"})", std::nullopt, true},
            {"unknown keys", R"({"hooks":{},"permissions":[1]})", ClaudeWatchSettings{}, false},
            {"every key",
             R"({"model":"sonnet","env":{"ANTHROPIC_MODEL":"opus"},"availableModels":["sonnet","claude-haiku-5-5"]})",
             full, false},
        }) {
        SCOPED_TRACE(row.name);
        // Rows share one home, so a file left by an earlier row would otherwise be found by a row
        // that writes none.
        std::filesystem::remove_all(home.path(".claude"));
        writeSettings(home.path(".claude"), row.contents);
        try {
            // The empty map names no configuration directory, so the file is found through HOME.
            // When read throws, both expectations are skipped and the catch decides; when it
            // returns, the second one fails a row that should have thrown.
            EXPECT_EQ(ClaudeWatchSettings::read({}), row.settings);
            EXPECT_FALSE(row.fails);
        } catch (const AdapterError& error) {
            EXPECT_TRUE(row.fails);
            EXPECT_EQ(error.description(), unreadableSettings);
        }
    }
}

TEST_F(ClaudeWatchSettingsTest, TheConfigurationDirectoryIsTakenLiterally) {
    // Each file names a different model, so the model read back tells which file was opened.
    writeSettings(home.path(".claude"), R"({"model":"home"})");
    writeSettings(home.path("~"), R"({"model":"tilde"})");
    writeSettings(home.path("configured"), R"({"model":"configured"})");
    EXPECT_EQ(ClaudeWatchSettings::read({{"CLAUDE_CONFIG_DIR", home.path("configured")}})->model,
              "configured");
    EXPECT_EQ(ClaudeWatchSettings::read({})->model, "home");
    // "~" names a folder of that name, not the home directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    // A relative path resolves against the working directory, so the process has to stand in home
    // for "~" to reach the folder written above.
    std::filesystem::current_path(home.path());
    const std::optional<ClaudeWatchSettings> tilde = ClaudeWatchSettings::read({{"CLAUDE_CONFIG_DIR", "~"}});
    // Restored before ASSERT_TRUE, which leaves the test on failure and would keep the process in
    // the temporary directory.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(tilde);
    EXPECT_EQ(tilde->model, "tilde");
}

// letter reads the settings itself and judges the provider by both sources, with the Watch value
// winning. Bedrock "1" in the settings is refused on its own, but passes when the Watch
// environment says "0".
TEST_F(ClaudeWatchSettingsTest, TheLetterEnvironmentRefusesAnotherProviderInTheSettings) {
    struct Case {
        std::string name;
        std::string settings;
        Environment watch;
        std::optional<std::string> failure;
    };
    for (const Case& row : std::vector<Case>{
             {"bedrock in the settings", R"({"env":{"CLAUDE_CODE_USE_BEDROCK":"1"}})", {}, otherProvider},
             {"bedrock switched off by the Watch environment",
              R"({"env":{"CLAUDE_CODE_USE_BEDROCK":"1"}})",
              {{"CLAUDE_CODE_USE_BEDROCK", "0"}},
              std::nullopt},
             {"a base URL in the settings",
              R"({"env":{"ANTHROPIC_BASE_URL":"https://gateway.example"}})",
              {},
              otherProvider},
             {"a key in the settings", R"({"env":{"ANTHROPIC_API_KEY":"sk-settings"}})", {}, std::nullopt},
             {"unreadable settings", R"({"env":[]})", {}, unreadableSettings},
         }) {
        SCOPED_TRACE(row.name);
        writeSettings(home.path(".claude"), row.settings);
        try {
            const Environment letter = ClaudeWatchEnvironment().letter(row.watch);
            EXPECT_FALSE(row.failure);
            EXPECT_EQ(letter.at("ANTHROPIC_BASE_URL"), standard);
            // The switch takes part in the decision but is not handed on, even when it is off.
            EXPECT_FALSE(letter.contains("CLAUDE_CODE_USE_BEDROCK"));
        } catch (const AdapterError& error) {
            // A row that expects success holds nullopt, which equals no text, so an unexpected
            // error fails here as well.
            EXPECT_EQ(row.failure, error.description());
        }
    }
    writeSettings(home.path(".claude"), R"({"env":{"ANTHROPIC_API_KEY":"sk-settings"}})");
    // The loop shows just that a key in the settings is no obstacle; this shows that it also
    // arrives.
    EXPECT_EQ(ClaudeWatchEnvironment().letter({}).at("ANTHROPIC_API_KEY"), "sk-settings");
}

TEST(ClaudeToolFreeCLI, AcceptsOnlyAClaudeCodeReleaseFromTheMinimumOn) {
    glim::testing::TemporaryDirectory directory{"glim-cli"};
    FakeClaude claude(directory.path());
    struct Case {
        std::string output;
        int status;
        std::optional<std::string> release;
        std::string failure;
    };
    // Releases are ordered as in semantic versioning: 2.1.325-beta is a pre-release and sorts
    // below 2.1.325, while 3.0.0-beta.1 sorts above it. Surrounding whitespace is ignored. A
    // missing "(Claude Code)" or a leading v gives the same failure as an old release, even for
    // 2.1.400. A non-zero exit fails with another text although the output is acceptable.
    for (const Case& row : std::vector<Case>{
             {"2.1.325 (Claude Code)\n", 0, "2.1.325", ""},
             {"  2.1.328 (Claude Code)  \n", 0, "2.1.328", ""},
             {"3.0.0-beta.1 (Claude Code)", 0, "3.0.0-beta.1", ""},
             {"2.1.324 (Claude Code)", 0, std::nullopt, tooOld},
             {"2.1.325-beta (Claude Code)", 0, std::nullopt, tooOld},
             {"2.1.400", 0, std::nullopt, tooOld},
             {"v2.1.400 (Claude Code)", 0, std::nullopt, tooOld},
             {"2.1.325 (Claude Code)", 1, std::nullopt, "The explanation process failed."},
         }) {
        SCOPED_TRACE(row.output);
        // Rewrites the reply and the status together, so an exit status of 1 cannot carry over to
        // a later row.
        claude.reply("version", row.output, row.status);
        try {
            const CLIRelease release =
                ClaudeToolFreeCLI::require(claude.path(), {{"PATH", "/bin"}, {"SHELL", "/bin/sh"}},
                                           ClaudeWatchEnvironment("http://127.0.0.1:9"), {});
            EXPECT_EQ(release.description, row.release);
        } catch (const Error& error) {
            EXPECT_FALSE(row.release);
            EXPECT_EQ(error.description(), row.failure);
        }
    }
    // The script numbers its calls from 1 across the whole loop, so the first record belongs to
    // the first row.
    const FakeClaude::Call first = claude.calls().front();
    EXPECT_EQ(first.arguments, std::vector<std::string>{"--version"});
    EXPECT_EQ(first.input, "");
    // PATH is passed on, SHELL is dropped and the other four are set for the run, whatever the
    // caller gave.
    EXPECT_EQ(first.environment, (Environment{{"PATH", "/bin"},
                                              {"ANTHROPIC_BASE_URL", "http://127.0.0.1:9"},
                                              {"CLAUDE_CODE_MAX_RETRIES", "0"},
                                              {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
                                              {"GLIMAGENTS_INTERNAL_RUN", "1"}}));
    // isTrusted is stricter than require: 2.1.326 is above the minimum and still gets false, and
    // so does 2.1.325 with build metadata, which does not count in version order.
    EXPECT_TRUE(ClaudeToolFreeCLI::isTrusted(*CLIRelease::parse("2.1.325")));
    EXPECT_FALSE(ClaudeToolFreeCLI::isTrusted(*CLIRelease::parse("2.1.325+build.1")));
    EXPECT_FALSE(ClaudeToolFreeCLI::isTrusted(*CLIRelease::parse("2.1.326")));
}

TEST(ClaudeHeadlessRun, NamesTheModelOnlyWhenGivenAndWrapsTheRunInItsDirectory) {
    const std::vector<std::string> fixed = glim::testing::headlessFlags(R"({"availableModels":["a"]})");
    std::vector<std::string> withoutModel = {"--print"};
    withoutModel.insert(withoutModel.end(), fixed.begin(), fixed.end());
    std::vector<std::string> withModel = {"--print", "--model", "claude-haiku-5-5"};
    withModel.insert(withModel.end(), fixed.begin(), fixed.end());
    EXPECT_EQ(ClaudeHeadlessRun::arguments(std::nullopt, R"({"availableModels":["a"]})"), withoutModel);
    EXPECT_EQ(ClaudeHeadlessRun::arguments("claude-haiku-5-5", R"({"availableModels":["a"]})"), withModel);
    // One "--print" and 18 fixed arguments. The number is written out, so a flag added to both the
    // shared helper and the real command line is still noticed here.
    EXPECT_EQ(withoutModel.size(), 19u);

    // The wrapper really changes into the directory and hands claude its arguments unchanged.
    glim::testing::TemporaryDirectory directory{"glim-wrap"};
    FakeClaude claude(directory.path());
    std::filesystem::create_directories(directory.path("private"));
    // An empty argument, one with a space and one with a dollar sign would be lost, split or
    // expanded if the wrapper's shell used them unquoted.
    const std::vector<std::string> claudeArguments = {"--print", "", "a b", "$HOME"};
    ScriptExplainRunner(5, 1000).run(
        std::string(ClaudeHeadlessRun::shell),
        ClaudeHeadlessRun::wrapped("glim-claude-watch", directory.path("private"), claude.path(),
                                   claudeArguments),
        {}, "");
    // Stops the test on a wrong count, because the next lines index the first call.
    ASSERT_EQ(claude.calls().size(), 1u);
    EXPECT_EQ(claude.calls()[0].arguments, claudeArguments);
    EXPECT_EQ(claude.calls()[0].workingDirectory, directory.path("private"));
    // A directory that cannot be entered ends the run before claude starts.
    EXPECT_THROW(ScriptExplainRunner(5, 1000).run(
                     std::string(ClaudeHeadlessRun::shell),
                     ClaudeHeadlessRun::wrapped("glim-claude-watch", directory.path("absent"), claude.path(),
                                                claudeArguments),
                     {}, ""),
                 ScriptExplainError);
    // Still the one call from the run above, so the script was not reached.
    EXPECT_EQ(claude.calls().size(), 1u);
}

}  // namespace
}  // namespace glim::claude
