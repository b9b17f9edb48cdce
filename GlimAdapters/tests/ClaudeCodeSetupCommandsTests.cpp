#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

// The setup commands over the catalogue's own Claude Code entry, in a home where Claude Code has
// run. In process, so the trust check of wherever the build tree sits plays no part.
class ClaudeCodeSetupCommandsTest : public ::testing::Test {
protected:
    ClaudeCodeSetupCommandsTest() {
        environment_.isolateHome(home_.path()).set("PATH", home_.path("bin"));
        // Claude Code has run here: its projects folder is how the fix knows it is installed.
        std::filesystem::create_directories(home_.path(".claude/projects"));
    }

    SetupCommands::Context context() const {
        Configuration configuration;
        configuration.stateDirectoryPath = home_.path("state");
        return SetupCommands::Context{
            .makeRegistry = [] { return AdapterCatalogue::registry(); },
            .loadConfiguration = [configuration] { return configuration; },
            .relay = fileLocation(relay()),
        };
    }
    std::string relay() const { return home_.path("libexec/glimagents/glim"); }
    std::string settingsPath() const { return home_.path(".claude/settings.json"); }
    nlohmann::json settings() const {
        std::ifstream file(settingsPath());
        return nlohmann::json::parse(file);
    }

    glim::testing::TemporaryDirectory home_{"glim-claude-cmds"};
    glim::testing::ScopedEnvironment environment_;
};

TEST_F(ClaudeCodeSetupCommandsTest, HooksInstallWritesTheHooksAndTheFixFindsThemCurrent) {
    std::ostringstream out, err;
    EXPECT_EQ(SetupCommands::hooksInstall({"install", "claude-code"}, context(), out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "Claude Code: installed " + settingsPath() + ".\n");

    const nlohmann::json installed = settings();
    const std::string spool = home_.path("state/events/claude-code.jsonl");
    const std::string socket = home_.path("state/claude-code.sock");
    EXPECT_EQ(installed["hooks"]["PermissionRequest"][0]["hooks"][0]["command"],
              "'" + relay() + "' hook-relay --spool '" + spool + "' --socket '" + socket + "'");
    EXPECT_EQ(installed["hooks"]["SessionStart"][0]["hooks"][0]["command"],
              "'" + relay() + "' hook-relay --spool '" + spool + "'");
    EXPECT_EQ(installed["statusLine"]["command"],
              "'" + relay() + "' statusline-relay --spool '" + spool + "'");

    // Nothing left to install: the fix only gives its verdict.
    std::ostringstream fixOut, fixErr;
    const int fixed = SetupCommands::doctor({"--fix", "claude-code"}, context(), fixOut, fixErr);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(fixErr.str(), "");
    EXPECT_EQ(fixOut.str(), "Claude Code: watched.\n");
    EXPECT_EQ(settings(), installed);
}

TEST_F(ClaudeCodeSetupCommandsTest, TheFixInstallsTheHooksOfAHomeWithoutThem) {
    std::ostringstream out, err;
    EXPECT_EQ(SetupCommands::doctor({"--fix", "claude-code"}, context(), out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "Claude Code: installed " + settingsPath() + ".\nClaude Code: watched.\n");
    EXPECT_EQ(settings()["hooks"].size(), 15u);
}

// The user's own settings are rewritten around the hooks with every number as they wrote it.
TEST_F(ClaudeCodeSetupCommandsTest, HooksInstallKeepsTheUsersNumbersAsWritten) {
    std::filesystem::create_directories(home_.path(".claude"));
    std::ofstream(settingsPath())
        << R"({"cleanupPeriodDays": 30.0, "feedbackSurveyRate": 0.50, "x": 123456789012345678901234567890})";
    std::ostringstream out, err;
    ASSERT_EQ(SetupCommands::hooksInstall({"install", "claude-code"}, context(), out, err), 0) << err.str();
    std::ifstream file(settingsPath());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (const char* member : {R"("cleanupPeriodDays" : 30.0,)", R"("feedbackSurveyRate" : 0.50,)",
                               R"("x" : 123456789012345678901234567890)"})
        EXPECT_NE(text.find(member), std::string::npos) << member << " in " << text;
    EXPECT_TRUE(settings().contains("hooks"));
}

// What the verdict says after the settings file: that setup leaves it, and to run the fix once the
// file can be read, not before.
const std::string unreadAdvice =
    " cannot be read, so setup leaves it as it is; once it can, run `glim doctor --fix claude-code`.\n";

// A settings file the fix cannot read is named once, with what to do; the verdict does not send
// the user to run the same fix again while it cannot be read.
TEST_F(ClaudeCodeSetupCommandsTest, TheFixOnSettingsItCannotReadSaysSoOnce) {
    std::filesystem::create_directories(home_.path(".claude"));
    std::ofstream(settingsPath()) << R"({"hooks": )";
    std::ostringstream out, err;
    EXPECT_EQ(SetupCommands::doctor({"--fix", "claude-code"}, context(), out, err), 1);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "Claude Code: setup stopped: Left " + settingsPath() +
                             " unchanged. Check that the file is a valid JSON object, then retry setup.\n"
                             "Claude Code: needs repair: " +
                             settingsPath() + unreadAdvice);
}

// The same holds for settings the installer refuses to open or to read whole.
TEST_F(ClaudeCodeSetupCommandsTest, TheFixOnSettingsItCannotOpenSaysSoOnce) {
    std::filesystem::create_directories(home_.path(".claude"));
    const struct {
        const char* name;
        std::function<void()> place;
        std::string failure;
    } cases[] = {
        {"a link to itself", [&] { std::filesystem::create_symlink("settings.json", settingsPath()); },
         "open " + settingsPath() + ": Too many levels of symbolic links"},
        {"over the size limit",
         [&] {
             std::ofstream(settingsPath()) << "{}";
             std::filesystem::resize_file(settingsPath(), hooks::HookInstaller::maxSettingsBytes + 1);
         },
         "The file " + settingsPath() + " is larger than the 16777216 bytes allowed for it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsPath());
        c.place();
        std::ostringstream out, err;
        EXPECT_EQ(SetupCommands::doctor({"--fix", "claude-code"}, context(), out, err), 1);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(out.str(), "Claude Code: setup stopped: " + c.failure +
                                 "\nClaude Code: needs repair: " + settingsPath() + unreadAdvice);
    }
}

}  // namespace
}  // namespace glim::adapters
