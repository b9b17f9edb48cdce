/*
 * Starts real programs with their input and output on pipes, talks to them while they run, and
 * checks that none is left behind. The tests read through readSome(), which stops at a byte count
 * or at the end of the output, so they can follow a child that is still alive. end() has to leave
 * the child dead and reaped, which isGone() confirms from the kernel's side.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::sys {
namespace {

// Everything the child writes until `expected` bytes arrived or its output ends.
std::string readSome(const PipedProcess& child, std::size_t expected) {
    std::string text;
    char buffer[4096];
    while (text.size() < expected) {
        // The 20 s apply to each wait for more output and not to the whole call. If they run out,
        // the text so far is returned, and the caller's comparison shows what is missing.
        pollfd ready{.fd = child.outputFd(), .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 20000) <= 0) break;
        const ssize_t got = ::read(child.outputFd(), buffer, sizeof buffer);
        // Readiness is a hint: the read may still find nothing or be interrupted by a signal, and
        // then the poll is repeated.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) break;
        // One read can bring more than was still expected, so the result may be longer than
        // `expected`.
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

ProcessOptions options(std::vector<std::string> arguments,
                       std::vector<std::string> environment = {"PATH=/usr/bin:/bin"}) {
    ProcessOptions made;
    made.arguments = std::move(arguments);
    made.environment = std::move(environment);
    made.lookup = ExecutableLookup::searchPath;
    return made;
}

// waitpid() returns 0 for a running child and the pid for a dead one not yet reaped. ECHILD
// therefore means that somebody has reaped it already. The call would itself reap a dead child, so
// a second call could answer differently.
bool isGone(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(PipedProcessTests, TalksToTheChildOverItsPipesWhileItRuns) {
    PipedProcess child = PipedProcess::start(options({"cat"}));
    child.write("first line\n");
    EXPECT_EQ(readSome(child, 11), "first line\n");
    child.write("second\n");
    EXPECT_EQ(readSome(child, 7), "second\n");
    const pid_t pid = child.pid();
    child.end();
    EXPECT_TRUE(child.hasExited());
    EXPECT_TRUE(isGone(pid));
}

TEST(PipedProcessTests, StandardErrorIsNotMixedIntoTheOutput) {
    PipedProcess child = PipedProcess::start(options({"sh", "-c", "echo noise >&2; echo out"}));
    // Asks for more than the 4 bytes of "out\n", so the read goes on to the end of the output and
    // stray error text would be seen.
    EXPECT_EQ(readSome(child, 100), "out\n");
}

TEST(PipedProcessTests, AChildIgnoringTerminationIsKilledAndReaped) {
    PipedProcess child =
        PipedProcess::start(options({"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}));
    // The script prints "ready" after setting its trap, so from here on a termination signal is
    // sure to be ignored.
    EXPECT_EQ(readSome(child, 6), "ready\n");
    const pid_t pid = child.pid();
    child.end();
    EXPECT_TRUE(isGone(pid));
}

TEST(PipedProcessTests, WritingToAChildThatStoppedReadingFailsInsteadOfKillingUs) {
    PipedProcess child = PipedProcess::start(options({"true"}));
    // `true` writes nothing, so this returns empty once the child's output closes.
    readSome(child, 1);
    while (!child.hasExited()) ::usleep(1000);
    std::string large(1 << 20, 'x');
    EXPECT_THROW(child.write(large), SystemError);
}

TEST(PipedProcessTests, TheExecutableIsFoundOnThePathWhateverItsName) {
    glim::testing::TemporaryDirectory bin{"glim-piped"};
    // One name looks like an option and the other like an environment assignment, so a tool that
    // was handed the name on its command line could misread either.
    for (const std::string name : {"-dash-first", "has=equals"}) {
        const std::string path = bin.write(name, "#!/bin/sh\necho \"$0 $1\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        PipedProcess child =
            PipedProcess::start(options({name, "arg"}, {"PATH=" + bin.path() + ":/usr/bin:/bin"}));
        // The script prints its own path first, which differs between runs, so just the argument
        // after it is checked.
        EXPECT_NE(readSome(child, 1000).find(" arg\n"), std::string::npos) << name;
    }
}

TEST(PipedProcessTests, AProgramThatCannotStartThrows) {
    EXPECT_THROW(PipedProcess::start(options({"glim-no-such-program-anywhere"})), Error);
}

}  // namespace
}  // namespace glim::sys
