/*
 * Installs the hooks through the first-run window into a prepared settings file, then checks the
 * file, its backup and a real claude run against what the preview announced. The fixture writes
 * the settings before the test body starts, and the test compares later states with those bytes.
 * Its steps build on each other: facts are gathered before the install, the status line and the
 * claude run use the installed file, and the second install needs the first one in place. Events
 * of the run are read from the adapter's spool file, as no runtime is started here.
 */
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

// The first-run setup against the pinned Claude Code CLI: what the preview promises is what the
// installer writes into a settings file that already holds the owner's own hooks and status line.
namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = hooks::IntegrationSetup::Outcome;

const std::string claudeCode = "claude-code";

class FirstRunClaudeCodeTest : public glim::testing::RealClaudeCodeTest {
protected:
    std::string marker = work + "/marker";
    // Touched only by the owner's PreToolUse command, so its existence shows that this hook ran
    // and not just that it is still listed in the file.
    std::string foreignMarker = work + "/foreign-hook-ran";
    fs::path settings = fs::path(home.path()) / ".claude" / "settings.json";
    // The exact text written to the settings file, kept to compare the backup byte for byte.
    std::string original;

    void SetUp() override {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
        // Returning here ends only SetUp, not the test, so the test body has to ask unprepared()
        // again.
        if (unprepared()) return;
        glim::testing::qtApplication();
        fs::create_directories(settings.parent_path());
        // The ordered type keeps the keys as listed, where the plain one would sort them, so the
        // file starts out in an order of its own.
        const nlohmann::ordered_json document = {
            {"theme", "dark"},
            {"statusLine", {{"type", "command"}, {"command", "echo mine"}}},
            {"hooks",
             {{"PreToolUse",
               {{{"matcher", "Bash"},
                 {"hooks", {{{"type", "command"}, {"command", "touch " + foreignMarker}}}}}}}}}};
        original = document.dump(2);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the mode is changed. The mode 0640 differs from the usual 0644, which lets the test see
        // whether the backup took it over.
        std::ofstream(settings) << original;
        ::chmod(settings.c_str(), 0640);
    }

    hooks::RelayExecutable launch() const {
        hooks::RelayExecutable made;
        made.relay = fileLocation(GLIM_HELPER_PATH);
        return made;
    }
    // Collects the facts anew on each call, so calls before and after the install describe
    // different states of the settings file.
    SettingsDiagnostics::Facts gather() const {
        const auto registry = adapters::AdapterCatalogue::registry();
        return SettingsDiagnostics::gather(configuration(), launch(), *registry, {});
    }
    // The standard operations, with only reveal emptied, so that gathering and installing through
    // the window do their real work.
    FirstRunWindow::Operations operations() const {
        auto standard = FirstRunWindow::Operations::standard(launch());
        standard.reveal = {};
        return standard;
    }
    std::vector<std::string> backups() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(settings.parent_path())) {
            // With a start position of 0, rfind can match only at the beginning:
            // "settings.backup-12.json" is taken, "settings.json" is not.
            if (entry.path().filename().string().rfind("settings.backup-", 0) == 0)
                found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(FirstRunClaudeCodeTest, ThePreviewListsWhatSetUpWritesBesideTheOwnersHooks) {
    if (unprepared()) return;
    // Taken before anything is installed; both the preview and the window's request are built from
    // this same state.
    const SettingsDiagnostics::Facts before = gather();
    const auto rows = firstRun::rows(before, {});
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const auto& made) { return made.fact.id.rawValue == claudeCode; });
    ASSERT_NE(row, rows.end()) << "Claude Code is offered: its settings folder exists";
    const std::string backupsFolder = filePath(hooks::IntegrationSetup::backupsFolder(configuration()));
    const auto preview = firstRun::changesPreview(*row, backupsFolder, launch().relay);
    // Stops the test on another size, since the rows are read by index below.
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_EQ(preview[0].title, "Changes");
    EXPECT_EQ(preview[0].value, "~/.claude/settings.json");
    EXPECT_EQ(preview[1].title, "Backup");
    EXPECT_EQ(preview[1].value, "~/.claude/settings.backup-‹time›.json");
    EXPECT_EQ(preview[2].title, "Calls");
    EXPECT_EQ(preview[2].value, abbreviateHome(hooks::HookInstaller::argumentPath(*launch().relay)));

    // Set Up through the window, with the real gathering and installer.
    desktop::ManualUiTimers timers;
    // Only Claude Code is pending, which is why exactly one outcome is expected after the click.
    const FirstRunRequest request{.configuration = configuration(),
                                  .facts = before,
                                  .reportingOnly = false,
                                  .pending = std::set<HarnessID>{HarnessID{claudeCode}},
                                  .disclosure = std::nullopt,
                                  .configurationProblem = std::nullopt,
                                  .configurationDirectory = home.path("config")};
    FirstRunWindow window(request, operations(), nullptr, timers, [&] { return timers.now(); });
    window.show();
    ASSERT_EQ(window.page(), FirstRunWindow::Page::choose);
    const auto buttons = window.footerButtons();
    const auto setUp = std::find_if(buttons.begin(), buttons.end(), [](PaneButton* button) {
        return button->text() == QStringLiteral("Set Up Claude Code");
    });
    ASSERT_NE(setUp, buttons.end());
    (*setUp)->click();
    // The writing may go on after click() returns, so the outcome, the page and the files are read
    // only once the window reports that it is done.
    ASSERT_TRUE(glim::testing::settle([&] { return !window.isWriting(); }));
    const auto texts = window.pageTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "✓  Setup verified"), texts.end()) << "the review page";

    // What was written matches the preview: one backup where it said, the old bytes and mode.
    const auto written = backups();
    ASSERT_EQ(written.size(), 1u);
    const std::string name = fs::path(written.front()).filename().string();
    // The preview's ‹time› has to be digits alone in the real name: "settings.backup-12.json"
    // passes, "settings.backup-12a.json" does not.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(settings\.backup-[0-9]+\.json)"))) << name;
    EXPECT_EQ(glim::testing::contents(written.front()), original);
    EXPECT_EQ(glim::testing::permissions(written.front()), 0640u);
    ASSERT_EQ(window.outcomes().size(), 1u);
    // std::get throws when the result is another alternative, so this line also proves that the
    // install succeeded.
    EXPECT_EQ(std::get<Outcome::Installed>(window.outcomes().front().result).backup, written.front());

    // The owner's group stays first with ours after it; other keys stay.
    const auto document = nlohmann::json::parse(glim::testing::contents(settings));
    EXPECT_EQ(document.at("theme"), "dark");
    const auto& preToolUse = document.at("hooks").at("PreToolUse");
    // At least two groups, the owner's and the added one, must exist before both are indexed;
    // further groups are allowed.
    ASSERT_GE(preToolUse.size(), 2u);
    EXPECT_EQ(preToolUse[0].at("hooks")[0].at("command"), "touch " + foreignMarker);
    EXPECT_NE(preToolUse[1].dump().find("hook-relay"), std::string::npos);
    // The command is expected to have changed to one that goes through the relay. That the owner's
    // own command still runs inside it is shown by executing it below.
    const std::string statusLine = document.at("statusLine").at("command").get<std::string>();
    EXPECT_NE(statusLine.find("statusline-relay"), std::string::npos);

    // The wrapped status line still prints the owner's line.
    sys::ProcessOptions status;
    // Run through a shell because the setting is one command string. The whole output is compared,
    // so the wrapper may add nothing of its own to the owner's line.
    status.arguments = {"/bin/sh", "-c", statusLine};
    status.environment = claudeEnvironment();
    status.input = sys::InputBytes{R"({"session_id":"s","hook_event_name":"Status"})"};
    status.timeLimit = 30s;
    const auto printed = sys::Process::start(status).wait();
    EXPECT_EQ(printed.standardOutput, "mine\n") << printed.standardError;

    // A Bash call runs the owner's hook and spools every event of the run.
    sys::ProcessOptions run;
    run.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file."};
    run.environment = claudeEnvironment();
    run.workingDirectory = work;
    run.timeLimit = 120s;
    const auto ran = sys::Process::start(run).wait();
    EXPECT_FALSE(ran.timedOut);
    EXPECT_TRUE(fs::exists(foreignMarker)) << "the owner's PreToolUse hook ran";
    // Made after the run and used only to learn where the spool file lies.
    const auto adapter = claude::ClaudeCodeAdapter::make(configuration(), {});
    // The session's end is relayed without Claude Code waiting for it: give it its moment.
    const auto spooledEvent = [&](const char* event) {
        // Reads the file afresh on each call, as it may still be growing. The quotes make the
        // whole name match: "Stop" is not found inside "SubagentStop".
        return glim::testing::contents(adapter->settings().spoolPath)
                   .find(std::string("\"") + event + "\"") != std::string::npos;
    };
    for (const char* event :
         {"SessionStart", "UserPromptSubmit", "PreToolUse", "PermissionRequest", "Stop", "SessionEnd"})
        EXPECT_TRUE(glim::testing::eventually([&] { return spooledEvent(event); }, 20s)) << event;

    // A second install changes nothing and keeps no new backup.
    const std::string installed = glim::testing::contents(settings);
    const auto registry = adapters::AdapterCatalogue::registry();
    // Calls the installer directly, without the window, on the file that already holds the hooks.
    // Both the missing backup path and the unchanged file text are needed to show that nothing was
    // rewritten.
    const auto again =
        SettingsDiagnostics::install(configuration(), *launch().relay, HarnessID{claudeCode}, *registry);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(std::get<Outcome::Installed>(again.front().result).backup, std::nullopt);
    EXPECT_EQ(glim::testing::contents(settings), installed);
    EXPECT_EQ(backups().size(), 1u);
    // Gathered again, since the earlier facts describe the file before the install. Index 1 is the
    // backup row, as in the first preview.
    const auto current = firstRun::rows(gather(), {});
    const auto row2 = std::find_if(current.begin(), current.end(),
                                   [](const auto& made) { return made.fact.id.rawValue == claudeCode; });
    ASSERT_NE(row2, current.end());
    EXPECT_EQ(firstRun::changesPreview(*row2, backupsFolder, launch().relay)[1].note,
              "No backup needed: the file already holds these hooks.");
    window.close();
}

}  // namespace
}  // namespace glim::app
