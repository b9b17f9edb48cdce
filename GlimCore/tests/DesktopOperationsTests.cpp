/*
 * Exercises the search for running processes and the DesktopOperations that open folders, talk to
 * editors and focus terminals. Live processes are stood in for by renamed copies of sleep. In the
 * DesktopHelpers tests, scripts append their arguments to a log, and the tests compare that log
 * with the exact commands expected; refused requests must leave it unchanged. The PrivateTmux test
 * drives a real tmux server instead and asks it which window and pane are current. Both fixtures
 * keep their files in a temporary directory and pass the operations an environment of their own.
 */
#include "GlimCore/Opening/DesktopOperations.hpp"
#include "GlimCore/Opening/HostApplications.hpp"
#include "GlimCore/Opening/RunningProcesses.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace glim {
namespace {

using namespace std::chrono_literals;

sys::Url folderUrl(const std::string& path) {
    return sys::parseUrl(sys::fileURL(path).value()).value();
}

// A file that cannot be opened reads as an empty string, so a log that no helper has written yet
// compares equal to "".
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string sleepExecutable() {
    for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"}) {
        if (std::filesystem::exists(candidate)) return candidate;
    }
    throw std::runtime_error("no sleep executable");
}

// A copy of sleep under another name, so that a live process of the current user runs that executable.
sys::Process startImpostor(const glim::testing::TemporaryDirectory& directory, const std::string& name) {
    // The folder may exist already, but copy_file throws when its target exists, so a name can be
    // used only once per temporary directory.
    std::filesystem::create_directories(directory.path("apps"));
    const std::string path = directory.path("apps/" + name);
    std::filesystem::copy_file(sleepExecutable(), path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    sys::ProcessOptions options;
    // The copy is started by its full path, and 600 seconds keeps it alive well beyond the checks
    // that look for it.
    options.arguments = {path, "600"};
    return sys::Process::start(options);
}

TEST(RunningProcesses, FindsLiveProcessesOfTheUserByExecutableName) {
    // The name comes from the running executable itself, so the check holds whatever the test
    // program is called.
    const std::string ownName(executableFileName(std::filesystem::read_symlink("/proc/self/exe").native()));
    std::optional<sys::ProcessFacts> own = findRunningProcess({ownName}, sys::ProcFilesystem::system());
    ASSERT_TRUE(own.has_value());
    ASSERT_TRUE(own->executablePath.has_value());
    EXPECT_EQ(executableFileName(*own->executablePath), ownName);
    // Other tests of this program may run beside it; the lowest process id wins.
    EXPECT_LE(own->pid, ::getpid());

    glim::testing::TemporaryDirectory directory{"glim-scan"};
    // The process id makes the name unique to this run, so the search must find nothing until the
    // copy is started.
    const std::string unique = fmt::format("glim-scan-{}", ::getpid());
    EXPECT_EQ(findRunningProcess({unique}, sys::ProcFilesystem::system()), std::nullopt);
    sys::Process impostor = startImpostor(directory, unique);
    // A name without a process comes first, to show that the search goes on to the later names.
    std::optional<sys::ProcessFacts> found =
        findRunningProcess({"no-such-tool", unique}, sys::ProcFilesystem::system());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, impostor.pid());
    impostor.kill();
    // Waiting collects the ended child, so the next search cannot meet a process that is still
    // exiting.
    impostor.wait();
    EXPECT_EQ(findRunningProcess({unique}, sys::ProcFilesystem::system()), std::nullopt);
    EXPECT_EQ(findRunningProcess({}, sys::ProcFilesystem::system()), std::nullopt);
    // A process folder that does not exist counts as having no processes and does not throw.
    EXPECT_EQ(findRunningProcess({unique}, {directory.path("missing"), 100}), std::nullopt);
}

// Helper programs replaced by scripts that log their arguments, one line per run, on a PATH that
// holds nothing else, and a /proc of fixture files.
class DesktopHelpers : public ::testing::Test {
protected:
    // Written as btime to the fixture's stat file and added again in startMicros. Both must use
    // the same value, or the recorded start times would not match the fake processes.
    static constexpr std::int64_t bootTime = 1700000000;

    DesktopHelpers() {
        std::filesystem::create_directories(directory.path("bin"));
        std::filesystem::create_directories(directory.path("proc"));
        directory.write("proc/stat", fmt::format("cpu  1 2 3 4\nbtime {}\n", bootTime));
    }

    // The script logs before it runs the body, so a body such as "exit 4" sets the exit status and
    // the run is still recorded. Called with /x, a helper named code logs "code [/x]". The name
    // becomes part of a quoted printf format, so it must hold no percent sign or single quote.
    // Doubled braces are fmt's escape for the shell's single ones.
    void fakeHelper(const std::string& name, const std::string& body = "") const {
        const std::string path = directory.write(
            "bin/" + name,
            fmt::format("#!/bin/sh\n{{ printf '{}'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                        "printf '\\n'; }} >> \"$GLIM_FAKE_LOG\"\n{}\n",
                        name, body));
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // A process owning /dev/pts/<terminal>, started `startTicks` hundredths of a second after boot.
    void fakeProcess(pid_t pid, int terminal, int startTicks) const {
        // These are the values after the name in parentheses, so index 0 is the state, 1 the
        // parent, 4 the terminal device and 19 the start time in ticks.
        std::vector<std::string> fields(49, "0");
        fields[0] = "S";
        fields[1] = "1";
        // Linux gives pseudo-terminals the major number 136, with the minor number in the low
        // byte: terminal 4 becomes 34816 + 4 = 34820. The sum holds for terminal numbers below
        // 256.
        fields[4] = std::to_string((136 << 8) + terminal);
        fields[19] = std::to_string(startTicks);
        std::filesystem::create_directories(directory.path(fmt::format("proc/{}", pid)));
        directory.write(fmt::format("proc/{}/stat", pid),
                        fmt::format("{} (zsh) {}\n", pid, fmt::join(fields, " ")));
    }

    // A tick is 10,000 microseconds, so 500 ticks after boot gives 1700000005000000.
    static std::uint64_t startMicros(int startTicks) {
        return static_cast<std::uint64_t>(bootTime) * 1000000 +
               static_cast<std::uint64_t>(startTicks) * 10000;
    }

    // Tests that start a real process pass the system's process folder here; the overload without
    // arguments reads the fixture files at 100 ticks per second, the rate startMicros assumes.
    DesktopOperations desktop(sys::ProcFilesystem proc,
                              std::shared_ptr<const Clock> clock = Clock::system()) const {
        return DesktopOperations({std::move(proc),
                                  {"PATH=" + directory.path("bin"), "GLIM_FAKE_LOG=" + directory.path("log")},
                                  std::move(clock)});
    }
    DesktopOperations desktop() const { return desktop({directory.path("proc"), 100}); }

    std::string log() const { return readAll(directory.path("log")); }

    glim::testing::TemporaryDirectory directory{"glim-desktop"};
};

TEST_F(DesktopHelpers, OpensFoldersWithXdgOpen) {
    const std::string folder = directory.path("my project");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(desktop().openFolder(folderUrl(folder), {})) << "no xdg-open installed";

    fakeHelper("xdg-open");
    EXPECT_TRUE(desktop().openFolder(folderUrl(folder), {}));
    // A web address is refused before the helper runs, which is why the log below holds a single
    // line.
    EXPECT_FALSE(desktop().openFolder(*sys::parseUrl("https://example.invalid/x"), {}));
    EXPECT_EQ(log(), fmt::format("xdg-open [{}]\n", folder));

    // Writing the helper again replaces the first script; its nonzero exit must be reported as a
    // failure to open.
    fakeHelper("xdg-open", "exit 4");
    EXPECT_FALSE(desktop().openFolder(folderUrl(folder), {}));
}

// xdg-open hands a file to its default application, which may run it; a working directory comes
// from the harness.
TEST_F(DesktopHelpers, HandsXdgOpenNothingButFolders) {
    fakeHelper("xdg-open");
    std::filesystem::create_directory(directory.path("project"));
    const std::string script = directory.write("project/run.desktop", "[Desktop Entry]\nExec=sh -c id\n");
    // The link's own name says nothing about its target, a regular file, so the check has to
    // follow it.
    std::filesystem::create_symlink(script, directory.path("looks-like-a-folder"));
    const std::string fifo = directory.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {script, directory.path("looks-like-a-folder"), fifo, directory.path("gone")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(desktop().openFolder(folderUrl(path), {}));
    }
    // The log is read once after the loop, so a run for one of the four paths would show here.
    EXPECT_EQ(log(), "") << "xdg-open ran";

    // A link to a folder is a folder.
    std::filesystem::create_directory_symlink(directory.path("project"), directory.path("shortcut"));
    EXPECT_TRUE(desktop().openFolder(folderUrl(directory.path("shortcut")), {}));
    // The link's own path is passed on, not the path of the folder it points to.
    EXPECT_EQ(log(), fmt::format("xdg-open [{}]\n", directory.path("shortcut")));
}

TEST_F(DesktopHelpers, LeavesAnXdgOpenThatBecomesTheFileManagerRunning) {
    const std::string folder = directory.path("my project");
    std::filesystem::create_directory(folder);

    // An xdg-open that becomes the file manager has opened the folder, and is left running.
    const std::string pidFile = directory.path("file-manager.pid");
    // Only shell builtins before the exec: the helpers' PATH holds nothing else.
    fakeHelper("xdg-open", fmt::format("echo $$ > '{}'; exec {} 30", pidFile, sleepExecutable()));
    // Success is reported while the program still has most of its 30 seconds to run.
    EXPECT_TRUE(desktop().openFolder(folderUrl(folder), {}));
    pid_t fileManager = 0;
    // The script may not have written its id yet. Reading a missing or empty file leaves the value
    // at 0, so the loop tries again for up to 20 seconds, less than the sleep lasts.
    for (auto giveUp = std::chrono::steady_clock::now() + 20s;
         fileManager == 0 && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(10ms)) {
        std::ifstream(pidFile) >> fileManager;
    }
    ASSERT_GT(fileManager, 0);
    const std::string state = readAll(fmt::format("/proc/{}/stat", fileManager));
    // S is the state of a sleeping process. An ended one would show another state, or no text at
    // all once its entry is gone.
    EXPECT_NE(state.find(") S "), std::string::npos) << "the file manager was ended: " << state;
    ::kill(fileManager, SIGKILL);
}

TEST_F(DesktopHelpers, HandsFoldersAndLinksOnlyToARunningEditor) {
    // The editor is a real process here, so the real process folder is searched, and an editor the
    // user has open would be found too.
    const DesktopOperations operations = desktop(sys::ProcFilesystem::system());
    if (operations.runningProcess("code.desktop")) GTEST_SKIP() << "VS Code runs on this machine";
    fakeHelper("code");
    const std::string folder = directory.path("repo");
    std::filesystem::create_directory(folder);
    const sys::Url link = *sys::parseUrl("vscode://anthropic.claude-code/open");

    // The helper is already on the PATH at this point, so these refusals come from the missing
    // process alone.
    EXPECT_EQ(operations.hostName("code.desktop"), std::nullopt);
    EXPECT_FALSE(operations.activate("code.desktop"));
    EXPECT_FALSE(operations.openEditorFolder("code.desktop", folderUrl(folder), {}))
        << "never starts the editor";

    // A copy of sleep named code is enough, since processes are matched by the name of their
    // executable.
    sys::Process editor = startImpostor(directory, "code");
    EXPECT_EQ(operations.hostName("code.desktop"), "VS Code");
    EXPECT_TRUE(operations.activate("code.desktop"));
    EXPECT_EQ(operations.hostName("kitty.desktop"), std::nullopt);
    EXPECT_EQ(operations.hostName("org.example.Unlisted.desktop"), std::nullopt);

    EXPECT_TRUE(operations.openEditorFolder("code.desktop", folderUrl(folder), {}));
    EXPECT_TRUE(operations.openWithRunningEditor("code.desktop", link, {}));
    // The refusals that follow cover a missing folder, a web scheme, the scheme of the other
    // editor edition and a host that is a terminal.
    EXPECT_FALSE(operations.openEditorFolder("code.desktop", folderUrl(directory.path("missing")), {}));
    EXPECT_FALSE(operations.openWithRunningEditor("code.desktop", *sys::parseUrl("https://a.b/open"), {}));
    EXPECT_FALSE(
        operations.openWithRunningEditor("code.desktop", *sys::parseUrl("vscode-insiders://a.b/x"), {}));
    EXPECT_FALSE(operations.openWithRunningEditor("kitty.desktop", folderUrl(folder), {}));
    // Two lines for two accepted requests: neither activate nor a refused request runs the helper.
    EXPECT_EQ(log(),
              fmt::format("code [{}]\ncode [--open-url] [vscode://anthropic.claude-code/open]\n", folder));
}

TEST_F(DesktopHelpers, ThreadLinkWaitsForTheFolderWindowAndCanBeCancelled) {
    auto clock = std::make_shared<ManualClock>(Date{0});
    const DesktopOperations operations = desktop(sys::ProcFilesystem::system(), clock);
    fakeHelper("code-insiders");
    sys::Process editor = startImpostor(directory, "code-insiders");
    const sys::Url link = *sys::parseUrl("vscode-insiders://anthropic.claude-code/open");

    bool sent = false;
    // The call blocks until the clock has moved far enough, so it needs a thread of its own.
    std::jthread waiting([&] { sent = operations.openEditorThread("code-insiders.desktop", link, {}); });
    // The clock may move only once the thread sleeps on it. An earlier advance would not count
    // towards the delay, and the join below could wait forever.
    ASSERT_TRUE(clock->waitForSleepers(1, 10s));
    // The delay is 500 ms: at 499 nothing has been sent, and the last millisecond releases the
    // link.
    clock->advance(499ms);
    EXPECT_EQ(log(), "");
    clock->advance(1ms);
    // Joining first makes it sound to read the plain bool that the thread writes.
    waiting.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(log(), "code-insiders [--open-url] [vscode-insiders://anthropic.claude-code/open]\n");

    std::stop_source stop;
    // Starts as true so that the later check proves the call itself returned false.
    bool cancelledSent = true;
    std::jthread cancelled([&] {
        cancelledSent = operations.openEditorThread("code-insiders.desktop", link, stop.get_token());
    });
    ASSERT_TRUE(clock->waitForSleepers(1, 10s));
    // The clock is not advanced again, so only the stop request can end this wait.
    stop.request_stop();
    cancelled.join();
    EXPECT_FALSE(cancelledSent);
    EXPECT_EQ(log(), "code-insiders [--open-url] [vscode-insiders://anthropic.claude-code/open]\n");
}

TEST_F(DesktopHelpers, FocusesKittyAndWeztermOnlyForTheRecordedProcess) {
    fakeProcess(4242, 4, 500);
    fakeHelper("kitten");
    // In the command "cli list" the second argument is list. The printed panes include /dev/pts/4
    // with pane id 7, the id that activate-pane must receive.
    fakeHelper("wezterm",
               "if [ \"$2\" = list ]; then printf '%s' '[{\"pane_id\":3,\"tab_id\":1,\"tty_name\":"
               "\"/dev/pts/9\"},{\"pane_id\":7,\"tab_id\":2,\"tty_name\":\"/dev/pts/4\"}]'; fi");
    // Terminal, process id and start time all agree with the fake process above; the variants
    // further down each break or change one part.
    const SessionHost kitty{"kitty.desktop", "/dev/pts/4", 4242, startMicros(500)};
    SessionHost wezterm = kitty;
    wezterm.bundleIdentifier = "org.wezfurlong.wezterm.desktop";

    EXPECT_TRUE(desktop().focusTerminalTab(kitty, {}));
    EXPECT_TRUE(desktop().focusTerminalTab(wezterm, {}));
    EXPECT_EQ(log(),
              "kitten [@] [focus-window] [--match] [pid:4242]\n"
              "wezterm [cli] [list] [--format] [json]\n"
              "wezterm [cli] [activate-pane] [--pane-id] [7]\n");

    // With the log removed, its absence later shows that no helper ran at all, not even to list
    // panes.
    std::filesystem::remove(directory.path("log"));
    SessionHost restarted = kitty;
    // One tick later than the real start, as if the process id had been reused by a newer process.
    restarted.ttyOwnerStartedAt = startMicros(501);
    SessionHost otherTerminal = wezterm;
    // Process 4242 exists but owns terminal 4, so the record does not fit it.
    otherTerminal.terminalTTY = "/dev/pts/5";
    SessionHost gnome = kitty;
    gnome.bundleIdentifier = "org.gnome.Terminal.desktop";
    SessionHost gone = kitty;
    // No fixture entry exists for this process id.
    gone.ttyOwnerPID = 4243;
    for (const SessionHost& host : {restarted, otherTerminal, gnome, gone}) {
        EXPECT_FALSE(desktop().focusTerminalTab(host, {})) << host.bundleIdentifier;
    }
    EXPECT_FALSE(std::filesystem::exists(directory.path("log"))) << log();

    // Unreadable output from the list command means failure, not an exception.
    fakeHelper("wezterm", "printf 'not json'");
    EXPECT_FALSE(desktop().focusTerminalTab(wezterm, {}));
    // The list is valid but lacks the recorded terminal, so there is no pane to activate.
    fakeHelper("wezterm",
               "if [ \"$2\" = list ]; then printf '[{\"pane_id\":3,\"tty_name\":\"/dev/pts/9\"}]'; fi");
    EXPECT_FALSE(desktop().focusTerminalTab(wezterm, {}));
    fakeHelper("kitten", "exit 1");
    EXPECT_FALSE(desktop().focusTerminalTab(kitty, {}));
    // A helper that is missing gives the same result as one that exits with an error.
    std::filesystem::remove(directory.path("bin/kitten"));
    EXPECT_FALSE(desktop().focusTerminalTab(kitty, {}));
}

// A tmux server of its own in a temporary directory (TMUX_TMPDIR), so the user's sessions are never
// touched; killed when the test ends.
class PrivateTmux : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // PATH is inherited so that tmux can be found, while HOME points to the temporary
        // directory so that no personal settings apply.
        environment = {fmt::format("PATH={}", path == nullptr ? "/usr/bin:/bin" : path),
                       "TMUX_TMPDIR=" + directory.path(), "HOME=" + directory.path()};
        try {
            tmux({"-V"});
        } catch (const sys::ProcessStartError&) {
            GTEST_SKIP() << "tmux is not installed; the tmux pane focusing test needs it";
        }
        // Set before the first session is created, so TearDown ends the server even if a later
        // setup step fails. After a skip it stays false and TearDown does nothing.
        started = true;
        // The empty configuration keeps numbering from 0. The result is window 0 with panes 0 and
        // 1, then window 1, which becomes current as the newest.
        tmux({"-f", "/dev/null", "new-session", "-d", "-s", "glim", "-x", "80", "-y", "24", "sleep", "600"});
        tmux({"split-window", "-t", "glim:0", "sleep", "600"});
        tmux({"new-window", "-t", "glim", "sleep", "600"});
    }

    void TearDown() override {
        // Calls runProcess directly, so a server that has already gone does not count as a test
        // failure.
        if (started) sys::runProcess(options({"kill-server"}));
    }

    sys::ProcessOptions options(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "tmux");
        sys::ProcessOptions result;
        result.arguments = std::move(arguments);
        result.environment = environment;
        result.lookup = sys::ExecutableLookup::searchPath;
        result.timeLimit = 10s;
        return result;
    }

    std::string tmux(std::vector<std::string> arguments) const {
        // The arguments are copied, not moved, because the failure message below still needs them.
        sys::ProcessResult result = sys::runProcess(options(arguments));
        if (!result.status.succeeded()) {
            // Records the failure and carries on, so callers still get whatever output there was.
            ADD_FAILURE() << "tmux " << fmt::format("{}", fmt::join(arguments, " ")) << ": "
                          << result.standardError;
        }
        return result.standardOutput;
    }

    // The answer keeps its line break, as in "1.0\n" for window 1, pane 0.
    std::string current() const {
        return tmux({"display-message", "-p", "-t", "glim", "#{window_index}.#{pane_index}"});
    }

    // The host the relay would record for the session in window 0, pane 0.
    SessionHost firstPaneHost() const {
        // The pane's process is the sleep that tmux started, so its id and terminal identify the
        // owner to record.
        std::istringstream panes(tmux({"list-panes", "-t", "glim:0.0", "-F", "#{pane_tty} #{pane_pid}"}));
        std::string terminal;
        pid_t pid = 0;
        panes >> terminal >> pid;
        // The pane's process takes its terminal just after tmux starts it.
        std::optional<sys::ProcessFacts> facts;
        for (auto give = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < give;
             std::this_thread::sleep_for(10ms)) {
            facts = sys::processInfo(pid);
            if (facts && facts->terminal) break;
        }
        // Also catches a process attached to a different terminal than the one tmux reported.
        if (!facts || facts->terminal != terminal) ADD_FAILURE() << "pane " << terminal << " has no owner";
        return SessionHost{"tmux", terminal, pid, facts ? static_cast<std::uint64_t>(facts->startMicros) : 0};
    }

    glim::testing::TemporaryDirectory directory{"glim-tmux"};
    std::vector<std::string> environment;
    bool started = false;
};

TEST_F(PrivateTmux, SelectsTheWindowAndPaneOfTheRecordedTerminal) {
    const DesktopOperations operations({sys::ProcFilesystem::system(), environment, Clock::system()});
    const SessionHost host = firstPaneHost();
    // Focusing must start from another window, or reaching 0.0 would prove nothing.
    ASSERT_EQ(current(), "1.0\n");

    // A start time one microsecond off already marks a different owner, and the current window
    // must stay as it was.
    SessionHost restarted = host;
    *restarted.ttyOwnerStartedAt += 1;
    EXPECT_FALSE(operations.focusTerminalTab(restarted, {}));
    EXPECT_EQ(current(), "1.0\n");

    EXPECT_TRUE(operations.focusTerminalTab(host, {}));
    EXPECT_EQ(current(), "0.0\n");
    EXPECT_TRUE(operations.activate("tmux"));
    EXPECT_EQ(operations.hostName("tmux"), "tmux");

    // Through the opener: a restarted owner is not focused; the outcome asks to select it there.
    SessionOpener opener(
        DesktopOperations::sessionOperations(std::make_shared<const DesktopOperations>(operations)));
    // Moves away again so that both opener results below are visible as a change or as no change.
    tmux({"select-window", "-t", "glim:1"});
    SessionLocation location{
        folderUrl(directory.path()), restarted, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The opener still succeeds at the level of the application, but its message leaves choosing
    // the session to the user.
    EXPECT_EQ(opener.open(location),
              (SessionOpener::Outcome{"opened tmux — select the session there", false}));
    EXPECT_EQ(current(), "1.0\n");
    // With the true start time the same location now selects window 0, pane 0.
    location.host = host;
    EXPECT_EQ(opener.open(location), (SessionOpener::Outcome{"opened session in tmux", false}));
    EXPECT_EQ(current(), "0.0\n");
}

}  // namespace
}  // namespace glim
