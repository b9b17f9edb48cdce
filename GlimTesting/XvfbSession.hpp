#pragma once

#include "GlimTesting/DesktopPatience.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace glim::testing {

// An X server of its own with openbox managing it, for tests that need a real window manager.
// Xvfb picks a free display and writes it to a pipe (-displayfd), so parallel runs never share
// one; the session is ready once openbox has announced itself on the root window.
class XvfbSession {
public:
    // The tools that are not installed, as a sentence for a skip; none when all are.
    static std::optional<std::string> missingTools() {
        std::string missing;
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (!onPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
        if (missing.empty()) return std::nullopt;
        return "needs " + missing + " (packages xvfb, openbox, xdotool)";
    }

    // `screen` is the screen's size, "<width>x<height>".
    explicit XvfbSession(const std::string& screen = "1280x1024") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen + "x24",
                         "-nolisten", "tcp"});
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
        manager_ = spawn({"openbox", "--sm-disable"});
        ready_ = waitForWindowManager();
    }

    ~XvfbSession() {
        for (const pid_t pid : {manager_, server_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool ready() const { return ready_; }
    const std::string& display() const { return display_; }
    // The X server's process, whose processor time counts with a client's.
    pid_t serverPid() const { return server_; }

    // Runs a command to its end and gives its exit status.
    static int run(const std::vector<std::string>& arguments) {
        const pid_t pid = spawn(arguments);
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static pid_t spawn(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

private:
    static bool onPath(const char* tool) {
        const char* path = std::getenv("PATH");
        std::string paths = path != nullptr ? path : "";
        std::size_t start = 0;
        while (start <= paths.size()) {
            const std::size_t end = std::min(paths.find(':', start), paths.size());
            if (::access((paths.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }

    bool waitForWindowManager() const {
        xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        auto* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        bool found = false;
        const auto deadline = std::chrono::steady_clock::now() + desktopPatience;
        while (atom != nullptr && !found && std::chrono::steady_clock::now() < deadline) {
            auto* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            found = reply != nullptr && xcb_get_property_value_length(reply) > 0;
            std::free(reply);
            if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::free(atom);
        xcb_disconnect(connection);
        return found;
    }

    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string display_;
    bool ready_ = false;
};

}  // namespace glim::testing
