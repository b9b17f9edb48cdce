/*
 * Starts the installed launcher as a real process in front of a small shell script and tests it
 * from both sides. One side is the bridge socket that it opens under CODEX_HOME, to which raw
 * frames are sent over a fresh connection each time. The other is the launcher's own input, output
 * and exit status, which must be those of the script behind it. The processes run on their own
 * time, so the tests poll for their effects, up to one common limit.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"
#include "GlimAdapterCodex/tests/InstalledLauncher.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/UnixAddress.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using glim::testing::eventually;

// An upper limit for a hang, not a delay: the waits end as soon as their condition holds.
constexpr std::chrono::seconds patience{30};

// Writes the length as four bytes, lowest first, so 1000 (0x3e8) becomes e8 03 00 00. The length
// is separate from the body so that a test can announce a size that is not true.
std::string frame(const std::string& body, std::uint32_t length) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((length >> shift) & 0xff));
    return bytes + body;
}

std::string frame(const std::string& body) {
    return frame(body, static_cast<std::uint32_t>(body.size()));
}

// Returns the bare JSON text, which still has to go through frame. A fixed identifier is enough
// because each exchange sends one request on a connection of its own.
std::string request(const std::string& method, const nlohmann::json& params) {
    return nlohmann::json{{"type", "request"}, {"requestId", "R1"}, {"method", method}, {"params", params}}
        .dump();
}

// The launcher standing for a CLI that echoes its input: what it relays is visible, and its
// bridge socket can be talked to directly.
struct Launcher {
    // Declared first and so destroyed last: the folder with the script and the socket outlives the
    // child process.
    glim::testing::TemporaryDirectory root{"bridge"};
    std::optional<sys::PipedProcess> child;
    std::string bridges = root.path("codex/glim-questions");

    Launcher() {
        std::filesystem::create_directories(root.path("codex"));
        // With exec the shell is replaced by cat, so end of input reaches cat directly and ends
        // the CLI.
        const std::string echo = root.write("echo-cli", "#!/bin/sh\nexec cat\n");
        ::chmod(echo.c_str(), 0700);
        const std::string launcher = installLauncher(root.path("launcher"), echo);
        sys::ProcessOptions options;
        options.arguments = {launcher, "app-server"};
        // Both homes point into the temporary folder, which keeps the test away from the user's
        // own Codex data and puts the bridge folder where the member above expects it.
        options.environment = {"HOME=" + root.path(), "CODEX_HOME=" + root.path("codex"),
                               "PATH=/usr/bin:/bin"};
        child.emplace(sys::PipedProcess::start(options));
    }

    // An empty string means that there is no socket, which the test uses both to wait for the
    // start and to check the removal at the end.
    std::string socket() const {
        const auto sockets = DesktopQuestionClient::editorSockets(bridges);
        return sockets.empty() ? std::string() : sockets.front();
    }

    // What the bridge does with these bytes: "closed" when it hangs up without a word, else its
    // response's result type and what it says.
    std::string exchange(const std::string& bytes) const {
        sys::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = sys::UnixAddress::forPath(socket());
        if (::connect(fd.get(), address.get(), address.length) != 0) return "cannot connect";
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // One send may take just a part of the bytes, hence the loop. MSG_NOSIGNAL turns
            // writing to a closed connection into an error; otherwise the signal would kill the
            // test process.
            const ssize_t wrote = ::send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;  // the bridge may hang up before reading everything
            sent += static_cast<std::size_t>(wrote);
        }
        ::shutdown(fd.get(), SHUT_WR);
        // The writing side has been shut down by now, so a bridge waiting for the rest of a short
        // frame sees the end of input and does not wait on.
        std::string received;
        for (;;) {
            pollfd entry{.fd = fd.get(), .events = POLLIN, .revents = 0};
            if (::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) <= 0)
                return "hung";
            char buffer[4096];
            const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
            // Zero is an orderly end and a negative value an error such as a reset, which can
            // occur when the bridge closes with bytes unread. Both count as the end of the answer.
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        if (received.size() < 4) return "closed";
        // Skips the four length bytes and parses the rest as one message, so a second frame after
        // it would make the parse fail.
        const nlohmann::json response = nlohmann::json::parse(received.substr(4));
        return response.value("resultType", "") + " " +
               (response.contains("result") ? response["result"].dump() : response.value("error", ""));
    }
};

// What a process of this user that found the socket might send: every malformed frame is dropped
// without an answer and the bridge goes on serving; well-formed requests it cannot honour get a
// failure, never an exception.
TEST(EditorBridgeFramesTests, BadFramesAreDroppedAndTheBridgeGoesOn) {
    Launcher launcher;
    // The launcher has only just been started, so its socket may not exist yet.
    ASSERT_TRUE(eventually([&] { return !launcher.socket().empty(); }, patience));
    struct stat status {};
    ASSERT_EQ(::lstat(launcher.socket().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::status(launcher.bridges).permissions(), std::filesystem::perms::owner_all);

    const std::string question = request("glim/question", {{"threadId", "t"}, {"callId", "c"}});
    // Of the false lengths, one is a byte over the 16 MiB limit and one, 1000, is more than the
    // question's body holds, so that frame never completes. The header cut short gives its size
    // explicitly because of the zero byte in it.
    const std::vector<std::pair<const char*, std::string>> frames = {
        {"length zero", frame("", 0)},
        {"length past 16 MiB", frame("{}", (1u << 24) + 1)},
        {"length far past what comes", frame(question, 1000)},
        {"header cut short", std::string("\x05\x00", 2)},
        {"not JSON", frame("hello")},
        {"an array", frame("[1]")},
        {"NaN",
         frame(R"({"type":"request","requestId":"R1","method":"glim/question","params":{"threadId":NaN}})")},
        {"invalid UTF-8", frame("{\"type\":\"request\",\"requestId\":\"\xC3\x28\"}")},
        {"nested a million deep", frame(std::string(1000000, '[') + std::string(1000000, ']'))},
        {"no request type", frame(R"({"requestId":"R1","method":"glim/question","params":{}})")},
        {"request id a number",
         frame(R"({"type":"request","requestId":1,"method":"glim/question","params":{}})")},
        {"params a list",
         frame(R"({"type":"request","requestId":"R1","method":"glim/question","params":[]})")},
    };
    for (const auto& [name, bytes] : frames) {
        SCOPED_TRACE(name);
        // Every frame uses a new connection, so each exchange after the first also shows that the
        // bridge survived the one before.
        EXPECT_EQ(launcher.exchange(bytes), "closed");
    }
    // A question that cannot be looked up is still answered with success, and the state says why:
    // "unavailable" for a callId that is no string, "absent" for an unknown thread.
    const std::vector<std::tuple<const char*, std::string, std::string>> requests = {
        {"unknown method", frame(request("glim/delete", {{"path", "/"}})), "failure not accepted"},
        {"answer for a thread never seen",
         frame(request(
             "glim/answer",
             {{"threadId", "t"}, {"callId", "c"}, {"turnId", "u"}, {"replies", nlohmann::json::array()}})),
         "failure not accepted"},
        {"call identifier not a string", frame(request("glim/question", {{"threadId", "t"}, {"callId", 5}})),
         R"(success {"state":"unavailable"})"},
        {"a question of no thread", frame(question), R"(success {"state":"absent"})"},
    };
    for (const auto& [name, bytes, expected] : requests) {
        SCOPED_TRACE(name);
        EXPECT_EQ(launcher.exchange(bytes), expected);
    }

    // Meanwhile the CLI's bytes pass both ways untouched, JSON or not.
    const std::string line = "not json \xff but passed on\n";
    launcher.child->write(line);
    std::string echoed;
    ASSERT_TRUE(eventually(
        [&] {
            char buffer[256];
            // The echo may arrive in pieces, so they are collected until the full length is there;
            // the exact comparison follows afterwards.
            const ssize_t got = ::read(launcher.child->outputFd(), buffer, sizeof buffer);
            if (got > 0) echoed.append(buffer, static_cast<std::size_t>(got));
            return echoed.size() >= line.size();
        },
        patience));
    EXPECT_EQ(echoed, line);
    // Closing the input ends cat, and the launcher must then exit as well and take its socket with
    // it.
    launcher.child->closeInput();
    EXPECT_TRUE(eventually([&] { return launcher.child->hasExited(); }, patience));
    EXPECT_TRUE(launcher.socket().empty());
}

// The CLI's exit status is the launcher's, also while the editor's input is still open.
TEST(EditorBridgeFramesTests, TheCliExitStatusPassesThrough) {
    glim::testing::TemporaryDirectory root{"bridge"};
    // The script never reads its input, so its exit does not depend on anything the editor sends.
    const std::string cli = root.write("failing-cli", "#!/bin/sh\necho ready\nexit 3\n");
    ::chmod(cli.c_str(), 0700);
    const std::string launcher = installLauncher(root.path("launcher"), cli);
    int sides[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sides), 0);
    // This end stays open in the test for the whole run, so the launcher never sees the end of its
    // input. If it waited for that before exiting, the time limit would be reached.
    sys::FileDescriptor editorEnd(sides[0]);
    sys::FileDescriptor launcherEnd(sides[1]);
    sys::ProcessOptions options;
    options.arguments = {launcher, "app-server"};
    options.environment = {"HOME=" + root.path(), "CODEX_HOME=" + root.path(), "PATH=/usr/bin:/bin"};
    options.input = sys::InputDescriptor{launcherEnd.get()};
    options.timeLimit = patience;
    const sys::ProcessResult result = sys::runProcess(options);
    // The status 3 is the script's own. Standard error is added to the message because a launcher
    // that failed by itself would explain the failure there.
    EXPECT_EQ(result.status, sys::ExitStatus::exited(3)) << result.standardError;
    EXPECT_EQ(result.standardOutput, "ready\n");
    EXPECT_EQ(result.standardError, "");
}

}  // namespace
}  // namespace glim::codex
