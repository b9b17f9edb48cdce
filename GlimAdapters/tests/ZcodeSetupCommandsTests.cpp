/*
 * Runs hooksInstall and doctor --fix against a real config.json in a temporary home and compares
 * the JSON they leave on disk. The fixture writes the starting file, context() supplies the
 * registry, configuration and relay path, and settings() reads the file back after a command. Both
 * tests share expectOthersKept() for what a merge must preserve. Comparisons use parsed JSON, so
 * key order and spacing in the written file do not matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

// The setup commands over the catalogue's own ZCode entry, in a home where ZCode has run and its
// config.json already holds another tool's hooks, unrelated keys and the hooks switched off.
class ZcodeSetupCommandsTest : public ::testing::Test {
protected:
    ZcodeSetupCommandsTest() {
        // PATH names a directory inside the temporary home, so programs installed on the machine
        // do not affect the result.
        environment_.isolateHome(home_.path()).set("PATH", home_.path("bin"));
        // Has to precede the write, since an ofstream creates no directories; making db also makes
        // .zcode/cli, where config.json goes.
        std::filesystem::create_directories(home_.path(".zcode/cli/db"));
        std::ofstream(settingsPath()) << R"({
  "theme": "dark",
  "provider": {"apiKey": "kept-secret", "model": "z-1"},
  "hooks": {
    "enabled": false,
    "timeoutMs": 4000,
    "events": {
      "PreToolUse": [{"hooks": [{"type": "process", "command": "/usr/bin/audit-tool", "args": ["pre"], "timeoutMs": 500}]}],
      "Notification": [{"hooks": [{"type": "process", "command": "/usr/bin/notify-send", "args": ["zcode"]}]}]
    }
  }
})";
    }

    // The closures capture the configuration by value, so they stay valid after this method
    // returns. The state directory set here is the root of the spool and socket paths the install
    // test expects.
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
    std::string settingsPath() const { return home_.path(".zcode/cli/config.json"); }
    nlohmann::json settings() const {
        std::ifstream file(settingsPath());
        return nlohmann::json::parse(file);
    }
    // Of the values the fixture wrote, hooks.enabled is the one expected to change, from false to
    // true.
    void expectOthersKept(const nlohmann::json& installed) const {
        EXPECT_EQ(installed["theme"], "dark");
        EXPECT_EQ(installed["provider"]["apiKey"], "kept-secret");
        EXPECT_EQ(installed["hooks"]["timeoutMs"], 4000);
        EXPECT_EQ(installed["hooks"]["enabled"], true);
        EXPECT_EQ(installed["hooks"]["events"]["Notification"][0]["hooks"][0]["command"],
                  "/usr/bin/notify-send");
        const nlohmann::json& pre = installed["hooks"]["events"]["PreToolUse"];
        // An ASSERT, because pre[1] is read from a const array, where an index past the end is
        // undefined. Size 2 also rules out a second copy of the installed hook, and the other
        // tool's entry must stay first.
        ASSERT_EQ(pre.size(), 2u);
        EXPECT_EQ(pre[0]["hooks"][0]["command"], "/usr/bin/audit-tool");
        EXPECT_EQ(pre[1]["hooks"][0]["command"], relay());
    }

    // Declared before environment_, hence destroyed after it: the directory outlives the object
    // that points the environment into it.
    glim::testing::TemporaryDirectory home_{"glim-zcode-cmds"};
    glim::testing::ScopedEnvironment environment_;
};

TEST_F(ZcodeSetupCommandsTest, HooksInstallMergesSwitchesTheHooksOnAndSaysWhatThatArms) {
    std::ostringstream out, err;
    EXPECT_EQ(SetupCommands::hooksInstall({"install", "zcode"}, context(), out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("ZCode: installed " + settingsPath() + ", previous copy kept at "),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(std::string("Note: ") + zcode::ZcodeAdapter::setupNoteText), std::string::npos)
        << out.str();

    const nlohmann::json installed = settings();
    expectOthersKept(installed);
    const std::string spool = home_.path("state/events/zcode.jsonl");
    const std::string socket = home_.path("state/zcode.sock");
    const nlohmann::json& events = installed["hooks"]["events"];
    // The hook for events that are reported without waiting on an answer over the socket: it gets
    // a spool but no --socket argument.
    const nlohmann::json observed = {{"type", "process"},
                                     {"command", relay()},
                                     {"args", {"hook-relay", "--spool", spool}},
                                     {"timeoutMs", 3000}};
    // The starting file had no entry for these four events, so each must hold exactly one group
    // with one hook.
    for (const char* name : {"SessionStart", "UserPromptSubmit", "PostToolUse", "PostToolUseFailure"})
        EXPECT_EQ(events[name], nlohmann::json::array({{{"hooks", {observed}}}})) << name;
    EXPECT_EQ(events["PreToolUse"][1]["hooks"][0], observed);
    // These two events also get the socket, and differ from each other in the timeout alone:
    // 600000 ms is ten minutes for a permission, 10000 ms is ten seconds for a stop.
    const nlohmann::json blocking = {{"type", "process"},
                                     {"command", relay()},
                                     {"args", {"hook-relay", "--spool", spool, "--socket", socket}}};
    nlohmann::json permission = blocking;
    permission["timeoutMs"] = 600000;
    nlohmann::json stop = blocking;
    stop["timeoutMs"] = 10000;
    EXPECT_EQ(events["PermissionRequest"], nlohmann::json::array({{{"hooks", {permission}}}}));
    EXPECT_EQ(events["Stop"], nlohmann::json::array({{{"hooks", {stop}}}}));
}

TEST_F(ZcodeSetupCommandsTest, TheFixAndRepeatedInstallsKeepEverythingOnceAndFindItCurrent) {
    std::ostringstream out, err;
    EXPECT_EQ(SetupCommands::doctor({"--fix", "zcode"}, context(), out, err), 0) << err.str() << out.str();
    EXPECT_EQ(err.str(), "");
    // The file as the fix left it is the baseline: three installs and a second fix must each
    // reproduce it exactly, so an appended duplicate would fail the comparison.
    const nlohmann::json fixed = settings();
    expectOthersKept(fixed);

    for (int round = 0; round < 3; ++round) {
        std::ostringstream again, againErr;
        EXPECT_EQ(SetupCommands::hooksInstall({"install", "zcode"}, context(), again, againErr), 0)
            << againErr.str();
        EXPECT_EQ(settings(), fixed) << "install " << round;
    }
    std::ostringstream verdict, verdictErr;
    EXPECT_EQ(SetupCommands::doctor({"--fix", "zcode"}, context(), verdict, verdictErr), 0);
    EXPECT_EQ(verdict.str(), "ZCode: watched.\n");
    EXPECT_EQ(settings(), fixed);
}

}  // namespace
}  // namespace glim::adapters
