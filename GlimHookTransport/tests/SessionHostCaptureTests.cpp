/*
 * Checks how the terminal or editor around a harness is found by climbing from its process to its
 * ancestors. Most tests build a process tree from process(), wrap it in a reader with table() and
 * pass that to capture, so no real process is touched and the expected host, terminal and owner
 * are exact. Others bound the climb: how many processes it reads, which ones, and how far the
 * harness's start may be from the expected one. The last test leaves the reader out and runs
 * against the system's own process tree.
 */
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::hooks {
namespace {

using Facts = sys::ProcessFacts;

// Start times in the process facts are in microseconds, while the expected start handed to capture
// is in seconds.
constexpr std::int64_t second = 1'000'000;

// The pid is added to the start, so each process in a tree starts at its own time and an expected
// start shows which process was chosen: pid 150 starts at 1000 * second + 150.
Facts process(pid_t pid, pid_t parent, std::optional<std::string> terminal, std::string name,
              std::optional<std::string> executable = std::nullopt, std::int64_t start = 1000 * second) {
    return Facts{pid, parent, start + pid, std::move(terminal), std::move(name), std::move(executable), {}};
}

// The reader owns its copy of the processes, so it may outlive the vector it was made from. A pid
// outside the table, such as init's 1, reads as a process that cannot be read.
SessionHostCapture::ProcessReader table(std::vector<Facts> processes) {
    return [processes = std::move(processes)](pid_t pid) -> std::optional<Facts> {
        for (const Facts& facts : processes) {
            if (facts.pid == pid) return facts;
        }
        return std::nullopt;
    };
}

// harness (300) < shell (200) < login shell (150), all on pts/3, under gnome-terminal-server (100).
const std::vector<Facts> gnomeTree = {
    process(300, 200, "/dev/pts/3", "node", "/usr/bin/node"),
    process(200, 150, "/dev/pts/3", "bash", "/usr/bin/bash"),
    process(150, 100, "/dev/pts/3", "bash", "/usr/bin/bash"),
    // comm is cut at 15 bytes: only the path names the terminal.
    process(100, 1, std::nullopt, "gnome-terminal-", "/usr/libexec/gnome-terminal-server"),
};

TEST(SessionHostCapture, TheHostIsTheFirstKnownProcessAndTheOwnerTheTopmostOnTheTerminal) {
    struct Case {
        const char* name;
        std::vector<Facts> processes;
        std::map<std::string, std::string> environment;
        std::optional<SessionHost> expected;
    };
    // A known ancestor wins over the environment: the first row expects GNOME Terminal although
    // TERM_PROGRAM says WezTerm, and the tmux row ignores ghostty. The owner is the highest
    // process that shares the harness's terminal, so pid 150 in the first row, since 100 has no
    // terminal. In the row with pts/9 the owner stays the harness itself. The last row shows that
    // the environment alone is not enough when the starting process cannot be read.
    const std::vector<Case> cases = {
        {"a terminal found by its executable's path",
         gnomeTree,
         {{"TERM_PROGRAM", "WezTerm"}},
         SessionHost{"org.gnome.Terminal.desktop", "/dev/pts/3", 150, 1000 * second + 150}},
        {"the short name when the path cannot be read",
         {process(300, 200, "/dev/pts/1", "claude"), process(200, 1, std::nullopt, "kitty")},
         {},
         SessionHost{"kitty.desktop", "/dev/pts/1", 300, 1000 * second + 300}},
        {"a multiplexer hosts the panes it runs",
         {process(300, 200, "/dev/pts/7", "node"), process(200, 100, "/dev/pts/7", "zsh"),
          process(100, 1, std::nullopt, "tmux: server", "/usr/bin/tmux")},
         {{"TERM_PROGRAM", "ghostty"}},
         SessionHost{"tmux", "/dev/pts/7", 200, 1000 * second + 200}},
        {"an editor found by its executable",
         {process(300, 200, std::nullopt, "node"),
          process(200, 1, std::nullopt, "code", "/usr/share/code/code")},
         {},
         SessionHost{"code.desktop", std::nullopt, std::nullopt, std::nullopt}},
        {"TERM_PROGRAM alone still fills in the terminal and its owner",
         {process(300, 200, "/dev/pts/2", "node"), process(200, 1, "/dev/pts/2", "sshd")},
         {{"TERM_PROGRAM", "vscode"}},
         SessionHost{"code.desktop", "/dev/pts/2", 200, 1000 * second + 200}},
        {"a terminal's own variable",
         {process(300, 1, "/dev/pts/2", "node")},
         {{"KONSOLE_VERSION", "230804"}},
         SessionHost{"org.kde.konsole.desktop", "/dev/pts/2", 300, 1000 * second + 300}},
        {"a process on another terminal is no owner",
         {process(300, 200, "/dev/pts/5", "node"), process(200, 100, "/dev/pts/9", "script"),
          process(100, 1, std::nullopt, "xterm")},
         {},
         SessionHost{"xterm.desktop", "/dev/pts/5", 300, 1000 * second + 300}},
        {"nothing known",
         {process(300, 1, "/dev/pts/2", "node")},
         {{"TERM_PROGRAM", "Apple_Terminal"}},
         std::nullopt},
        {"a loop in the tree ends the climb",
         {process(300, 200, std::nullopt, "node"), process(200, 300, std::nullopt, "sh")},
         {},
         std::nullopt},
        {"an unreadable process", {}, {{"TERM_PROGRAM", "WezTerm"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every tree starts at pid 300, the harness; without an expected start its start time is
        // not checked.
        EXPECT_EQ(SessionHostCapture::capture(300, std::nullopt, c.environment, table(c.processes)),
                  c.expected);
    }
}

TEST(SessionHostCapture, TheClimbStopsAfterThirtyTwoProcesses) {
    std::vector<Facts> chain;
    // Pids 1000 down to 961 are forty shells, which makes kitty at 960 the 41st process, out of
    // reach.
    for (pid_t pid = 1000; pid > 960; --pid) chain.push_back(process(pid, pid - 1, std::nullopt, "sh"));
    chain.push_back(process(960, 1, std::nullopt, "kitty"));
    EXPECT_EQ(SessionHostCapture::capture(1000, std::nullopt, {}, table(chain)), std::nullopt);
    // Dropping the nine shells 1000 to 992 leaves 31, from 991 to 961, so kitty is now the 32nd
    // process and the last one looked at.
    chain.erase(chain.begin(), chain.begin() + 9);
    EXPECT_EQ(SessionHostCapture::capture(991, std::nullopt, {}, table(chain))->bundleIdentifier,
              "kitty.desktop");
}

// Every hook pays for each process read, so the climb reads each process it looks at once and
// nothing it would not look at: not init, not a process seen before, none past the 32nd.
TEST(SessionHostCapture, TheClimbReadsOnlyTheProcessesItLooksAt) {
    std::vector<Facts> chain;
    // Sixty shells, 1000 down to 941, none of them a known host, so only the limit can end this
    // climb.
    for (pid_t pid = 1000; pid > 940; --pid) chain.push_back(process(pid, pid - 1, std::nullopt, "sh"));
    struct Case {
        const char* name;
        std::vector<Facts> processes;
        std::vector<pid_t> read;
    };
    std::vector<pid_t> thirtyTwo;
    // The 32 pids the climb may read: 1000 down to 969.
    for (pid_t pid = 1000; pid > 968; --pid) thirtyTwo.push_back(pid);
    const std::vector<Case> cases = {
        {"up to init",
         {process(300, 200, std::nullopt, "node"), process(200, 1, std::nullopt, "sh")},
         {300, 200}},
        {"a loop",
         {process(300, 200, std::nullopt, "node"), process(200, 300, std::nullopt, "sh")},
         {300, 200}},
        {"a host ends it", gnomeTree, {300, 200, 150, 100}},
        {"a long chain", chain, thirtyTwo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pid_t> read;
        const SessionHostCapture::ProcessReader reader = table(c.processes);
        // The pid is recorded before the lookup, so a read of a process outside the table, such as
        // init, would show up too. The captured host does not matter here and is dropped.
        SessionHostCapture::capture(c.processes.front().pid, std::nullopt, {}, [&](pid_t pid) {
            read.push_back(pid);
            return reader(pid);
        });
        // Comparing the whole vectors checks order and repeats as well: a process read twice would
        // fail.
        EXPECT_EQ(read, c.read);
    }
}

TEST(SessionHostCapture, TheExpectedStartMustMatchWithinTwoSeconds) {
    const auto reader = table(gnomeTree);
    const double start = 1000;  // whole seconds of the harness's start
    // The harness started 300 microseconds after second 1000, so an offset of -2 is 2.0003 seconds
    // from its exact start and must still match. A strict two-second limit on the exact
    // microseconds would fail that row.
    for (const auto& [offset, found] : std::vector<std::pair<double, bool>>{
             {0, true}, {2, true}, {-2, true}, {2.5, false}, {3, false}, {-3, false}}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(SessionHostCapture::capture(300, start + offset, {}, reader).has_value(), found);
    }
}

TEST(SessionHostCapture, TheRealProcessTreeIsReadable) {
    // TERM_PROGRAM gives capture a host to find even where the tests run under no known terminal,
    // as on a build server.
    const auto host = SessionHostCapture::capture(static_cast<std::int32_t>(::getpid()), std::nullopt,
                                                  {{"TERM_PROGRAM", "WezTerm"}});
    ASSERT_TRUE(host.has_value());
    // Which host it is depends on where the tests run, because a known ancestor comes before the
    // variable; only its presence can be checked.
    EXPECT_FALSE(host->bundleIdentifier.empty());
    // The owner's pid and start come as a pair: a run without a terminal has neither.
    EXPECT_EQ(host->ttyOwnerPID.has_value(), host->ttyOwnerStartedAt.has_value());
    // This pid lies far above those the system hands out, so no such process exists, and
    // TERM_PROGRAM must not make up for that.
    EXPECT_EQ(SessionHostCapture::capture(0x7ffffff0, std::nullopt, {{"TERM_PROGRAM", "WezTerm"}}),
              std::nullopt);
}

}  // namespace
}  // namespace glim::hooks
