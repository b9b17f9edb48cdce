/*
 * Runs real commands and checks what comes back: exit status, captured output, start errors,
 * limits, cancellation and what the child inherits. Small builders such as command(), shell() and
 * withInput() make the options, which go either to runProcess() for a whole run or to
 * Process::start() when the test has to act before wait(). Many tests finish with
 * expectNoChildrenLeft(), which looks at the whole test process, so any Process handle has to be
 * done by then. Anything that finishes on its own time is polled through eventually().
 */
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Process/DescriptorLimit.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"
#include "GlimTesting/ExecutedProcess.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace glim::sys {

// Makes a failed comparison show text such as "exit code 3" in place of raw bytes.
void PrintTo(const ExitStatus& status, std::ostream* out) {
    *out << status.description();
}

namespace {

using namespace std::chrono_literals;

// Inputs of several of these are far larger than a pipe holds, which forces writing and reading to
// overlap.
constexpr std::size_t mebibyte = 1024 * 1024;
const std::vector<std::string> searchablePath = {"PATH=/usr/bin:/bin"};

// By default the child gets an empty environment, not a copy of this one. Commands are therefore
// named by full path unless a test gives a PATH and asks for the search.
ProcessOptions command(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    return options;
}

// Gives the script a PATH, because it calls tools such as `head` and `sleep` by their bare names.
ProcessOptions shell(const std::string& script) {
    return command({"/bin/sh", "-c", script}, searchablePath);
}

// Takes and returns the options by value, so a builder call can be wrapped directly inside a table
// of cases.
ProcessOptions withInput(ProcessOptions options, std::string bytes) {
    options.input = InputBytes{std::move(bytes)};
    return options;
}

// Its destructor deletes the folder with everything in it, so a child has to be finished with the
// folder before the scope ends.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glim-process-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Every run reaps its child: once they are over, this process has no children at all.
void expectNoChildrenLeft() {
    // errno is cleared first, so ECHILD can only come from this call. With WNOHANG, waitpid(-1)
    // returns 0 while a child runs and a pid for one that is dead but not yet reaped, so -1 with
    // ECHILD rules out both.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

using testing::processIsDead;

// Tries the condition at once and then every 10 ms for up to 20 s. The condition may run many
// times, so callers use ones that can be repeated.
template <typename Condition>
bool eventually(Condition condition) {
    auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// 131 is odd, so the 256 bytes of a block are all different, and i / 256 shifts each block by one
// from the block before. Byte 0 is 0, byte 1 is 131 and byte 256 is 1. A lost, repeated or swapped
// block therefore shows up as a difference.
std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
    return bytes;
}

// One run and everything expected of it. Standard error comes last with an empty default, so cases
// that expect none can leave it out.
struct RunCase {
    const char* name;
    ProcessOptions options;
    ExitStatus status;
    std::string standardOutput;
    std::string standardError = "";
};

TEST(Process, RunsCommandsAndCapturesWhatTheyWrite) {
    // The PATH has empty elements and a folder that doesn't exist, all of which the search has to
    // pass before it reaches /usr/bin. The child prints the same PATH back unchanged.
    ProcessOptions searched = command({"env"}, {"PATH=:/nowhere::/usr/bin", "X=y"});
    searched.lookup = ExecutableLookup::searchPath;
    // With both streams merged, the pieces have to appear in the order the shell wrote them,
    // "outerrmore"; captured apart, they give "outmore" and "err".
    ProcessOptions merged = shell("printf out; printf err >&2; printf more");
    merged.standardError = ErrorOutput::mergeIntoOutput;
    const std::vector<RunCase> cases = {
        {"exit code", shell("exit 3"), ExitStatus::exited(3), ""},
        {"signal", shell("kill -TERM $$"), ExitStatus::signaled(SIGTERM), ""},
        {"both streams", shell("printf out; printf err >&2; printf more"), ExitStatus::exited(0), "outmore",
         "err"},
        {"error output merged in order", merged, ExitStatus::exited(0), "outerrmore"},
        {"only the given environment", command({"/usr/bin/env"}, {"A=1", "B=two words"}),
         ExitStatus::exited(0), "A=1\nB=two words\n"},
        {"environment from a map", command({"/usr/bin/env"}, environmentFrom({{"Z", "last"}, {"M", ""}})),
         ExitStatus::exited(0), "M=\nZ=last\n"},
        {"empty environment", command({"/usr/bin/env"}), ExitStatus::exited(0), ""},
        {"PATH of the child's environment", searched, ExitStatus::exited(0),
         "PATH=:/nowhere::/usr/bin\nX=y\n"},
        {"arguments are not split", command({"/bin/echo", "a b", "'c'", "$HOME"}), ExitStatus::exited(0),
         "a b 'c' $HOME\n"},
        {"input bytes", withInput(command({"/bin/cat"}), std::string("in\0put", 6)), ExitStatus::exited(0),
         std::string("in\0put", 6)},
        {"no input reads as empty", command({"/bin/cat"}), ExitStatus::exited(0), ""},
    };
    for (const RunCase& test : cases) {
        SCOPED_TRACE(test.name);
        ProcessResult result = runProcess(test.options);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardOutput, test.standardOutput);
        EXPECT_EQ(result.standardError, test.standardError);
        // These flags have to stay clear in ordinary runs, also for the one that is ended by a
        // signal of its own making.
        EXPECT_FALSE(result.stdoutTruncated || result.stderrTruncated || result.timedOut || result.cancelled);
    }
    expectNoChildrenLeft();
}

TEST(Process, CapsEachStreamAndKeepsDrainingPastTheCap) {
    struct CapCase {
        const char* script;
        std::size_t stdoutLimit;
        std::size_t stderrLimit;
        std::string standardOutput;
        bool stdoutTruncated;
        std::string standardError;
        bool stderrTruncated;
    };
    // The first two scripts write 10 MiB, far beyond the cap and a pipe's capacity. If reading
    // stopped at the cap, `head` would block or be cut off and "finished" would not arrive. The
    // last two test the edge: 3 bytes under a limit of 3 aren't truncated but 4 are, and a limit
    // of 0 counts as exceeded from the first byte.
    const std::vector<CapCase> cases = {
        {"head -c 10485760 /dev/zero | tr '\\0' a; echo finished >&2", 1000, 100, std::string(1000, 'a'),
         true, "finished\n", false},
        {"head -c 10485760 /dev/zero >&2; echo finished", 100, 5, "finished\n", false, std::string(5, '\0'),
         true},
        {"printf abc", 3, 0, "abc", false, "", false},
        {"printf abcd; printf e >&2", 3, 0, "abc", true, "", true},
    };
    for (const CapCase& test : cases) {
        SCOPED_TRACE(test.script);
        ProcessOptions options = shell(test.script);
        options.stdoutLimit = test.stdoutLimit;
        options.stderrLimit = test.stderrLimit;
        ProcessResult result = runProcess(options);
        EXPECT_EQ(result.status, ExitStatus::exited(0));
        EXPECT_EQ(result.standardOutput, test.standardOutput);
        EXPECT_EQ(result.stdoutTruncated, test.stdoutTruncated);
        EXPECT_EQ(result.standardError, test.standardError);
        EXPECT_EQ(result.stderrTruncated, test.stderrTruncated);
    }
    expectNoChildrenLeft();
}

TEST(Process, FeedsLargeInputWhileReadingOutput) {
    // `cat` stops reading once its own output pipe is full, so a parent that wrote all its input
    // before reading would deadlock with it. The extra 17 bytes keep the size from being a round
    // number, so the last piece is a short one.
    std::string input = patternBytes(5 * mebibyte + 17);
    ProcessResult result = runProcess(withInput(command({"/bin/cat"}), input));
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    EXPECT_EQ(result.standardOutput.size(), input.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print megabytes of binary data.
    EXPECT_TRUE(result.standardOutput == input);
    expectNoChildrenLeft();
}

TEST(Process, ChildClosingItsInputEarlyDoesNotRaiseSigpipeHere) {
    // Too large for a pipe, so the children below exit while most of it is still unwritten and the
    // write meets a closed pipe.
    std::string input = patternBytes(5 * mebibyte);
    ProcessResult ignoring = runProcess(withInput(command({"/bin/true"}), input));
    EXPECT_EQ(ignoring.status, ExitStatus::exited(0));
    ProcessResult partial = runProcess(withInput(command({"/usr/bin/head", "-c", "10"}), input));
    EXPECT_EQ(partial.status, ExitStatus::exited(0));
    EXPECT_EQ(partial.standardOutput, input.substr(0, 10));

    // Had SIGPIPE been delivered, the test program would have ended; had it been blocked and left
    // over, it would be pending here.
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    expectNoChildrenLeft();
}

TEST(Process, RunsInTheGivenWorkingDirectory) {
    TemporaryDirectory directory;
    ProcessOptions options = command({"/bin/pwd"});
    options.workingDirectory = directory.path();
    ProcessResult result = runProcess(options);
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    // pwd reports the resolved path, so the expected one is resolved too, in case the temporary
    // folder is reached through a link.
    EXPECT_EQ(result.standardOutput, std::filesystem::canonical(directory.path()).string() + "\n");
    expectNoChildrenLeft();
}

TEST(Process, StandardInputFromACallerSocket) {
    int ends[2];
    // Both ends are close-on-exec, so the child receives one of them as its standard input and
    // doesn't also hold `ourEnd`, which would keep its input open.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor childEnd(ends[0]);
    FileDescriptor ourEnd(ends[1]);
    const std::string message = "through a socket\n";
    ASSERT_EQ(::write(ourEnd.get(), message.data(), message.size()), static_cast<ssize_t>(message.size()));
    // `ourEnd` stays open until the test ends, so this shutdown is what lets `cat` see the end of
    // its input and exit.
    ASSERT_EQ(::shutdown(ourEnd.get(), SHUT_WR), 0);

    ProcessOptions options = command({"/bin/cat"});
    options.input = InputDescriptor{childEnd.get()};
    ProcessResult result = runProcess(options);
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    EXPECT_EQ(result.standardOutput, message);
    expectNoChildrenLeft();
}

TEST(Process, ReportsWhyAChildCouldNotStart) {
    TemporaryDirectory directory;
    std::filesystem::path notExecutable = directory.path() / "script";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    // Readable but not executable, so the file is found and then refused with EACCES, not reported
    // as missing.
    std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read);

    ProcessOptions missing = command({"/nonexistent/tool"});
    ProcessOptions denied = command({notExecutable.string()});
    ProcessOptions badDirectory = command({"/bin/pwd"});
    badDirectory.workingDirectory = "/nonexistent/directory";
    // The PATH given here does contain `env`, and the working directory is one without a file of
    // that name. Success would mean that PATH had been searched without being asked for.
    ProcessOptions notSearched = command({"env"}, searchablePath);
    notSearched.workingDirectory = directory.path();
    ProcessOptions notFound = command({"no-such-tool-anywhere"}, searchablePath);
    notFound.lookup = ExecutableLookup::searchPath;
    // The second entry has no "=". The expected message gives its index, 1, and not its text, so a
    // value passed by mistake isn't repeated in an error.
    ProcessOptions badEntry = command({"/usr/bin/env"}, {"A=1", "SECRET"});
    // Built with a length because the literal would stop at the NUL. Programs receive arguments as
    // NUL-terminated strings, so this one would arrive cut to "a".
    ProcessOptions nulArgument = command({"/bin/echo", std::string("a\0b", 3)});
    ProcessOptions closedInput = command({"/bin/cat"});
    closedInput.input = InputDescriptor{-1};

    // `code` is the errno value the error carries, and `description` has to match the message word
    // for word.
    struct FailureCase {
        const char* name;
        ProcessOptions options;
        int code;
        std::string description;
    };
    const std::vector<FailureCase> cases = {
        {"missing executable", missing, ENOENT,
         "could not start /nonexistent/tool: No such file or directory"},
        {"not executable", denied, EACCES,
         "could not start " + notExecutable.string() + ": Permission denied"},
        {"working directory", badDirectory, ENOENT,
         "could not start /bin/pwd in /nonexistent/directory: No such file or directory"},
        {"PATH is not searched unless asked", notSearched, ENOENT,
         "could not start env: No such file or directory"},
        {"not in PATH", notFound, ENOENT,
         "could not start no-such-tool-anywhere: not found in the PATH of its "
         "environment"},
        {"environment entry", badEntry, EINVAL,
         "could not start /usr/bin/env: environment entry 1 is not KEY=VALUE"},
        {"NUL in an argument", nulArgument, EINVAL,
         "could not start /bin/echo: argument 1 contains a NUL byte"},
        {"closed input descriptor", closedInput, EBADF,
         "could not start /bin/cat: the descriptor given as its standard input is not open"},
        {"no arguments", ProcessOptions{}, EINVAL, "could not start a process: no arguments were given"},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The call has to throw ProcessStartError; another exception type would leave the loop and
        // fail the whole test, not this case alone.
        try {
            runProcess(test.options);
            ADD_FAILURE() << "the process started";
        } catch (const ProcessStartError& error) {
            EXPECT_EQ(error.code(), test.code);
            EXPECT_EQ(error.description(), test.description);
        }
    }
    expectNoChildrenLeft();
}

TEST(Process, TimeLimitKillsTheWholeGroup) {
    TemporaryDirectory directory;
    std::filesystem::path pidFile = directory.path() / "grandchild";
    // The pid goes to a .partial file that is then renamed, so a reader never sees half a number.
    // `exec` turns the shell into the second sleep, which leaves the group with two sleeping
    // processes: the child and the background one.
    ProcessOptions options = shell(fmt::format(
        "sleep 60 & echo $! > {0}.partial && mv {0}.partial {0}; exec sleep 60", pidFile.string()));
    options.timeLimit = 300ms;
    auto started = std::chrono::steady_clock::now();
    Process process = Process::start(options);

    std::optional<pid_t> grandchild;
    // The pid is needed before wait(), because once the group has been killed the script can no
    // longer write it.
    ASSERT_TRUE(eventually([&] {
        std::ifstream file(pidFile);
        pid_t pid = 0;
        if (file >> pid) grandchild = pid;
        return grandchild.has_value();
    }));
    ASSERT_FALSE(processIsDead(*grandchild));

    ProcessResult result = process.wait();
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.status, ExitStatus::signaled(SIGKILL));
    // The background sleep holds the output pipe open too. Killing the child alone would leave the
    // output without an end for the rest of the 60 s, and this bound would notice.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "waited for the sleeps to end";
    // The grandchild is not this process's child and can't be waited for here, so its death is
    // polled.
    EXPECT_TRUE(eventually([&] { return processIsDead(*grandchild); }));
    expectNoChildrenLeft();
}

TEST(Process, StopTokenCancelsTheRun) {
    // A stop requested before the run still gives a full result, cancelled and killed by SIGKILL,
    // and not an exception or an empty status.
    std::stop_source alreadyStopped;
    alreadyStopped.request_stop();
    ProcessResult early = runProcess(command({"/bin/sleep", "60"}), alreadyStopped.get_token());
    EXPECT_TRUE(early.cancelled);
    EXPECT_EQ(early.status, ExitStatus::signaled(SIGKILL));

    std::stop_source source;
    Process process = Process::start(command({"/bin/sleep", "60"}));
    // The request may land before wait() begins or while it is blocked, and both have to cancel
    // the run. `source` is declared first, so it outlives the thread that refers to it.
    std::jthread requester([&source] { source.request_stop(); });
    ProcessResult result = process.wait(source.get_token());
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, ExitStatus::signaled(SIGKILL));
    expectNoChildrenLeft();
}

TEST(Process, ChildInheritsNoOtherDescriptors) {
    // F_DUPFD returns the lowest free descriptor from 100 up and leaves close-on-exec off, so this
    // one would reach the child unless the start closes it. The next check confirms that flag.
    FileDescriptor leaked(::fcntl(STDERR_FILENO, F_DUPFD, 100));
    ASSERT_GE(leaked.get(), 100);
    ASSERT_EQ(::fcntl(leaked.get(), F_GETFD), 0) << "the descriptor must survive exec unless closed";

    ProcessResult listing = runProcess(command({"/bin/ls", "/proc/self/fd"}));
    EXPECT_EQ(listing.status, ExitStatus::exited(0));
    // 3 is the directory ls itself has open while listing.
    EXPECT_EQ(listing.standardOutput, "0\n1\n2\n3\n");

    // `test` is run by the shell itself, so /proc/self names the child, and the exact number is
    // probed as well as the listing above.
    ProcessResult probe =
        runProcess(shell(fmt::format("test -e /proc/self/fd/{} && echo open || echo closed", leaked.get())));
    EXPECT_EQ(probe.standardOutput, "closed\n");
    expectNoChildrenLeft();
}

TEST(Process, ChildStartsWithDefaultSignalsAndEmptyMask) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previousMask;
    // Blocked signals and ignored ones both survive an exec, so the child would inherit these two
    // settings unless they were reset for it.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previousAction), 0);

    // Has to run while both settings are in force. `grep` reads its own status file, and the
    // settings are put back before the result is checked, so a failure can't carry them into other
    // tests.
    ProcessResult result = runProcess(command({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}));

    ::sigaction(SIGTERM, &previousAction, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    EXPECT_EQ(result.standardOutput, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    expectNoChildrenLeft();
}

TEST(Process, HandleGivesThePidAndAlwaysReaps) {
    // Kept outside the block because the pid is looked at after its handle is gone.
    pid_t abandoned = 0;
    {
        Process process = Process::start(command({"/bin/sleep", "60"}));
        abandoned = process.pid();
        const std::optional<ProcessFacts> facts = testing::factsOnceExecuted(abandoned);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->parentPid, ::getpid());
        EXPECT_EQ(facts->arguments, (std::vector<std::string>{"/bin/sleep", "60"}));
    }
    errno = 0;
    // The handle went out of scope without a wait(), so its destructor had to end the child and
    // reap it. A child still sleeping would give 0 here, and one dead but unreaped its pid.
    EXPECT_EQ(::waitpid(abandoned, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    Process killed = Process::start(command({"/bin/sleep", "60"}));
    killed.kill();
    ProcessResult first = killed.wait();
    EXPECT_EQ(first.status, ExitStatus::signaled(SIGKILL));
    EXPECT_FALSE(first.timedOut || first.cancelled);
    // There is no child left to wait for by now, so the second wait() has to give the first result
    // again.
    EXPECT_EQ(killed.wait(), first);
    // The child has been reaped and the kernel may give its pid to another process, so a late
    // kill() has to return quietly.
    killed.kill();
    expectNoChildrenLeft();
}

TEST(Process, ExitStatusDescribesItself) {
    EXPECT_EQ(ExitStatus::exited(3).description(), "exit code 3");
    EXPECT_EQ(ExitStatus::signaled(SIGKILL).description(), "killed by signal 9 (Killed)");
    EXPECT_TRUE(ExitStatus::exited(0).succeeded());
    // The number 0 alone isn't success: it has to be an exit code and not a signal number.
    EXPECT_FALSE(ExitStatus::signaled(0).succeeded());
}

}  // namespace
}  // namespace glim::sys

namespace glim::sys {
namespace {

// The pid a shell child wrote to a file, once the file is complete.
std::optional<pid_t> awaitPidFile(const std::filesystem::path& file) {
    // Stays empty when eventually() gives up, so callers check it before using the pid. The script
    // has to rename the finished file into place, or part of a number could be read.
    std::optional<pid_t> pid;
    eventually([&] {
        std::ifstream stream(file);
        pid_t read = 0;
        if (stream >> read) pid = read;
        return pid.has_value();
    });
    return pid;
}

TEST(Process, DiscardedStandardErrorGoesToDevNull) {
    // `readlink` inherits the shell's descriptor 2 and prints where it leads, which proves that
    // the stream goes to /dev/null and isn't just captured and dropped. Its line follows "out"
    // directly, giving "out/dev/null".
    ProcessOptions options = shell("printf out; printf err >&2; readlink /proc/self/fd/2");
    options.standardError = ErrorOutput::discard;
    ProcessResult result = runProcess(options);
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    EXPECT_EQ(result.standardOutput, "out/dev/null\n");
    EXPECT_EQ(result.standardError, "");
    expectNoChildrenLeft();
}

TEST(Process, ObserverSeesEveryChunkBeforeTheLimitApplies) {
    // 300 KiB is more than a pipe usually holds at once, so the observer has to be called several
    // times and see the pieces in order.
    std::string output = patternBytes(300 * 1024);
    TemporaryDirectory directory;
    std::filesystem::path source = directory.path() / "bytes";
    std::ofstream(source, std::ios::binary) << output;

    ProcessOptions options = command({"/bin/cat", source.string()});
    options.stdoutLimit = 1000;
    std::string observed;
    std::thread::id observerThread;
    // Runs on the thread that called runProcess(), as checked at the end, so it can change the
    // test's locals without a lock.
    options.outputObserver = [&](std::string_view chunk) {
        observed.append(chunk);
        observerThread = std::this_thread::get_id();
    };
    ProcessResult result = runProcess(options);
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    EXPECT_TRUE(result.stdoutTruncated);
    // The limit cuts what is stored to 1000 bytes but not what the observer gets, which is the
    // whole file.
    EXPECT_EQ(result.standardOutput, output.substr(0, 1000));
    EXPECT_TRUE(observed == output) << "observed " << observed.size() << " bytes";
    EXPECT_EQ(observerThread, std::this_thread::get_id());
}

TEST(Process, OverflowCanKillTheGroupAtOnce) {
    // The ten digits pass the limit of 4 at once, and the sleep then keeps the process alive, so a
    // quick end can only come from the kill on overflow.
    ProcessOptions options = shell("printf 0123456789; exec sleep 60");
    options.stdoutLimit = 4;
    options.stdoutOverflow = OutputOverflow::killGroup;
    // A backstop for when the overflow kill doesn't happen: the run would then end after 30 s with
    // `timedOut` set, and both checks below would fail without the full minute's sleep.
    options.timeLimit = 30s;
    auto started = std::chrono::steady_clock::now();
    ProcessResult result = runProcess(options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_TRUE(result.stdoutTruncated);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "0123");
    EXPECT_EQ(result.status, ExitStatus::signaled(SIGKILL));
    expectNoChildrenLeft();
}

TEST(Process, ReportsInputTheChildDidNotTake) {
    const std::string large = patternBytes(4 * mebibyte);
    struct Case {
        const char* name;
        ProcessOptions options;
        bool incomplete;
    };
    // Four MiB don't fit in a pipe, so input that a child leaves unread stays with the parent and
    // can be noticed. Empty input isn't incomplete even though `true` never reads, as there was
    // nothing to take. The "closed unread" child goes on for 0.2 s after closing its input, so the
    // broken pipe is met while it is still alive.
    const std::vector<Case> cases = {
        {"read in full", withInput(command({"/bin/cat"}), large), false},
        {"no input at all", command({"/bin/true"}), false},
        {"empty input", withInput(command({"/bin/true"}), ""), false},
        {"closed unread", withInput(shell("exec 0<&-; sleep 0.2"), large), true},
        {"partly read", withInput(command({"/usr/bin/head", "-c", "10"}), large), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(runProcess(test.options).inputIncomplete, test.incomplete);
    }
    expectNoChildrenLeft();
}

TEST(Process, GroupAfterExitDecidesWhetherABackgroundProcessSurvives) {
    for (GroupAfterExit policy : {GroupAfterExit::leave, GroupAfterExit::kill}) {
        TemporaryDirectory directory;
        std::filesystem::path pidFile = directory.path() / "background";
        // The background sleep has its streams sent to /dev/null, so it doesn't hold the output
        // pipe open and the run can end after "done" whichever policy applies.
        ProcessOptions options = shell(fmt::format(
            "sleep 60 </dev/null >/dev/null 2>&1 & echo $! > {0}.partial && mv {0}.partial {0}; echo done",
            pidFile.string()));
        options.groupAfterExit = policy;
        ProcessResult result = runProcess(options);
        EXPECT_EQ(result.status, ExitStatus::exited(0));
        EXPECT_EQ(result.standardOutput, "done\n");
        std::optional<pid_t> background = awaitPidFile(pidFile);
        ASSERT_TRUE(background);
        if (policy == GroupAfterExit::kill) {
            EXPECT_TRUE(eventually([&] { return processIsDead(*background); }));
        } else {
            // This holds for the `leave` policy. The survivor would sleep on for a minute, so the
            // test kills it afterwards.
            EXPECT_FALSE(processIsDead(*background));
            ::kill(*background, SIGKILL);
        }
    }
}

// The program raises its own soft descriptor limit; what it starts gets the desktop's back.
TEST(Process, ChildrenGetTheSoftDescriptorLimitThisProcessStartedWith) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max == RLIM_INFINITY || original.rlim_max < 1024)
        GTEST_SKIP() << "the hard descriptor limit leaves no room below it";
    rlimit lowered = original;
    // Half the hard limit is a value the raise has to move away from. With a hard limit of 4096
    // the soft one becomes 2048, raiseDescriptorLimit() returns 4096, and the child has to print
    // 2048.
    lowered.rlim_cur = original.rlim_max / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    // Has to come after the lowered limit is set, because that is the limit the child is expected
    // to get back.
    EXPECT_EQ(raiseDescriptorLimit(), original.rlim_max);
    const ProcessResult child = runProcess(shell("ulimit -Sn"));
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    ::setrlimit(RLIMIT_NOFILE, &original);

    // Checked after the first limits have been restored, so a failure here doesn't leave other
    // tests with changed ones.
    EXPECT_EQ(raised.rlim_cur, original.rlim_max);
    EXPECT_EQ(child.standardOutput, fmt::format("{}\n", lowered.rlim_cur));
}

}  // namespace
}  // namespace glim::sys
