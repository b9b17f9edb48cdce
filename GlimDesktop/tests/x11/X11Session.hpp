#pragma once

#include "GlimTesting/DesktopPatience.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace glim::desktop::testing {

// A private X server with openbox on it, and this program's one QGuiApplication on that server.
// Started once, on first use; both children end with the program.
class X11Session {
public:
    static X11Session& shared() {
        static X11Session* const session = new X11Session;
        return *session;
    }

    // openbox with its own default configuration, which binds Alt+Space to the window menu; or
    // with that binding taken out, as the other tests want it.
    void runOpenbox(bool defaultConfiguration) {
        stop(openbox_);
        std::vector<std::string> arguments = {"openbox", "--sm-disable"};
        if (!defaultConfiguration) arguments.insert(arguments.end(), {"--config-file", withoutAltSpace()});
        openbox_ = spawn(arguments);
        // openbox has taken the screen once it owns the window-manager selection.
        waitFor([] {
            return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window") == 0;
        });
    }

    // Runs xdotool with the words given, on the session's display.
    static void xdotool(const std::string& words) {
        ASSERT_EQ(std::system(("xdotool " + words).c_str()), 0) << words;
    }

    ~X11Session() = delete;

private:
    X11Session() {
        int pipe[2];
        if (::pipe(pipe) != 0) std::abort();
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe[1]), "-nolisten", "tcp", "-screen", "0",
                       "1280x800x24"});
        ::close(pipe[1]);
        std::string number;
        char c;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe[0]);
        if (number.empty()) std::abort();
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::atexit([] {
            X11Session& session = shared();
            stop(session.openbox_);
            stop(session.xvfb_);
        });
        runOpenbox(false);
        static int argc = 1;
        static char name[] = "glim-x11-tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }

    static std::string withoutAltSpace() {
        std::ifstream in("/etc/xdg/openbox/rc.xml");
        std::stringstream text;
        text << in.rdbuf();
        const std::string trimmed =
            std::regex_replace(text.str(), std::regex(R"(<keybind key="A-space">[\s\S]*?</keybind>)"), "");
        const std::string path =
            std::filesystem::temp_directory_path() / ("glim-openbox-" + std::to_string(::getpid()) + ".xml");
        std::ofstream(path) << trimmed;
        return path;
    }

    template <class Done>
    static void waitFor(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + glim::testing::desktopPatience;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static pid_t spawn(const std::vector<std::string>& words) {
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static void stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }

    pid_t xvfb_ = 0;
    pid_t openbox_ = 0;
};

}  // namespace glim::desktop::testing
