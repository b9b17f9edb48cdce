// The program as a person starts it with a state folder its adapters cannot use: on an X server of
// its own with openbox, the office comes up and an alert says why no approval can reach it, naming
// the folder. Each alert is screenshotted into the build tree's screenshots folder.
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/UnwritableFolder.hpp"
#include "GlimTesting/WindowDrawn.hpp"
#include "GlimTesting/XvfbSession.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using glim::testing::eventually;
using glim::testing::XvfbSession;

class StateFolderAlertUnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto missing = XvfbSession::missingTools()) GTEST_SKIP() << *missing;
        if (::access("/usr/bin/import", X_OK) != 0)
            GTEST_SKIP() << "needs /usr/bin/import (package imagemagick)";
        session_.emplace();
        ASSERT_TRUE(session_->ready()) << "Xvfb with openbox did not start";
        fs::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
        // Set up before, so no first-run window stands in front of the alert.
        fs::create_directories(home.path("config/glimagents"));
        std::ofstream(home.path("config/glimagents/config.json")) << R"({"reportingDisclosureShown": true})";
        std::ofstream(home.path("config/glimagents/first-run-complete"));
        std::ofstream(home.path("config/glimagents/defaults.ini"))
            << "[General]\nPresentationMode=windowed\n";
        glim::testing::markFirstRunComplete(home.path("config/glimagents"));
        fs::create_directories(GLIM_SCREENSHOTS_DIR);
    }

    std::vector<std::string> environment(const std::string& stateFolder) const {
        return {"HOME=" + home.path(),
                "XDG_RUNTIME_DIR=" + home.path("runtime"),
                "XDG_CONFIG_HOME=" + home.path("config"),
                "GLIMAGENTS_STATE_DIR=" + stateFolder,
                "DISPLAY=" + session_->display(),
                "QT_QPA_PLATFORM=xcb",
                "PATH=/usr/bin:/bin",
                "ASAN_OPTIONS=detect_leaks=0"};
    }

    // The shown windows that xdotool finds with `arguments` (after "search --onlyvisible").
    std::vector<std::string> shownWindows(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"/usr/bin/xdotool", "search", "--onlyvisible"});
        sys::ProcessOptions options;
        options.arguments = std::move(arguments);
        options.environment = {"DISPLAY=" + session_->display()};
        options.timeLimit = 10s;
        const std::string found = sys::Process::start(options).wait().standardOutput;
        std::vector<std::string> windows;
        for (std::size_t start = 0, end; (end = found.find('\n', start)) != std::string::npos;
             start = end + 1)
            windows.push_back(found.substr(start, end - start));
        return windows;
    }

    // The program's shown window other than its office: a dialog's title is empty, so Qt names it
    // only in _NET_WM_NAME, which xdotool does not search.
    std::optional<std::string> shownAlert() const {
        const std::vector<std::string> office = shownWindows({"--name", "^Glimagents Office$"});
        for (const std::string& window : shownWindows({"--class", "^glimagents$"}))
            if (std::find(office.begin(), office.end(), window) == office.end()) return window;
        return std::nullopt;
    }

    void run(std::vector<std::string> arguments) const {
        sys::ProcessOptions options;
        options.arguments = std::move(arguments);
        options.environment = {"DISPLAY=" + session_->display()};
        options.timeLimit = 30s;
        EXPECT_EQ(sys::Process::start(options).wait().status, sys::ExitStatus::exited(0))
            << options.arguments[0];
    }

    // Launches the program on the folder, screenshots its alert as `shot`, dismisses it and quits;
    // gives what the program logged.
    std::string alertFor(const std::string& stateFolder, const std::string& shot) {
        sys::ProcessOptions options;
        options.arguments = {GLIM_APP_EXECUTABLE};
        options.environment = environment(stateFolder);
        options.workingDirectory = home.path();
        options.timeLimit = 120s;
        sys::Process program = sys::Process::start(options);
        std::optional<std::string> alert;
        // The office shows first, the alert over it once the adapters have tried the folder.
        EXPECT_TRUE(eventually(
            [&] {
                return !shownWindows({"--name", "^Glimagents Office$"}).empty();
            },
            60s))
            << "no office window";
        EXPECT_TRUE(eventually([&] { return (alert = shownAlert()).has_value(); }, 60s))
            << "no alert for " << stateFolder;
        if (alert) {
            // Drawn a moment after it maps: the picture waits for it.
            glim::testing::WindowDrawn drawn(*alert, {"DISPLAY=" + session_->display()});
            EXPECT_TRUE(eventually([&] { return drawn(); }, glim::testing::desktopPatience))
                << "the alert was never drawn";
            run({"/usr/bin/import", "-window", "root", std::string(GLIM_SCREENSHOTS_DIR) + "/" + shot});
            run({"/usr/bin/xdotool", "windowactivate", "--sync", *alert, "key", "Return"});
            EXPECT_TRUE(eventually([&] { return !shownAlert(); }, glim::testing::desktopPatience))
                << "Return left the alert up";
        }
        ::kill(program.pid(), SIGTERM);
        const sys::ProcessResult result = program.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        return result.standardError;
    }

    glim::testing::TemporaryDirectory home{"glim-state-alert"};
    std::optional<XvfbSession> session_;
};

TEST_F(StateFolderAlertUnderOpenbox, ADanglingLinkIsNamedWithWhereItPoints) {
    const std::string folder = home.path("state");
    fs::create_directory_symlink(home.path("gone"), folder);
    const std::string log = alertFor(folder, "state-folder-dangling-link.png");
    EXPECT_NE(log.find("The state folder " + folder + " is a symbolic link to " + home.path("gone") +
                       ", which does not exist."),
              std::string::npos)
        << log;
}

TEST_F(StateFolderAlertUnderOpenbox, AFolderThatCannotBeWrittenIsNamed) {
    const glim::testing::UnwritableFolder locked(home.path("locked"));
    if (locked.failure()) GTEST_SKIP() << *locked.failure();
    const std::string log = alertFor(locked.path(), "state-folder-unwritable.png");
    EXPECT_NE(log.find("The state folder " + locked.path() + " cannot be written ("), std::string::npos)
        << log;
}

TEST_F(StateFolderAlertUnderOpenbox, AFolderTooLongForItsSocketsIsNamed) {
    const std::string folder = home.path(std::string(100 - home.path().size(), 'd'));
    const std::string log = alertFor(folder, "state-folder-socket-too-long.png");
    EXPECT_NE(log.find("The state folder " + folder + " is too long a path: its socket " + folder +
                       "/claude-code.sock would be " + std::to_string(folder.size() + 17) + " bytes"),
              std::string::npos)
        << log;
    // The spools still work there; only the sockets do not.
    EXPECT_TRUE(fs::is_directory(folder + "/events"));
}

}  // namespace
}  // namespace glim::app
