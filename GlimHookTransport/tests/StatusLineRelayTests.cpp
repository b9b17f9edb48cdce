/*
 * Checks the relay that sits between a harness and its status line command: it records the status
 * in the spool, passes the same input to the wrapped command and ends with that command's status.
 * The fixture tests call StatusLineRelay::run inside the test process, with files as its three
 * streams and a fixed host stamp. The process tests start the real helper through runHelper, which
 * covers its argument parsing and exit status too. Commands are passed in Base64, as the relay
 * expects them.
 */
#include "GlimHookTransport/Relay/StatusLineRelay.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "GlimHookTransport/tests/RelaySupport.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;

class StatusLineRelayTest : public ::testing::Test {
protected:
    // Declared first because the spool's path is taken from it, and members are initialized in
    // order of declaration.
    glim::testing::TemporaryDirectory directory{"glim-sl"};
    const std::string spool = directory.path("spool.jsonl");
    // Carries an event name and a glim_native field of its own, so a test can see the relay
    // replace the first and leave out the second.
    const std::string status =
        R"({"session_id":"s","hook_event_name":"Other","model":{"id":"m"},"glim_native":1})";

    struct Result {
        std::int32_t status;
        std::string output;
        std::string error;
    };

    // Files stand in for the harness's pipes, so a command can write any amount with nobody
    // reading along. Each call overwrites the input and truncates both outputs, but leaves the
    // spool as it is.
    Result run(const std::optional<std::string>& passthrough, const std::string& input,
               Environment environment = {}) {
        const std::string inputPath = directory.write("input", input);
        sys::FileDescriptor in(::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC));
        sys::FileDescriptor out(
            ::open(directory.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        sys::FileDescriptor err(
            ::open(directory.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The fixed stamp replaces a look at the real process tree; its 77 and 5 come back as
        // glim_process_id and glim_process_started_at in the spooled payload.
        RelayProcess process{std::move(environment), [](const Environment&) { return HostStamp{{}, 77, 5}; }};
        const std::int32_t code =
            StatusLineRelay::run(spool, passthrough, in.get(), out.get(), err.get(), process);
        return {code, readWhole(directory.path("out")), readWhole(directory.path("err"))};
    }
};

TEST_F(StatusLineRelayTest, TheStatusIsSpooledAndTheWrappedCommandShowsIt) {
    // The shell's `read` takes one line without its line feed, so the feed added to the input is
    // missing from what is shown. The exit status 3 and the text on standard error must come
    // through as well.
    const Result result = run(
        sys::base64Encode("read line; printf 'shown %s' \"$line\"; echo oops >&2; exit 3"), status + "\n");
    EXPECT_EQ(result.status, 3);
    // The command sees the input unchanged, still with the event name "Other"; only the spooled
    // copy is rewritten.
    EXPECT_EQ(result.output, "shown " + status);
    EXPECT_EQ(result.error, "oops\n");
    const std::vector<std::string> lines = spoolLines(spool);
    ASSERT_EQ(lines.size(), 1u);
    // The event name is replaced in its place, glim_native is gone, and the stamp follows the
    // fields that were kept.
    EXPECT_NE(
        lines[0].find(R"("payload":{"session_id":"s","hook_event_name":"StatusLine","model":{"id":"m"},)"
                      R"("glim_process_id":77,"glim_process_started_at":5})"),
        std::string::npos)
        << lines[0];
}

TEST_F(StatusLineRelayTest, WhatCannotRunEndsQuietly) {
    struct Case {
        const char* name;
        std::optional<std::string> passthrough;
        std::string input;
        std::int32_t status;
        std::size_t spooled;
    };
    // In the first four rows there is no command to run, yet the status is recorded and the relay
    // ends with 0. Input that is no JSON object still reaches the command, but is not recorded. A
    // command killed by SIGTERM gives 128 + 15 = 143, as a shell would report it.
    const std::vector<Case> cases = {
        {"no command", std::nullopt, status, 0, 1},
        {"not Base64", std::string("not base64!"), status, 0, 1},
        {"an empty command", std::string(""), status, 0, 1},
        {"not UTF-8", sys::base64Encode("echo \xff"), status, 0, 1},
        {"input that is no object", sys::base64Encode("cat"), "[1]", 0, 0},
        {"a command killed by a signal", sys::base64Encode("kill -TERM $$"), "", 128 + SIGTERM, 0},
    };
    // The rows share one fixture, so the spool is removed before each; a line left by an earlier
    // row would spoil the rows that expect none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(spool.c_str());
        const Result result = run(c.passthrough, c.input);
        EXPECT_EQ(result.status, c.status);
        // Only the `cat` row prints anything. The conversion to std::string makes this a
        // comparison of text, not of pointers.
        EXPECT_EQ(result.output, c.name == std::string("input that is no object") ? "[1]" : "");
        EXPECT_EQ(spoolLines(spool).size(), c.spooled);
    }
}

TEST_F(StatusLineRelayTest, AnUnusableSpoolStillShowsTheLine) {
    // A folder passed as the spool cannot be opened for writing, not even by root, so recording is
    // bound to fail. The fixture's run() fixes the spool's path, hence the direct call below.
    const std::string folder = directory.path();
    const std::string input = directory.write("input", status);
    sys::FileDescriptor statusInput(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    sys::FileDescriptor out(
        ::open(directory.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // Standard error is the test's own here, so whatever the relay says about the spool is not
    // checked.
    const std::int32_t code = StatusLineRelay::run(folder, sys::base64Encode("echo line"), statusInput.get(),
                                                   out.get(), STDERR_FILENO, RelayProcess{});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readWhole(directory.path("out")), "line\n");
}

TEST_F(StatusLineRelayTest, InternalRunsRunTheCommandButSpoolNothing) {
    const Result result = run(sys::base64Encode("cat"), status, {{"GLIMAGENTS_INTERNAL_RUN", "1"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, status);
    // The spool must not even be created, which is more than having no lines.
    EXPECT_FALSE(fileExists(spool));
}

TEST(StatusLineRelayProcess, TheHelperExitsWithTheCommandsStatus) {
    glim::testing::TemporaryDirectory directory{"glim-sl"};
    const std::string spool = directory.path("spool.jsonl");
    // runHelper drops the internal-run marker from the inherited environment; with it the helper
    // would record nothing and the count below would fail.
    const sys::ProcessResult result = runHelper(
        {"statusline-relay", "--spool", spool, "--passthrough-base64", sys::base64Encode("cat; exit 4")},
        R"({"session_id":"s"})");
    EXPECT_EQ(result.status, sys::ExitStatus::exited(4));
    EXPECT_EQ(result.standardOutput, R"({"session_id":"s"})");
    ASSERT_EQ(spoolRecords(spool).size(), 1u);
    // The input names no event, so the relay must add the name, not just replace one.
    EXPECT_EQ(spoolRecords(spool)[0].at("payload").at("hook_event_name"), "StatusLine");
}

TEST(StatusLineRelayProcess, AStatusNoSpoolLineCanHoldIsShownAndSaidUnrecorded) {
    glim::testing::TemporaryDirectory directory{"glim-sl"};
    const std::string spool = directory.path("spool.jsonl");
    // 50 << 20 is 52428800 letters; with the 27 bytes around them the input is 52428827 bytes,
    // well above the 8388608 a spool line may hold.
    const std::string input = R"({"session_id":"s","cwd":")" + std::string(50 << 20, 'x') + R"("})";
    const sys::ProcessResult result = runHelper(
        {"statusline-relay", "--spool", spool, "--passthrough-base64", sys::base64Encode("wc -c; exit 4")},
        input);
    EXPECT_EQ(result.status, sys::ExitStatus::exited(4));
    // The count printed by `wc` proves that the command received the whole input, although none of
    // it was recorded.
    EXPECT_EQ(result.standardOutput, std::to_string(input.size()) + "\n");
    EXPECT_EQ(result.standardError,
              "glim: status line is longer than a spool line may be (8388608 bytes); it was not recorded\n");
    EXPECT_FALSE(fileExists(spool));
}

}  // namespace
}  // namespace glim::hooks
