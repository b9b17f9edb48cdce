#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/TcpStream.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace glim {
namespace {

using namespace std::chrono_literals;
using Invocation = IsolationProbe::Invocation;

// The literal is split after \x7F because the E that follows is a hexadecimal digit and would be
// read into the escape. The length of 7 counts that byte, the three letters and the three bytes
// after them.
const std::string elfHeader(
    "\x7F"
    "ELF\x02\x01\x01",
    7);

// One tool-free request, as a harness's model client would send it, with its answer read to the end.
void sendModelRequest(const IsolationProbeServer& server,
                      const std::string& body = R"({"model":"m","tools":[]})") {
    const std::string url = server.url();
    auto client = sys::TcpStream::connectLoopback(
        static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    // The length follows the body passed in, so a test can offer tools by changing the body alone.
    client.sendAll(fmt::format("POST /v1/messages?beta=true HTTP/1.1\r\ncontent-length: {}\r\n\r\n{}",
                               body.size(), body),
                   5s);
    std::string answer;
    // Waits until the server is done with the connection, so that a verification right after this
    // call sees the request.
    while (client.receiveSome(answer, 65536, 5s) == sys::ReceiveOutcome::received) {
    }
}

class IsolationProbeTest : public ::testing::Test {
protected:
    // The probe makes its directories under TMPDIR, so this keeps them where expectNoDirectoryLeft
    // looks.
    IsolationProbeTest() { environment_.set("TMPDIR", temporary_.path()); }

    // A fresh executable, so no other test's verdict applies to it.
    std::string executable(const std::string& name, const std::string& contents) {
        const std::string path = temporary_.write(name, contents);
        // Replaces the whole mode, leaving the owner read, write and execute and everyone else
        // nothing.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Counts its runs, remembers its directory, makes one tool-free request and verifies it.
    Invocation honest(std::function<void(IsolationProbeServer&)> afterwards = {}) {
        // The closure keeps this and changes the fixture, so it must not outlive the test. The
        // afterwards step is copied, and runs after the verification has passed: whatever it does
        // has to be caught by the check's own second look.
        return
            [this, afterwards](IsolationProbeServer& server, const std::string& directory, std::stop_token) {
                ++runs_;
                directories_.push_back(directory);
                EXPECT_TRUE(std::filesystem::is_directory(directory));
                sendModelRequest(server);
                server.verifyTraffic(1, "/v1/messages");
                if (afterwards) afterwards(server);
            };
    }

    // The sentence a check fails with, or "passed".
    std::string outcomeOf(const std::string& path, const Invocation& invocation, std::stop_token stop = {},
                          IsolationPurpose purpose = IsolationPurpose::watch,
                          const std::string& version = "2.1.328") {
        // Exceptions of other types are not caught, so a failure to read the executable reaches
        // the test as itself.
        try {
            // The manual clock stands still unless a test moves it, so a slow machine cannot set
            // off the check's timer.
            IsolationProbe::check(path, version, purpose, invocation, stop, clock_);
            return "passed";
        } catch (const CancellationError&) {
            return "cancelled";
        } catch (const ScriptExplainError& error) {
            // The kind must be unavailable whatever the invocation threw, even when that was a
            // runner's timeout.
            EXPECT_EQ(error.kind(), ScriptExplainError::Kind::unavailable);
            return error.description();
        }
    }

    void expectNoDirectoryLeft() const {
        for (const std::string& directory : directories_)
            EXPECT_FALSE(std::filesystem::exists(directory)) << directory;
        // Also finds directories that no invocation noted, by the prefix of their names.
        for (const auto& entry : std::filesystem::directory_iterator(temporary_.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("glim-isolation-")) << entry.path();
        }
    }

    testing::TemporaryDirectory temporary_{"glim-probe"};
    testing::ScopedEnvironment environment_;
    ManualClock clock_{Date{0}};
    int runs_ = 0;
    std::vector<std::string> directories_;
};

TEST_F(IsolationProbeTest, KeysOnlyElfExecutablesByLocationContentVersionAndPurpose) {
    // More than 3 MiB (3 << 20 is 3,145,728 bytes, plus the 7 of the header), so the digest must
    // cover a large file to its end.
    const std::string elf = executable("claude.exe", elfHeader + std::string(3 << 20, 'x'));
    const std::string link = temporary_.path("claude");
    std::filesystem::create_symlink(elf, link);
    // The invocation path loses its /./ but keeps the link, while path follows the link to
    // claude.exe.
    const auto key =
        IsolationProbe::makeKey(temporary_.path() + "/./claude", "2.1.328", IsolationPurpose::watch);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->invocationPath, link);
    EXPECT_EQ(key->path, std::filesystem::canonical(elf).string());
    EXPECT_EQ(key->digest, sys::sha256(elfHeader + std::string(3 << 20, 'x')));

    // None of these starts with the four ELF bytes; the short one breaks off after three. They get
    // no key rather than an error.
    for (const auto& [name, contents] : std::vector<std::pair<std::string, std::string>>{
             {"launcher", "#!/bin/sh\nexec claude.exe \"$@\"\n"},
             {"empty", ""},
             {"short",
              "\x7F"
              "EL"},
             {"mach-o", "\xCF\xFA\xED\xFE rest"},
         }) {
        EXPECT_EQ(IsolationProbe::makeKey(executable(name, contents), "1", IsolationPurpose::watch),
                  std::nullopt)
            << name;
    }

    EXPECT_NE(IsolationProbe::makeKey(link, "2.1.329", IsolationPurpose::watch), key);
    EXPECT_NE(IsolationProbe::makeKey(link, "2.1.328", IsolationPurpose::explain), key);
    // The file and its contents are the same as before; the key differs by the way the tool was
    // reached.
    EXPECT_NE(IsolationProbe::makeKey(elf, "2.1.328", IsolationPurpose::watch), key)
        << "another invocation path";
    const std::string other = executable("other.exe", elfHeader + "other");
    // The old link has to go first, since create_symlink fails on an existing name.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(other, link);
    const auto repointed = IsolationProbe::makeKey(link, "2.1.328", IsolationPurpose::watch);
    ASSERT_TRUE(repointed);
    EXPECT_EQ(repointed->invocationPath, key->invocationPath);
    EXPECT_NE(repointed->path, key->path);
    EXPECT_NE(repointed->digest, key->digest);
}

TEST_F(IsolationProbeTest, KeyFailuresPassThrough) {
    // A missing file is an error of the system, not a missing key, and check does not wrap it in
    // its own sentence.
    EXPECT_THROW(IsolationProbe::makeKey(temporary_.path("missing"), "1", IsolationPurpose::watch),
                 sys::SystemError);
    EXPECT_THROW(
        IsolationProbe::check(temporary_.path("missing"), "1", IsolationPurpose::watch, honest(), {}, clock_),
        sys::SystemError);
    std::stop_source stopped;
    // The stop is requested before the call, so makeKey must notice it by itself.
    stopped.request_stop();
    const std::string elf = executable("claude", elfHeader + "body");
    EXPECT_THROW(IsolationProbe::makeKey(elf, "1", IsolationPurpose::watch, stopped.get_token()),
                 CancellationError);
    // The check above failed while making its key, before it reached the invocation.
    EXPECT_EQ(runs_, 0);
}

TEST_F(IsolationProbeTest, APassedCheckIsRememberedPerKey) {
    const std::string elf = executable("claude", elfHeader + "remembered");
    EXPECT_EQ(outcomeOf(elf, honest()), "passed");
    EXPECT_EQ(outcomeOf(elf, honest()), "passed");
    EXPECT_EQ(runs_, 1) << "the second check started the server again";
    // Each changed part of the key costs one more run: Explain makes it 2 and version 2.1.329
    // makes it 3.
    EXPECT_EQ(outcomeOf(elf, honest(), {}, IsolationPurpose::explain), "passed");
    EXPECT_EQ(outcomeOf(elf, honest(), {}, IsolationPurpose::watch, "2.1.329"), "passed");
    EXPECT_EQ(runs_, 3);

    const std::string launcher = executable("launcher", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(outcomeOf(launcher, honest()), "passed");
    EXPECT_EQ(outcomeOf(launcher, honest()), "passed");
    // The launcher adds a run for each of its two checks, 3 + 2.
    EXPECT_EQ(runs_, 5) << "a launcher without a key is checked every time";
    expectNoDirectoryLeft();
}

TEST_F(IsolationProbeTest, FailuresNameThePurposeTheToolAndWhy) {
    const std::string unexpected =
        "Could not verify tool-free Watch with claude 2.1.328. The local check received an unexpected "
        "request or an "
        "advertised tool.";
    // The first two cases show that a check does not pass merely because its invocation returns:
    // the server must also have passed a verification.
    const struct {
        const char* name;
        Invocation invocation;
        std::string outcome;
    } cases[] = {
        {"never verified",
         [](IsolationProbeServer& server, const std::string&, std::stop_token) { sendModelRequest(server); },
         unexpected},
        {"nothing at all", [](IsolationProbeServer&, const std::string&, std::stop_token) {}, unexpected},
        {"one more request than verified",
         honest([](IsolationProbeServer& server) { sendModelRequest(server); }), unexpected},
        {"a late tool advertisement", honest([](IsolationProbeServer& server) {
             sendModelRequest(server, R"({"tools":[{"name":"Bash"}]})");
         }),
         unexpected},
        {"the marker after verifying",
         honest([](IsolationProbeServer& server) { std::ofstream(server.marker()) << ""; }), unexpected},
        {"the invocation's own failure",
         [](IsolationProbeServer&, const std::string&, std::stop_token) {
             throw AdapterError::io("Claude Code did not reject the isolated Watch tool attempt.");
         },
         "Could not verify tool-free Watch with claude 2.1.328. Claude Code did not reject the isolated "
         "Watch tool "
         "attempt."},
        {"a runner failure",
         [](IsolationProbeServer&, const std::string&, std::stop_token) {
             throw ScriptExplainError::timedOut(10);
         },
         "Could not verify tool-free Watch with claude 2.1.328. The explanation timed out after 10 seconds."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The case name goes into the contents and so into the digest. Without it, the pass
        // recorded at the end of one case would answer for the next.
        const std::string elf = executable("claude", elfHeader + test.name);
        EXPECT_EQ(outcomeOf(elf, test.invocation), test.outcome);
        EXPECT_EQ(outcomeOf(elf, honest()), "passed") << "a failed check was remembered";
    }
    // A script without a key is still checked, and the sentence takes its file name, version and
    // purpose.
    EXPECT_EQ(outcomeOf(executable("tool", "#!/bin/sh\n"),
                        {[](IsolationProbeServer&, const std::string&, std::stop_token) {}}, {},
                        IsolationPurpose::explain, "0.9"),
              "Could not verify tool-free Explain with tool 0.9. The local check received an unexpected "
              "request or an "
              "advertised tool.");
    expectNoDirectoryLeft();
}

TEST_F(IsolationProbeTest, AnExecutableRewrittenDuringItsCheckIsNotRemembered) {
    const std::string elf = executable("claude", elfHeader + "before");
    // The file is rewritten after the traffic was verified, so the traffic is in order and the
    // changed contents alone make the check fail.
    const Invocation rewriting =
        honest([&](IsolationProbeServer&) { std::ofstream(elf) << elfHeader << "after"; });
    EXPECT_EQ(
        outcomeOf(elf, rewriting),
        "Could not verify tool-free Watch with claude 2.1.328. The executable changed during its check.");
    EXPECT_EQ(outcomeOf(elf, honest()), "passed");
    EXPECT_EQ(outcomeOf(elf, honest()), "passed");
    // One run for the rewriting check and one for the first check of the new contents; the last
    // check was answered from memory.
    EXPECT_EQ(runs_, 2);
    expectNoDirectoryLeft();
}

// Waits for its stop token, as a harness run does until its runner is cancelled.
Invocation waitingForStop(std::vector<std::string>& directories) {
    return [&directories](IsolationProbeServer&, const std::string& directory, std::stop_token stop) {
        directories.push_back(directory);
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        // The condition is false throughout, so a stop request is what ends this wait.
        stopped.wait(lock, stop, [] { return false; });
        throw CancellationError();
    };
}

TEST_F(IsolationProbeTest, TheTimerEndsTheInvocationAfterFifteenSecondsOfContinuousTime) {
    for (bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "the machine slept" : "awake");
        // Different contents for each round, so the two rounds have different keys.
        const std::string elf = executable("claude", elfHeader + (suspended ? "slept" : "awake"));
        std::jthread advancing([&] {
            // The clock may move only once the check's timer is asleep on it; an earlier move
            // would not count towards its 15 seconds.
            ASSERT_TRUE(clock_.waitForSleepers(1, 10s));
            if (suspended) {
                // Time spent suspended counts: 15 seconds asleep and 1 awake make 16, past the
                // limit, though awake time alone would be far short of it.
                clock_.suspend(15s);
                clock_.advance(1s);
            } else {
                clock_.advance(14s);
                // After 14 seconds the timer must still be sleeping; the last second brings it to
                // 15.
                ASSERT_TRUE(clock_.waitForSleepers(1, 10s));
                clock_.advance(1s);
            }
        });
        // The invocation throws CancellationError here too, but the stop came from the timer, so
        // the check reports a timeout.
        EXPECT_EQ(
            outcomeOf(elf, waitingForStop(directories_)),
            "Could not verify tool-free Watch with claude 2.1.328. The local isolation check timed out.");
    }
    expectNoDirectoryLeft();
}

TEST_F(IsolationProbeTest, CancellationIsReportedUnwrapped) {
    const std::string elf = executable("claude", elfHeader + "cancelled");
    std::stop_source caller;
    const Invocation cancelling = [&](IsolationProbeServer& server, const std::string& directory,
                                      std::stop_token stop) {
        directories_.push_back(directory);
        sendModelRequest(server);
        caller.request_stop();
        // Read straight after the request, so the caller's stop must be passed on without delay.
        EXPECT_TRUE(stop.stop_requested()) << "the caller's stop reaches the invocation";
        // The invocation does not throw CancellationError itself, so the check has to look at the
        // caller's token to report the cancellation.
        server.verifyTraffic(1);
    };
    EXPECT_EQ(outcomeOf(elf, cancelling, caller.get_token()), "cancelled");

    std::stop_source another;
    std::jthread cancellingLater([&] {
        // Waits for the timer to be asleep, so that the stop arrives while the check is under way.
        ASSERT_TRUE(clock_.waitForSleepers(1, 10s));
        another.request_stop();
    });
    // The same invocation that gave a timeout above now gives a cancellation, because the caller
    // asked for the stop.
    EXPECT_EQ(outcomeOf(elf, waitingForStop(directories_), another.get_token()), "cancelled");
    EXPECT_EQ(outcomeOf(elf, honest()), "passed") << "a cancelled check was remembered";
    expectNoDirectoryLeft();
}

}  // namespace
}  // namespace glim
