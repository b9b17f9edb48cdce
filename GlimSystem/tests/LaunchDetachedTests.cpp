/*
 * Exercises launchDetached with real programs: it must report how a program ended if that happens
 * within the settle time, and otherwise leave it running apart from the test process. The state of
 * a running program is read from /proc, so these tests need Linux. Tests check that the launch
 * leaves no child behind by asking for any child at all, so nothing else in the test process may
 * have children at that moment. A program that outlives its test's checks is killed by its
 * reported pid.
 */
#include "GlimSystem/Process/LaunchDetached.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;

// Long enough for any program here that ends at once; one that keeps running is given a short one.
constexpr auto generousSettle = 60s;
constexpr auto shortSettle = 200ms;

// The environment list is everything the program gets: a test below leaves HOME out of it and
// expects the shell to find HOME unset.
ProcessOptions command(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    return options;
}

ProcessOptions shell(const std::string& script) {
    return command({"/bin/sh", "-c", script});
}

// Reads well in a failure message, as ExitStatus itself does not.
std::string outcome(const DetachedLaunch& launch) {
    // The status is read only once the program is known to have ended, so comparing this text is
    // also safe for one still running.
    return launch.stillRunning() ? "still running" : launch.status->description();
}

// With WNOHANG, waitpid gives 0 while a child runs and a pid for one that has ended unreaped; -1
// with ECHILD means there are no children at all. Clearing errno first keeps an older value from
// passing the check.
void expectNoChildrenLeft() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The fields of /proc/<pid>/stat that follow the command name; empty once the process is gone.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(stat, line)) return {};
    // The command name is in parentheses and may itself contain spaces or parentheses, so the
    // split starts after the last closing one. Index 0 is then the state, 1 the parent, 2 the
    // process group and 3 the session.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::vector<std::string> result;
    for (std::string field; fields >> field;) result.push_back(field);
    return result;
}

// Gone from /proc, or a zombie waiting for whoever inherited it.
bool processIsDead(pid_t pid) {
    std::vector<std::string> fields = statFields(pid);
    return fields.empty() || fields[0] == "Z" || fields[0] == "X";
}

// Polls every 10 ms for about 20 seconds. The condition is tested before the deadline, so it runs
// at least once.
template <typename Condition>
bool eventually(Condition condition) {
    auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Descriptor number to what it refers to.
std::map<int, std::string> openDescriptors(pid_t pid) {
    std::map<int, std::string> descriptors;
    std::error_code error;
    // With an error code, a directory that cannot be opened gives an empty map instead of an
    // exception, for instance when the process has gone. A descriptor closed before its link is
    // read gets an empty name.
    for (const auto& entry : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
        descriptors[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path(), error).string();
    }
    return descriptors;
}

// Kills a program that was left running, by the pid the launch reported, and sees it gone.
void killLeftRunning(pid_t pid) {
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The killed program is not our child, so it cannot be reaped here; a zombie therefore counts
    // as dead.
    EXPECT_TRUE(eventually([pid] { return processIsDead(pid); }));
}

TEST(LaunchDetached, ReportsHowAProgramThatEndsAtOnceEnded) {
    struct EndCase {
        const char* script;
        ExitStatus status;
    };
    // In the last script $$ is the shell's own pid, so the shell ends by a signal, which must be
    // reported as such and not as an exit code.
    for (const EndCase& test :
         {EndCase{"exit 0", ExitStatus::exited(0)}, EndCase{"exit 3", ExitStatus::exited(3)},
          EndCase{"kill -TERM $$", ExitStatus::signaled(SIGTERM)}}) {
        SCOPED_TRACE(test.script);
        DetachedLaunch launch = launchDetached(shell(test.script), generousSettle);
        EXPECT_GT(launch.pid, 0);
        EXPECT_EQ(outcome(launch), test.status.description());
        expectNoChildrenLeft();
    }
}

TEST(LaunchDetached, LeavesAProgramThatOutlivesTheSettleTimeRunningOnItsOwn) {
    // Not close-on-exec, so only the launch itself can keep it from the program.
    int inheritable[2];
    // Both ends must stay open across the launch; a leaked one would show up as an extra entry in
    // the descriptor map below.
    ASSERT_EQ(::pipe(inheritable), 0);
    DetachedLaunch launch = launchDetached(command({"/bin/sleep", "30"}), shortSettle);
    ::close(inheritable[0]);
    ::close(inheritable[1]);

    ASSERT_EQ(outcome(launch), "still running");
    ASSERT_GT(launch.pid, 0);
    expectNoChildrenLeft();
    errno = 0;
    EXPECT_EQ(::waitpid(launch.pid, nullptr, WNOHANG), -1) << "the program is not our child";
    EXPECT_EQ(errno, ECHILD);

    EXPECT_FALSE(processIsDead(launch.pid)) << "the program was killed";
    std::vector<std::string> fields = statFields(launch.pid);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_NE(fields[1], std::to_string(::getpid())) << "parent";
    // A pid equal to both its process group and its session marks a session leader, so signals
    // sent to the test's own group do not reach the program.
    EXPECT_EQ(fields[2], std::to_string(launch.pid)) << "process group";
    EXPECT_EQ(fields[3], std::to_string(launch.pid)) << "session";
    // Descriptors the program opens itself while it starts up are closed again; inherited ones stay.
    const std::map<int, std::string> onlyDevNull = {{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
    // Declared outside the condition so that the failure message can count the descriptors seen
    // last.
    std::map<int, std::string> descriptors;
    EXPECT_TRUE(eventually([&] {
        descriptors = openDescriptors(launch.pid);
        return descriptors == onlyDevNull;
    })) << fmt::format("{} descriptors open", descriptors.size());

    killLeftRunning(launch.pid);
}

TEST(LaunchDetached, GivesExactlyTheArgumentsEnvironmentAndDirectory) {
    glim::testing::TemporaryDirectory directory{"glim-detached"};
    // The shell gets no PWD and reports its directory with symbolic links resolved, so the
    // expected path must be resolved as well.
    const std::string real = std::filesystem::canonical(directory.path()).string();
    // After the script, sh -c takes the next argument as $0, so "two words" must arrive as one
    // argument. The mark holds a space and a second equals sign, to show that the value is passed
    // whole. The status of read is saved at once, before another command replaces it; 1 means end
    // of input. The relative name out places the result in the working directory.
    ProcessOptions options =
        command({"/bin/sh", "-c",
                 "read -r line; read=$?; printf '%s\\n' \"$0\" \"$GLIM_MARK\" \"${HOME-unset}\" \"$(pwd)\" "
                 "\"$read\" > out",
                 "two words"},
                {"GLIM_MARK=a b=c"});
    options.workingDirectory = directory.path();
    DetachedLaunch launch = launchDetached(options, generousSettle);
    EXPECT_EQ(outcome(launch), "exit code 0");

    std::ifstream out(directory.path("out"));
    std::stringstream text;
    text << out.rdbuf();
    // Standard input is at end-of-file at once, as /dev/null is.
    EXPECT_EQ(text.str(), fmt::format("two words\na b=c\nunset\n{}\n1\n", real));
    expectNoChildrenLeft();
}

TEST(LaunchDetached, ReportsWhyAProgramCouldNotStart) {
    ProcessOptions badDirectory = command({"/bin/pwd"});
    badDirectory.workingDirectory = "/nonexistent/directory";
    // The search uses the PATH given here for the program, not the one of the test process.
    ProcessOptions notFound = command({"no-such-tool-anywhere"}, {"PATH=/usr/bin:/bin"});
    notFound.lookup = ExecutableLookup::searchPath;
    ProcessOptions withInput = command({"/bin/cat"});
    withInput.input = InputBytes{"text"};
    ProcessOptions limited = command({"/bin/true"});
    limited.timeLimit = 1s;

    struct FailureCase {
        const char* name;
        ProcessOptions options;
        int code;
        std::string description;
    };
    // A missing program and a missing working directory share the code ENOENT, so only the
    // description, which adds the directory, tells them apart. Options that a detached program
    // cannot have, and an empty argument list, give EINVAL.
    const std::vector<FailureCase> cases = {
        {"missing executable", command({"/nonexistent/tool"}), ENOENT,
         "could not start /nonexistent/tool: No such file or directory"},
        {"working directory", badDirectory, ENOENT,
         "could not start /bin/pwd in /nonexistent/directory: No such file or directory"},
        {"not in PATH", notFound, ENOENT,
         "could not start no-such-tool-anywhere: not found in the PATH of its environment"},
        {"input", withInput, EINVAL, "could not start /bin/cat: a detached program reads no input"},
        {"time limit", limited, EINVAL,
         "could not start /bin/true: a detached program cannot have a time limit"},
        {"no arguments", ProcessOptions{}, EINVAL, "could not start a process: no arguments were given"},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            launchDetached(test.options, generousSettle);
            ADD_FAILURE() << "the program started";
        } catch (const ProcessStartError& error) {
            EXPECT_EQ(error.code(), test.code);
            EXPECT_EQ(error.description(), test.description);
        }
        // A failed start must leave no child behind either, whatever stage it reached.
        expectNoChildrenLeft();
    }
}

TEST(LaunchDetached, StopEndsTheWaitWithoutEndingTheProgram) {
    std::stop_source stop;
    // Stop is requested before the launch, yet the program must still start. The settle time of 60
    // seconds exceeds the 30 second sleep, so if the stop were ignored the outcome would be an
    // exit code instead of "still running".
    stop.request_stop();
    DetachedLaunch launch = launchDetached(command({"/bin/sleep", "30"}), generousSettle, stop.get_token());
    ASSERT_EQ(outcome(launch), "still running");
    EXPECT_FALSE(processIsDead(launch.pid));
    expectNoChildrenLeft();
    killLeftRunning(launch.pid);
}

// While SIGCHLD is ignored, the kernel discards the status of ended children and waitpid fails
// with ECHILD, so a plain wait could not learn the exit code 3 expected here.
TEST(LaunchDetached, SeesTheEndOfAProgramWhileWeIgnoreChildren) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    std::optional<DetachedLaunch> launch;
    // The signal setting belongs to the whole process, so it is put back on both paths, before the
    // exception travels on and before any check runs. The optional lets the result outlive the try
    // block.
    try {
        launch = launchDetached(shell("exit 3"), generousSettle);
    } catch (...) {
        ::sigaction(SIGCHLD, &previous, nullptr);
        throw;
    }
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(outcome(*launch), "exit code 3");
    expectNoChildrenLeft();
}

}  // namespace
}  // namespace glim::sys
