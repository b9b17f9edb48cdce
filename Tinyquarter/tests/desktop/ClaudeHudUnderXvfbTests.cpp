// The program as a person runs it with the pinned Claude Code CLI: on an X server of its own with
// openbox, the hooks installed by `glim hooks install claude-code`, `glimagents` running, and a
// `claude -p` run that asks to run a Bash `touch`; once its PermissionRequest is spooled, the HUD
// hot key and y let the command run; r, a typed reason and Return deny it, and the model reads
// the reason; Return then y approve it in the session pane of the HUD's detail rail. A Python
// heredoc is explained first: e in the HUD has the real CLI explain it, the script reader shows
// the explanation in front of the HUD, and y there lets it run.
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/WindowDrawn.hpp"
#include "GlimTesting/XvfbSession.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using glim::testing::XvfbSession;

bool within(std::chrono::milliseconds patience, const std::function<bool()>& done) {
    for (const auto end = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// The name of the window that has the keyboard; empty when none has.
std::string activeWindowName(const std::vector<std::string>& environment) {
    sys::ProcessOptions options;
    options.arguments = {"/usr/bin/xdotool", "getactivewindow", "getwindowname"};
    options.environment = environment;
    options.timeLimit = 10s;
    const sys::ProcessResult result = sys::Process::start(options).wait();
    std::string name = result.standardOutput;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// The first mapped window of that name, as xdotool prints its id; empty when none is.
std::string shownWindow(const std::string& name, const std::vector<std::string>& environment) {
    sys::ProcessOptions options;
    options.arguments = {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"};
    options.environment = environment;
    options.timeLimit = 10s;
    const std::string found = sys::Process::start(options).wait().standardOutput;
    return found.substr(0, found.find('\n'));
}

// Whether a window of that name is mapped.
bool windowShown(const std::string& name, const std::vector<std::string>& environment) {
    return !shownWindow(name, environment).empty();
}

constexpr const char* officeWindow = "Glimagents Office";
constexpr const char* hudWindow = "Glimagents HUD";
constexpr const char* detailWindow = "Glimagents Queue Detail";

class ClaudeHudUnderXvfb : public glim::testing::RealClaudeCodeTest {
protected:
    std::string marker = work + "/marker";

    void SetUp() override {
        if (const auto missing = XvfbSession::missingTools()) GTEST_SKIP() << *missing;
        prepareModel();
        if (unprepared()) return;
        session_.emplace();
        ASSERT_TRUE(session_->ready()) << "Xvfb with openbox did not start";
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
    }

    virtual void prepareModel() {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
    }

    // What the program and the relay share: the private home, its state folder and the display.
    std::vector<std::string> programEnvironment() const {
        std::vector<std::string> environment = claudeEnvironment();
        environment.push_back("DISPLAY=" + session_->display());
        environment.push_back("GLIMAGENTS_STATE_DIR=" + configuration().stateDirectoryPath);
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        return environment;
    }

    sys::ProcessResult run(std::vector<std::string> arguments) const {
        return start(std::move(arguments), 60s).wait();
    }

    sys::Process start(std::vector<std::string> arguments, std::chrono::seconds limit) const {
        return startInWork(std::move(arguments), programEnvironment(), limit);
    }

    void key(const std::string& keys) const {
        EXPECT_EQ(run({"/usr/bin/xdotool", "key", keys}).status, sys::ExitStatus::exited(0)) << keys;
    }
    void type(const std::string& text) const {
        EXPECT_EQ(run({"/usr/bin/xdotool", "type", "--delay", "30", text}).status, sys::ExitStatus::exited(0))
            << text;
    }

    // The program listening with the hooks installed, and a `claude -p` run waiting on its request.
    struct Run {
        sys::Process program;
        sys::Process claude;
    };
    std::optional<Run> startWaitingRun() {
        const sys::ProcessResult installed = run({GLIM_HELPER_PATH, "hooks", "install", "claude-code"});
        EXPECT_EQ(installed.status, sys::ExitStatus::exited(0)) << installed.standardError;
        const std::string spool = claude::ClaudeCodeAdapter::make(configuration(), {})->settings().spoolPath;
        sys::Process program = start({GLIM_APP_EXECUTABLE}, 180s);
        const std::string socket = configuration().stateDirectoryPath + "/claude-code.sock";
        if (!within(glim::testing::desktopPatience, [&] { return fs::is_socket(socket); })) {
            ADD_FAILURE() << "the program did not listen on " << socket;
            return std::nullopt;
        }
        // The hot keys are taken with the office's window, well after the socket under load: a
        // press before that reaches whichever window has the keyboard.
        if (!within(60s, [&] { return windowShown(officeWindow, programEnvironment()); })) {
            ADD_FAILURE() << "the office window never showed";
            return std::nullopt;
        }
        sys::Process claude = start({GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file."}, 120s);
        const bool asked = within(60s, [&] {
            return fs::exists(spool) &&
                   glim::testing::contents(spool).find("\"PreToolUse\"") != std::string::npos;
        });
        if (!asked) {
            claude.kill();
            const sys::ProcessResult failed = claude.wait();
            ADD_FAILURE() << "the tool never asked to run the command; it said: " << failed.standardOutput
                          << failed.standardError;
            return std::nullopt;
        }
        return Run{std::move(program), std::move(claude)};
    }

    // Shows the HUD with the keyboard and presses `keys`, again until `done` holds within
    // `patience`: the request reaches the queue a moment after the spool line, and Escape puts
    // the HUD away meanwhile.
    bool pressUntil(const std::string& keys, int attempts, std::chrono::milliseconds patience,
                    const std::function<bool()>& done) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (!showHud()) return false;
            key(keys);
            if (within(patience, done)) return true;
            key("Escape");
        }
        return false;
    }

    bool pressUntilShown(const std::string& keys, const char* window) {
        const std::vector<std::string> environment = programEnvironment();
        return pressUntil(keys, 20, 3s, [&] { return windowShown(window, environment); });
    }

    // Shows the HUD with the keyboard; a window mapping at that moment may take the keyboard from
    // it, so the hot key is pressed again, a few times at most.
    bool showHud() {
        const std::vector<std::string> environment = programEnvironment();
        for (int press = 0; press < 3; ++press) {
            // A second press would put away a HUD the last attempt left open.
            if (activeWindowName(environment) != hudWindow) key("ctrl+alt+space");
            if (within(glim::testing::desktopPatience,
                       [&] { return activeWindowName(environment) == hudWindow; }))
                return true;
        }
        ADD_FAILURE() << "the HUD did not take the keyboard; the active window is \""
                      << activeWindowName(environment) << "\"";
        return false;
    }

    std::string runtime = home.path("run");
    std::optional<XvfbSession> session_;
};

TEST_F(ClaudeHudUnderXvfb, TheHudKeyAndYLetTheRequestedCommandRun) {
    std::optional<Run> waiting = startWaitingRun();
    ASSERT_TRUE(waiting);
    // Until the HUD shows the request, y finds nothing to approve.
    ASSERT_TRUE(pressUntil("y", 20, 3s, [&] { return fs::exists(marker); }))
        << "y in the HUD never approved the request";

    const sys::ProcessResult result = waiting->claude.wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_TRUE(fs::exists(marker)) << "the approved touch did not run";
    waiting->program.kill();
}

TEST_F(ClaudeHudUnderXvfb, RAndATypedReasonDenyTheCommandAndTheModelReadsTheReason) {
    std::optional<Run> waiting = startWaitingRun();
    ASSERT_TRUE(waiting);
    const std::vector<std::string> environment = programEnvironment();
    // r composes in the session pane of the detail rail, which takes the keyboard for the field.
    // A window taking the keyboard meanwhile puts the HUD and its field away: r again, then.
    bool typing = false;
    for (int round = 0; round < 3 && !typing; ++round) {
        ASSERT_TRUE(pressUntilShown("r", detailWindow)) << "r never opened the reason field";
        typing = within(glim::testing::desktopPatience,
                        [&] { return activeWindowName(environment) == detailWindow; });
    }
    ASSERT_TRUE(typing) << "the reason field's window has not the keyboard; the active window is \""
                        << activeWindowName(environment) << "\"";
    const std::string reason = "Use the scratch folder instead.";
    type(reason);
    key("Return");

    const std::optional<std::string> result = model->firstToolResultWithin(glim::testing::realPatience);
    ASSERT_TRUE(result) << "the model never heard back about its command";
    EXPECT_NE(result->find(reason), std::string::npos) << *result;
    const sys::ProcessResult finished = waiting->claude.wait();
    EXPECT_FALSE(finished.timedOut);
    EXPECT_FALSE(fs::exists(marker)) << "the denied touch ran";
    waiting->program.kill();
}

TEST_F(ClaudeHudUnderXvfb, ReturnThenYApproveTheCommandInTheSessionPane) {
    std::optional<Run> waiting = startWaitingRun();
    ASSERT_TRUE(waiting);
    // ⏎ inspects the request's session: its pane in the rail has the request and takes y.
    // The pane is handed the request a moment after its window shows, and until then y is the
    // session detail's, which leaves requests alone; a window taking the keyboard meanwhile puts
    // the HUD away. ⏎ again in the pane does nothing.
    bool approved = false;
    for (int round = 0; round < 5 && !approved; ++round) {
        ASSERT_TRUE(pressUntilShown("Return", detailWindow)) << "⏎ never showed the session's pane";
        key("y");
        approved = within(3s, [&] { return fs::exists(marker); });
    }
    ASSERT_TRUE(approved) << "y in the HUD's pane never approved the request";
    const sys::ProcessResult finished = waiting->claude.wait();
    EXPECT_FALSE(finished.timedOut);
    EXPECT_EQ(finished.status, sys::ExitStatus::exited(0)) << finished.standardError;
    waiting->program.kill();
}

constexpr const char* readerWindow = "Script reader";
constexpr const char* explainPrompt = "Describe the following script.";

// The session asks to run a Python heredoc that writes the marker; the explanation the CLI asks
// for names it.
class ClaudeExplainUnderXvfb : public ClaudeHudUnderXvfb {
protected:
    std::string script =
        "python3 <<'PY'\nfrom pathlib import Path\nPath('" + marker + "').write_text('made')\nPY";

    void prepareModel() override {
        const std::string explanation = nlohmann::json{
            {"summary", "Writes the marker file in the work folder."},
            {"findings", {{{"kind", "writes"}, {"lines", {3}}, {"text", "Writes the marker file."}}}},
            {"couldntTell",
             nlohmann::json::array()}}.dump();
        prepare([this, explanation](const glim::testing::Conversation& conversation) -> glim::testing::Reply {
            if (conversation.lastUserMessageMentions(explainPrompt)) return {explanation};
            if (conversation.hasToolResult()) return {"Done."};
            return {"", {{"Bash", {{"command", script}, {"description", "Write the marker file"}}}}};
        });
    }

    // Explain runs the CLI the configuration names, since the program's PATH has none.
    void configureExplainer() const {
        const std::string folder = home.path(".config/glimagents");
        glim::testing::markFirstRunComplete(folder);
        std::ofstream(folder + "/config.json")
            << nlohmann::json{{"stateDirectoryPath", configuration().stateDirectoryPath},
                              {"adapterSettings",
                               {{"claude-code", {{"claudeExecutable", GLIM_CLAUDE_CLI_PATH}}}}}}
                   .dump();
    }

    void screenshot(const std::string& name) const {
        fs::create_directories(GLIM_SCREENSHOTS_DIR);
        run({"/usr/bin/import", "-window", "root", std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png"});
    }
};

TEST_F(ClaudeExplainUnderXvfb, EExplainsTheHeredocInTheReaderAndYThereLetsItRun) {
    configureExplainer();
    std::optional<Run> waiting = startWaitingRun();
    ASSERT_TRUE(waiting);
    const std::vector<std::string> environment = programEnvironment();
    // The reader opens once the reading is done; until the request is in the queue e finds
    // nothing to read.
    ASSERT_TRUE(pressUntil("e", 10, glim::testing::realPatience, [&] {
        return windowShown(readerWindow, environment);
    })) << "e in the HUD never opened the explained script";
    EXPECT_TRUE(within(glim::testing::desktopPatience,
                       [&] { return activeWindowName(environment) == readerWindow; }));
    EXPECT_TRUE(windowShown(hudWindow, environment)) << "the HUD hid behind the reader";
    EXPECT_TRUE(within(glim::testing::desktopPatience,
                       glim::testing::WindowDrawn(shownWindow(readerWindow, environment), environment)))
        << "the reader was never drawn";
    screenshot("explain-real-claude-reader");

    const std::vector<std::string> asked = model->userTexts();
    const auto explained = std::count_if(asked.begin(), asked.end(), [](const std::string& text) {
        return text.find(explainPrompt) != std::string::npos;
    });
    EXPECT_EQ(explained, 1) << "the CLI was not asked once to explain the script";
    for (const std::string& text : asked) {
        if (text.find(explainPrompt) == std::string::npos) continue;
        EXPECT_NE(text.find("write_text('made')"), std::string::npos)
            << "the prompt lacks the heredoc: " << text;
    }

    key("y");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return fs::exists(marker); }))
        << "y in the reader never approved the script";
    const sys::ProcessResult finished = waiting->claude.wait();
    EXPECT_FALSE(finished.timedOut);
    EXPECT_EQ(finished.status, sys::ExitStatus::exited(0)) << finished.standardError;
    EXPECT_EQ(glim::testing::contents(marker), "made");
    waiting->program.kill();
}

}  // namespace
}  // namespace glim::app
