// The program as a person runs it with the pinned Claude Code CLI: on an X server of its own with
// openbox, the hooks installed by `glim hooks install claude-code`, `glimagents` running, and a
// `claude -p` run that asks to run a Bash `touch`; once its PermissionRequest is spooled, the HUD
// hot key and y let the command run.
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/XvfbSession.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using glim::testing::XvfbSession;

bool within(std::chrono::milliseconds patience, const std::function<bool()>& done) {
    for (const auto end = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < end;) {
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

class ClaudeHudUnderXvfb : public glim::testing::RealClaudeCodeTest {
protected:
    std::string marker = work + "/marker";

    void SetUp() override {
        if (const auto missing = XvfbSession::missingTools()) GTEST_SKIP() << *missing;
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
        if (unprepared()) return;
        session_.emplace();
        if (!session_->ready()) GTEST_SKIP() << "Xvfb or openbox did not start";
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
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

    sys::ProcessResult run(std::vector<std::string> arguments) const { return start(std::move(arguments), 60s).wait(); }

    sys::Process start(std::vector<std::string> arguments, std::chrono::seconds limit) const {
        return startInWork(std::move(arguments), programEnvironment(), limit);
    }

    void key(const std::string& keys) const {
        EXPECT_EQ(run({"/usr/bin/xdotool", "key", keys}).status, sys::ExitStatus::exited(0)) << keys;
    }

    std::string runtime = home.path("run");
    std::optional<XvfbSession> session_;
};

TEST_F(ClaudeHudUnderXvfb, TheHudKeyAndYLetTheRequestedCommandRun) {
    const sys::ProcessResult installed = run({GLIM_HELPER_PATH, "hooks", "install", "claude-code"});
    ASSERT_EQ(installed.status, sys::ExitStatus::exited(0)) << installed.standardError;
    const std::string spool = claude::ClaudeCodeAdapter::make(configuration(), {})->settings().spoolPath;

    sys::Process program = start({GLIM_APP_EXECUTABLE}, 180s);
    // Until the program listens, the relay falls back to the tool's own answer.
    const std::string socket = configuration().stateDirectoryPath + "/claude-code.sock";
    ASSERT_TRUE(within(30s, [&] { return fs::is_socket(socket); })) << "the program did not listen on " << socket;
    sys::Process claude = start({GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file."}, 120s);
    // The tool spools its PreToolUse, then hands the PermissionRequest to the program's socket
    // and waits for the answer.
    const bool asked = within(60s, [&] {
        return fs::exists(spool) && glim::testing::contents(spool).find("\"PreToolUse\"") != std::string::npos;
    });
    if (!asked) {
        claude.kill();
        const sys::ProcessResult failed = claude.wait();
        FAIL() << "the tool never asked to run the command; it said: " << failed.standardOutput
               << failed.standardError;
    }
    // The request reaches the queue a moment after the spool line: until the HUD shows it, y
    // finds nothing to approve and Escape puts the HUD away for another look.
    const std::vector<std::string> environment = programEnvironment();
    bool approved = false;
    for (int attempt = 0; attempt < 20 && !approved; ++attempt) {
        key("ctrl+alt+space");
        ASSERT_TRUE(within(10s, [&] { return activeWindowName(environment) == "Glimagents HUD"; }))
            << "the HUD did not take the keyboard; the active window is \"" << activeWindowName(environment) << "\"";
        key("y");
        approved = within(3s, [&] { return fs::exists(marker); });
        if (!approved) key("Escape");
    }
    EXPECT_TRUE(approved) << "y in the HUD never approved the request";

    const sys::ProcessResult result = claude.wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_TRUE(fs::exists(marker)) << "the approved touch did not run";
    program.kill();
}

}  // namespace
}  // namespace glim::app
