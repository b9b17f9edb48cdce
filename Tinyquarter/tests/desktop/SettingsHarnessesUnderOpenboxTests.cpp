// The Harnesses page as the program builds it, over the real diagnostics and installer of this
// build, on a real X server with openbox, against the pinned harness tools in a private home: a
// harness is set up from its row with a click and Return, then driven offline against a loopback
// model server to show what the set-up gives. Screenshots are for a person to judge.
#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ChatCompletionsServer.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/CodexHome.hpp"
#include "GlimTesting/CodexOwner.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/PopoverIntegrationWatch.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningView.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
namespace content = integrationsContent;
using content::Action;
using glim::testing::XvfbSession;
using namespace std::chrono_literals;

// A gathering runs each harness's own checks, a set-up writes real files: generous, never raced.
constexpr std::chrono::milliseconds patience = 90s;

// Lets Qt run until `done` holds, at most the patience.
template <class Condition>
bool within(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < patience.count())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The hook events a spool holds, in order.
std::vector<std::string> spooledEvents(const std::string& spool) {
    std::vector<std::string> events;
    std::ifstream file(spool);
    for (std::string line; std::getline(file, line);) {
        const std::optional<nlohmann::json> record = json::objectFrom(line);
        if (record && record->contains("payload"))
            events.push_back(record->at("payload").value("hook_event_name", "?"));
    }
    return events;
}

// The settings window as the program makes it for this build, its Harnesses page feeding the
// integration watch, over the configuration file `config`.
class HarnessesWindow {
public:
    explicit HarnessesWindow(const std::string& config) {
        context_.store.url = fileLocation(config);
        monitor_ = std::make_unique<IntegrationWatchMonitor>(
            IntegrationWatchMonitor::standardGather(context_.store, launch()), timers_);
        window_ = std::make_unique<SettingsWindow>(context_, desktop::Dialogs::system(),
                                                   HarnessesPage::Diagnostics::standard(launch()));
        page().onIntegrationFacts = [this](const SettingsDiagnostics::Facts& facts) {
            monitor_->apply(facts);
        };
        window_->present();
        for (int index = 0; index < window_->pageCount(); ++index) {
            if (window_->label(index) == "Harnesses") window_->selectPage(index);
        }
    }
    ~HarnessesWindow() {
        window_.reset();
        monitor_.reset();
    }
    HarnessesWindow(const HarnessesWindow&) = delete;
    HarnessesWindow& operator=(const HarnessesWindow&) = delete;

    // The program of this build tree, whose helper is the relay set-up may write.
    static hooks::RelayExecutable launch() {
        return hooks::RelayExecutable::current(
            hooks::RelayExecutable::Role::application,
            {.executablePath = std::string(GLIM_BUILD_TREE) + "/bin/glimagents"});
    }

    HarnessesPage& page() const { return *window_->harnessesPage(); }
    const IntegrationWatchMonitor& monitor() const { return *monitor_; }

    // The status beside the first row titled `title`, or in the place of its subtitle; empty when
    // there is no such row.
    std::string status(const std::string& title) const {
        for (const content::Group& group : page().content().groups) {
            for (const content::Row& row : group.rows) {
                if (row.title != title) continue;
                if (row.status) return row.status->text;
                if (row.subtitleStatus) return row.subtitleStatus->text;
                return row.subtitle;
            }
        }
        return {};
    }
    // Whether the row titled `title` comes to read a status that starts with `prefix`.
    bool comesToRead(const std::string& title, const std::string& prefix) const {
        return within([&] { return status(title).starts_with(prefix); });
    }

    // Clicks the harness's "Set Up…" or "Repair…" where the server shows it, then presses Return on
    // the confirmation, saving a screenshot of it as `sheetShot`. The set-up has ended when the
    // outcomes show.
    void setUpFromTheRow(const HarnessID& harness, const std::string& sheetShot) {
        // A render replaces the button: between press and release it would take the click.
        // The rows of a render are laid out, and the window grown to them, on later turns of the
        // loop; where Qt has the window may lag behind the window manager's last move.
        QPoint centre;
        ASSERT_TRUE(within([&] {
            QWidget* button = page().control(Action{Action::Kind::setUpHarness, harness, {}});
            if (page().refreshing() || !button || !button->isEnabled() || button->visibleRegion().isEmpty())
                return false;
            const QPoint seen = button->mapToGlobal(button->rect().center());
            const bool settled = seen == centre && window_->isActiveWindow() &&
                                 window_->mapToGlobal(QPoint()) == glim::testing::x11::onScreen(*window_);
            centre = seen;
            return settled;
        })) << "no set-up button on show";
        ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", "--sync", std::to_string(centre.x()),
                                    std::to_string(centre.y()), "click", "1"}),
                  0);
        QWidget* sheet = nullptr;
        ASSERT_TRUE(within([&] {
            sheet = QApplication::activeModalWidget();
            return sheet && sheet->isActiveWindow();
        })) << "the click showed no confirmation";
        screenshot(sheetShot, *sheet, glim::testing::askedSize(*sheet));
        ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);
        ASSERT_TRUE(within([&] { return page().state().outcomes && !page().state().setupInProgress; }))
            << "the set-up did not end";
    }

    void screenshot(const std::string& name) const {
        screenshot(name, *window_, glim::testing::askedSize(*window_));
    }
    static void screenshot(const std::string& name, QWidget& shown, QSize asked) {
        // Replaced rows are deleted, and the window grows to its content, on later turns of the loop.
        glim::testing::keepsHolding([] { return true; });
        fs::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        glim::testing::saveGrab(shown, asked, path);
    }

private:
    SettingsContext context_;
    desktop::ManualUiTimers timers_;
    std::unique_ptr<IntegrationWatchMonitor> monitor_;
    std::unique_ptr<SettingsWindow> window_;
};

// The configuration file of a private home: its state folder, only `harness` enabled.
std::string writeConfiguration(const std::string& folder, const std::string& state,
                               const std::string& harness) {
    const std::string path = folder + "/config.json";
    std::ofstream(path) << nlohmann::json{{"stateDirectoryPath", state}, {"enabledAdapters", {harness}}}.dump(
        2);
    return path;
}

// The harnesses the popover warns of.
std::vector<std::string> blindNames(const IntegrationWatchMonitor& monitor) {
    std::vector<std::string> names;
    for (const BlindHarness& blind : popoverIntegrationWatch(monitor.summary()).blind)
        names.push_back(blind.displayName);
    return names;
}

// One X server for the suite; each test makes its own private home for its harness. Claude Code's
// home is the shared fixture's; Codex brings its own.
class SettingsHarnessesUnderOpenbox : public glim::testing::XvfbTestOver<glim::testing::RealClaudeCodeTest> {
protected:
    std::string marker = work + "/marker";
    std::string settings = home.path(".claude/settings.json");
    // The owner's own hook, which set-up must keep: it notes every Bash call.
    nlohmann::json ownHook = {
        {"matcher", "Bash"},
        {"hooks", {{{"type", "command"}, {"command", "echo seen >> \"$HOME/own-hook.log\""}}}}};

    // Claude Code on PATH, the owner's settings with their hook, and the spool of the running
    // application's adapter. Skips as `prepare` does.
    void prepareClaudeCode() {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
        if (unprepared()) return;
        variables.set("PATH", fs::path(GLIM_CLAUDE_CLI_PATH).parent_path().string() + ":/usr/bin:/bin");
        fs::create_directories(home.path(".claude"));
        std::ofstream(settings) << nlohmann::json{{"hooks", {{"PreToolUse", {ownHook}}}}}.dump(2);
        fs::create_directories(fs::path(claudeSpool()).parent_path());
        std::ofstream(claudeSpool()).flush();
    }
    std::string claudeSpool() const {
        return configuration().stateDirectoryPath + "/events/claude-code.jsonl";
    }

    // A private home for Codex, offline against a Responses server that says hello.
    void prepareCodex() {
        codex.emplace(
            [](const std::vector<std::string>&) { return glim::testing::ResponsesReply{"Hello."}; });
        variables.isolateHome(codex->home.path())
            .set("CODEX_HOME", codex->codexHome())
            .set("PATH", codex->environment.at("PATH"))
            .unset("GLIMAGENTS_INTERNAL_RUN");
    }
    // One Codex turn of a new thread, to its end.
    void runOneCodexTurn() {
        glim::testing::CodexOwner owner(*codex);
        owner.startTurn("Say hello.", codex->work());
        ASSERT_TRUE(owner.messageWithin("turn/completed", glim::testing::codexPatience))
            << "the turn did not end";
    }

    // pi's home against the chat-completions server, with an extension of ours from before.
    void preparePi() {
        variables.isolateHome(home.path())
            .set("PATH", glim::testing::harnessSearchPath(fs::path(GLIM_PI_CLI_PATH).parent_path().string() +
                                                          ":/usr/bin:/bin"))
            .unset("PI_CODING_AGENT_DIR")
            .unset("PI_CODING_AGENT_SESSION_DIR")
            .unset("GLIMAGENTS_INTERNAL_RUN");
        piModel.emplace();
        fs::create_directories(home.path(".pi/agent/extensions"));
        fs::create_directories(work);
        home.write(".pi/agent/models.json", piModel->modelsDocument().dump());
        home.write(".pi/agent/settings.json", R"({"defaultProvider":"loopback","defaultModel":"test"})");
        home.write(".pi/agent/extensions/glim.ts", olderExtension);
    }
    // It leaves a mark whenever pi loads it.
    const std::string olderExtension =
        "import { writeFileSync } from \"node:fs\";\n"
        "export default function glim(pi) {\n"
        "  writeFileSync(process.env.HOME + \"/older-extension-loaded\", \"yes\");\n"
        "}\n";

    std::optional<glim::testing::CodexHome> codex;
    std::optional<glim::testing::ChatCompletionsServer> piModel;
};

TEST_F(SettingsHarnessesUnderOpenbox,
       ClaudeCodeSetUpFromTheRowKeepsTheOwnersHookAndARealRunSpoolsEveryEvent) {
    prepareClaudeCode();
    if (unprepared()) return;
    ASSERT_TRUE(HarnessesWindow::launch().relay) << "this build tree has no helper to set up with";
    const std::string before = readAll(settings);
    HarnessesWindow window(
        writeConfiguration(home.path(), configuration().stateDirectoryPath, "claude-code"));
    ASSERT_TRUE(window.comesToRead("Claude Code", "Found · claude at ")) << window.status("Claude Code");
    ASSERT_TRUE(window.comesToRead("Hooks", "Not installed")) << window.status("Hooks");
    EXPECT_EQ(blindNames(window.monitor()), std::vector<std::string>{"Claude Code"});
    window.screenshot("harnesses-claude-code-not-installed");

    ASSERT_NO_FATAL_FAILURE(window.setUpFromTheRow(HarnessID{"claude-code"}, "harnesses-claude-code-sheet"));
    ASSERT_EQ(window.status("Claude Code hooks"), "Installed");
    const auto& outcomes = *window.page().state().outcomes;
    ASSERT_EQ(outcomes.size(), 1u);
    const auto* installed = std::get_if<hooks::IntegrationSetup::Outcome::Installed>(&outcomes[0].result);
    ASSERT_NE(installed, nullptr);
    ASSERT_TRUE(installed->backup);
    EXPECT_EQ(fs::path(*installed->backup).parent_path(), fs::path(settings).parent_path())
        << "beside the file";
    EXPECT_EQ(readAll(*installed->backup), before);
    const nlohmann::json written = nlohmann::json::parse(readAll(settings));
    EXPECT_NE(std::ranges::find(written["hooks"]["PreToolUse"], ownHook),
              written["hooks"]["PreToolUse"].end());
    ASSERT_TRUE(window.comesToRead("Hooks", "Installed")) << window.status("Hooks");
    // The button is gone with what it set up; the keyboard stays on the page, on the stop drawn in
    // its place, through every redraw, never sent back to the sidebar.
    ASSERT_TRUE(within([&] { return !window.page().refreshing(); }));
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused != nullptr && window.page().isAncestorOf(focused))
        << "the keyboard is on " << (focused ? focused->metaObject()->className() : "nothing") << " "
        << (focused ? focused->accessibleName().toStdString() : "");
    window.screenshot("harnesses-claude-code-installed");

    // The monitor took the window's facts: the popover's warning is gone without a restart.
    EXPECT_TRUE(blindNames(window.monitor()).empty());
    EXPECT_EQ(popoverIntegrationWatch(window.monitor().summary()).watchedNames,
              std::vector<std::string>{"Claude Code"});

    sys::ProcessOptions options;
    options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file.", "--allowedTools", "Bash"};
    options.environment = claudeEnvironment();
    options.workingDirectory = work;
    options.timeLimit = 120s;
    const sys::ProcessResult result = sys::Process::start(options).wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(fs::exists(marker)) << result.standardError;
    // Claude Code runs its SessionEnd hooks as it exits, without waiting for them.
    const std::vector<std::string> every = {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                            "Stop",         "SessionEnd"};
    EXPECT_TRUE(glim::testing::eventually([&] { return spooledEvents(claudeSpool()).size() >= every.size(); },
                                          patience));
    EXPECT_EQ(spooledEvents(claudeSpool()), every);
    EXPECT_EQ(readAll(home.path("own-hook.log")), "seen\n") << "the owner's hook ran beside ours";
}

TEST_F(SettingsHarnessesUnderOpenbox, CodexSetUpNeedsItsTrustAndUntilThenTheCardOffersOnlyToTurnItOff) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    prepareCodex();
    ASSERT_TRUE(HarnessesWindow::launch().relay) << "this build tree has no helper to set up with";
    // A first run leaves Codex's own state, so its presence is known.
    ASSERT_NO_FATAL_FAILURE(runOneCodexTurn());
    const Configuration configuration = codex->configuration();
    HarnessesWindow window(writeConfiguration(codex->home.path(), configuration.stateDirectoryPath, "codex"));
    ASSERT_TRUE(window.comesToRead("Hooks", "Not installed")) << window.status("Hooks");

    ASSERT_NO_FATAL_FAILURE(window.setUpFromTheRow(HarnessID{"codex"}, "harnesses-codex-sheet"));
    EXPECT_EQ(window.status("Codex hooks"), "Installed");
    EXPECT_EQ(window.status("Codex trust"), "Trust required");
    ASSERT_TRUE(window.comesToRead("Trust", "Review required")) << window.status("Trust");
    window.screenshot("harnesses-codex-trust-required");

    ASSERT_NO_FATAL_FAILURE(runOneCodexTurn());
    const std::string spool =
        codex::CodexAdapter::make(configuration, codex->environment)->settings().spoolPath;
    EXPECT_EQ(spooledEvents(spool), std::vector<std::string>{}) << "an untrusted hook ran";

    ASSERT_EQ(blindNames(window.monitor()), std::vector<std::string>{"Codex"});
    const BlindHarness blind = popoverIntegrationWatch(window.monitor().summary()).blind.front();
    int turnedOff = 0;
    std::unique_ptr<QWidget> card(unwatchedWarningCards(window.monitor())(
        blind, nullptr, [] {}, [&] { ++turnedOff; }));
    auto* view = dynamic_cast<UnwatchedWarningView*>(card.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->accessibleName().toStdString(), "Codex has the hooks but has not trusted them");
    EXPECT_EQ(view->setupButton(), nullptr);
    std::vector<std::string> buttons;
    for (const QPushButton* button : view->findChildren<QPushButton*>())
        buttons.push_back(button->text().toStdString());
    EXPECT_EQ(buttons, std::vector<std::string>{"Turn Codex Off"});
    view->turnOffButton()->click();
    EXPECT_EQ(turnedOff, 1);
    const QSize asked(300, card->heightForWidth(300));
    card->resize(asked);
    HarnessesWindow::screenshot("harnesses-codex-untrusted-card", *card, asked);
}

TEST_F(SettingsHarnessesUnderOpenbox, PiRepairWritesTheExtensionAndABackupPiDoesNotLoad) {
    GLIM_REQUIRE_REAL_TOOL("pi", GLIM_PI_CLI_PATH);
    preparePi();
    ASSERT_TRUE(HarnessesWindow::launch().relay) << "this build tree has no helper to set up with";
    HarnessesWindow window(writeConfiguration(home.path(), home.path("s"), "pi"));
    ASSERT_TRUE(window.comesToRead("Extension", "Needs repair")) << window.status("Extension");
    EXPECT_EQ(window.status("pi"),
              "Enabled, not found — pi found, but the glim extension needs repair. Run `glim hooks "
              "install pi`.");

    ASSERT_NO_FATAL_FAILURE(window.setUpFromTheRow(HarnessID{"pi"}, "harnesses-pi-sheet"));
    EXPECT_EQ(window.status("pi extension"), "Installed");
    ASSERT_TRUE(window.comesToRead("Extension", "Installed")) << window.status("Extension");
    EXPECT_TRUE(window.status("pi").starts_with("Found · ")) << window.status("pi");
    window.screenshot("harnesses-pi-repaired");

    const std::string extensions = home.path(".pi/agent/extensions");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(extensions))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "glim.ts");
    ASSERT_TRUE(names[1].starts_with("glim.ts.backup-")) << names[1];
    EXPECT_TRUE(std::ranges::all_of(names[1].substr(15), [](char c) { return c >= '0' && c <= '9'; }))
        << names[1];
    EXPECT_EQ(readAll(extensions + "/" + names[1]), olderExtension);

    sys::ProcessOptions options;
    options.arguments = {GLIM_PI_CLI_PATH, "--offline", "-p", "Say hello."};
    options.environment = {"HOME=" + home.path(), "PATH=" + glim::testing::harnessSearchPath(),
                           "PI_TELEMETRY=0"};
    options.workingDirectory = work;
    options.timeLimit = 120s;
    const sys::ProcessResult result = sys::Process::start(options).wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    Configuration configuration;
    configuration.stateDirectoryPath = home.path("s");
    const std::string spool = pi::PiAdapter::make(configuration, {})->settings().spoolPath;
    EXPECT_FALSE(spooledEvents(spool).empty()) << "the written extension did not run";
    EXPECT_FALSE(fs::exists(home.path("older-extension-loaded"))) << "pi loaded the backup";
}

}  // namespace
}  // namespace glim::app
