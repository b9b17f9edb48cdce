/*
 * Checks how a message is delivered to a session over its Unix socket: the JSON line that is
 * written, the refusals before and after connecting, and the timeout when nobody reads. sessionAt
 * builds a target and failureOf turns the outcome into a string, so success and failure are
 * compared alike. The listeners live in the test process itself, so the process at the other end
 * of a connection has the pid that sessionAt fills in by default.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Recovery/MessageDelivery.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

const std::string session = "a7008057-8ce8-41bc-baab-dbdc8fa33d73";
const std::string message = "0B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

RecoverySession sessionAt(const std::string& path, pid_t pid = ::getpid()) {
    RecoverySession made;
    made.pid = pid;
    made.sessionId = session;
    made.messagingSocketPath = path;
    made.peerProtocol = 1;
    return made;
}

// Catches RecoveryFailure alone; an exception of another type escapes and fails the calling test.
std::string failureOf(const RecoverySession& target, const std::string& prompt = "Continue.") {
    try {
        MessageDelivery::deliver(target, message, prompt);
    } catch (const RecoveryFailure& failure) {
        return failure.what();
    }
    return "delivered";
}

// A socket path of exactly `bytes` bytes inside `folder`.
std::string pathOfLength(const std::string& folder, std::size_t bytes) {
    const std::string stem = folder + "/";
    // The 5 is the length of ".sock". With a 20-byte folder and 103 bytes wanted, the stem takes
    // 21 and 77 letters fill the gap. The subtraction is unsigned, so `bytes` must be at least the
    // stem plus 5 or it wraps round.
    return stem + std::string(bytes - stem.size() - 5, 's') + ".sock";
}

TEST(MessageDelivery, TheRecordIsOneCompactObjectWithSixMembersAndALineFeed) {
    glim::testing::TemporaryDirectory folder("glim-md");
    // 103 bytes is the longest path delivery takes; the next test has 104 refused.
    const std::string path = pathOfLength(folder.path(), 103);
    sys::UnixListener listener = sys::UnixListener::listen(path);
    std::string received;
    // Both waits are bounded, so a delivery that never connects leaves `received` empty instead of
    // blocking the join. The main thread reads `received` only after that join.
    std::thread reader([&] {
        std::optional<sys::UnixSocket> peer = listener.accept(std::chrono::seconds(5));
        if (peer) received = peer->readLine(1 << 20, std::chrono::seconds(5)).text;
    });
    EXPECT_EQ(failureOf(sessionAt(path), "Go on / finish"), "delivered");
    reader.join();
    const nlohmann::json record = nlohmann::json::parse(received);
    EXPECT_EQ(record, (nlohmann::json{{"type", "user"},
                                      {"session_id", session},
                                      {"uuid", message},
                                      {"msg_id", message},
                                      {"from", "GlimAgents quota recovery"},
                                      {"message", {{"role", "user"}, {"content", "Go on / finish"}}}}));
    const std::string bytes = MessageDelivery::messageRecord(session, message, "x");
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1);
}

TEST(MessageDelivery, RefusalsBeforeAndAfterConnecting) {
    glim::testing::TemporaryDirectory folder("glim-md");
    const std::string good = folder.path("good.sock");
    sys::UnixListener listener = sys::UnixListener::listen(good);
    const std::string shared = folder.path("shared.sock");
    sys::UnixListener sharedListener = sys::UnixListener::listen(shared);
    ::chmod(shared.c_str(), 0660);
    const std::string link = folder.path("link.sock");
    // The link leads to a socket that would be accepted, so the refusal can only concern the link
    // itself.
    std::filesystem::create_symlink(good, link);
    const std::string tooLong = pathOfLength(folder.path(), 104);
    // A real listener is bound at the long path, which Linux permits, so the length is the one
    // thing left to refuse.
    sys::UnixListener longListener = sys::UnixListener::listen(tooLong);
    // The listener is gone at the end of its block, but the case expects its socket file to
    // remain: the file checks pass and the connection itself is refused.
    const std::string orphan = folder.path("orphan.sock");
    { sys::UnixListener closed = sys::UnixListener::listen(orphan); }
    RecoverySession noPath = sessionAt(good);
    noPath.messagingSocketPath.reset();

    struct Case {
        const char* name;
        RecoverySession target;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"no path", noPath, "Messaging socket is unavailable"},
        {"missing", sessionAt(folder.path("none.sock")),
         "Messaging socket is not private and owned by this user"},
        {"mode 0660", sessionAt(shared), "Messaging socket is not private and owned by this user"},
        {"a symbolic link", sessionAt(link), "Messaging socket is not private and owned by this user"},
        {"a regular file", sessionAt(folder.write("file.sock", "")),
         "Messaging socket is not private and owned by this user"},
        {"104 bytes", sessionAt(tooLong), "Messaging socket path is too long"},
        {"no listener", sessionAt(orphan), "Could not connect: Connection refused"},
        {"another process", sessionAt(good, ::getppid()), "Messaging socket belongs to a different process"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.target), c.failure) << c.name;
    // Only root may give a file to another owner. This runs last because `good` cannot be used for
    // delivery afterwards.
    if (::getuid() == 0) {
        ASSERT_EQ(::lchown(good.c_str(), 65534, 65534), 0);
        EXPECT_EQ(failureOf(sessionAt(good)), "Messaging socket is not private and owned by this user")
            << "another owner";
    }
}

TEST(MessageDelivery, APeerThatNeverReadsEndsInASendTimeout) {
    glim::testing::TemporaryDirectory folder("glim-md");
    const std::string path = folder.path("slow.sock");
    sys::UnixListener listener = sys::UnixListener::listen(path);
    const auto started = std::chrono::steady_clock::now();
    // Nobody accepts or reads, so the 1 MiB prompt fills the socket buffers and the send blocks
    // until its time limit.
    EXPECT_EQ(failureOf(sessionAt(path), std::string(1024 * 1024, 'x')),
              "Could not send timeout: Connection timed out");
    // The text alone would not prove that the send waited. There is no upper bound, so a slow
    // machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
}

}  // namespace
}  // namespace glim::claude
