/*
 * Tests both ends of LocalPort: a host that answers one line per request on a Unix socket, and the
 * client call that reports whether it got a reply, no reply or found no listener. Each fixture
 * test opens a host in its own temporary directory, and uses a raw UnixSocket where the client has
 * to stay silent or be refused. The host serves while the pointer from open() lives, so tests hold
 * it in a local declared after whatever its handler refers to. The last tests cover how the
 * directory and the path of a socket are chosen.
 */
#include "GlimSystem/Net/LocalPort.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/UnixAddress.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;
using Outcome = LocalPort::Exchange::Outcome;

// Answers with the size of the request, so a test can confirm that a very long one arrived in full
// from a short reply: "hello" gives "echo 5".
LocalPort::Handler echo() {
    return [](const std::string& request, std::stop_token) -> std::optional<std::string> {
        return "echo " + std::to_string(request.size());
    };
}

class LocalPortTest : public ::testing::Test {
protected:
    std::string path() const { return temporary_.path("port"); }

    testing::TemporaryDirectory temporary_{"glim-port"};
};

TEST_F(LocalPortTest, AnswersOneLineEachWay) {
    const auto port = LocalPort::open(path(), [](const std::string& request, std::stop_token) {
        return std::optional<std::string>("got " + request);
    });
    EXPECT_EQ(LocalPort::request(path(), "hello"), (LocalPort::Exchange{Outcome::replied, "got hello"}));
    EXPECT_EQ(LocalPort::request(path(), "again"), (LocalPort::Exchange{Outcome::replied, "got again"}));
}

TEST_F(LocalPortTest, NothingListeningIsNoListenerAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    // Limits long enough that waiting them out cannot pass for answering at once.
    EXPECT_EQ(LocalPort::request(path(), "x", {.sendTime = 60s, .replyTime = 60s}).outcome,
              Outcome::noListener);
    // Half of either limit: room for a slow machine, yet waiting out a limit still fails.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(LocalPortTest, ClosedPortLeavesNoSocketAndAnswersNothing) {
    // The host is destroyed as soon as it has opened, and it must take its socket file with it.
    LocalPort::open(path(), echo()).reset();
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_EQ(LocalPort::request(path(), "x").outcome, Outcome::noListener);
}

TEST_F(LocalPortTest, ASecondHostOnTheNameFails) {
    const auto port = LocalPort::open(path(), echo());
    EXPECT_THROW(LocalPort::open(path(), echo()), LocalPortTakenError);
    // The refused second open must leave the first host's socket in place and working.
    EXPECT_EQ(LocalPort::request(path(), "x").outcome, Outcome::replied);
}

TEST_F(LocalPortTest, ALeftoverSocketFileIsTakenOver) {
    { const UnixListener dead = UnixListener::listen(path()); }
    // A plain listener leaves its file behind, as a host that ended abruptly would. The rest of
    // the test means nothing without that file, hence the assertion.
    ASSERT_TRUE(std::filesystem::is_socket(path()));
    const auto port = LocalPort::open(path(), echo());
    EXPECT_EQ(LocalPort::request(path(), "x").outcome, Outcome::replied);
}

// Only a dead socket may be replaced. A regular file at the path makes open() fail and stays where
// it is.
TEST_F(LocalPortTest, SomethingElseAtThePathIsNotRemoved) {
    std::ofstream(path()) << "mine";
    EXPECT_ANY_THROW(LocalPort::open(path(), echo()));
    EXPECT_TRUE(std::filesystem::is_regular_file(path()));
}

TEST_F(LocalPortTest, RequestsUpToTheLimitAreAnswered) {
    const auto port = LocalPort::open(path(), echo());
    EXPECT_EQ(LocalPort::request(path(), std::string(65'536, 'a')),
              (LocalPort::Exchange{Outcome::replied, "echo 65536"}));
    // One byte over the limit gives noReply, not noListener, because the connection was made and
    // then closed without an answer. The port must go on serving afterwards.
    EXPECT_EQ(LocalPort::request(path(), std::string(65'537, 'a')).outcome, Outcome::noReply);
    EXPECT_EQ(LocalPort::request(path(), "after").outcome, Outcome::replied);
}

TEST_F(LocalPortTest, ASilentClientIsDroppedAtItsTimeAndTheNextServedMeanwhile) {
    const auto port = LocalPort::open(path(), echo(), LocalPort::Limits{.requestTime = 300ms});
    UnixSocket silent = UnixSocket::connect(path(), 1s);
    // The silent client connected first, so a reply here shows that the port does not wait for it.
    EXPECT_EQ(LocalPort::request(path(), "next").outcome, Outcome::replied);
    // The client waits far longer than the 300 ms request time, so the end of stream comes from
    // the port.
    EXPECT_EQ(silent.readLine(100, 20s).status, LineRead::Status::endOfStream);
}

TEST_F(LocalPortTest, AHandlerOutOfTimeIsStoppedAndItsAnswerDropped) {
    std::atomic<bool> stopped = false;
    const auto port = LocalPort::open(
        path(),
        [&](const std::string& request, std::stop_token stop) -> std::optional<std::string> {
            // The quick path lets the same port show that it still answers after a handler has run
            // out of time.
            if (request == "quick") return "quick";
            while (!stop.stop_requested()) std::this_thread::sleep_for(5ms);
            stopped = true;
            return "late";
        },
        LocalPort::Limits{.handlerTime = 200ms});
    EXPECT_EQ(LocalPort::request(path(), "slow").outcome, Outcome::noReply);
    EXPECT_EQ(LocalPort::request(path(), "quick"), (LocalPort::Exchange{Outcome::replied, "quick"}));
    // The client can get its noReply before the handler, which looks at its token every 5 ms,
    // notices the stop. This allows up to 500 times 10 ms, or 5 s, for that.
    for (int tries = 0; tries < 500 && !stopped; ++tries) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stopped);
}

TEST_F(LocalPortTest, NoReplyFromTheHandlerClosesTheConnection) {
    // An empty optional means no answer at all, so the connection closes without a line.
    const auto port = LocalPort::open(
        path(), [](const std::string&, std::stop_token) { return std::optional<std::string>(); });
    EXPECT_EQ(LocalPort::request(path(), "x").outcome, Outcome::noReply);
}

TEST_F(LocalPortTest, TheClientGivesUpOnASlowReply) {
    std::promise<void> release;
    auto released = release.get_future().share();
    const auto port = LocalPort::open(path(), [released](const std::string&, std::stop_token) {
        // Ignores its stop token on purpose: only the client's own limit of 200 ms can end the
        // request.
        released.wait();
        return std::optional<std::string>("late");
    });
    EXPECT_EQ(LocalPort::request(path(), "x", LocalPort::ClientLimits{.replyTime = 200ms}).outcome,
              Outcome::noReply);
    // Frees the handler before the port is destroyed. The check above is an EXPECT, so this line
    // is reached even when it fails.
    release.set_value();
}

// Runs `body` on a thread of its own whose credentials alone are switched to another user, so the
// test process forks nothing while the port's thread runs. The kernel keeps credentials per
// thread; only the C library's wrappers change them for every thread at once.
template <class Body>
auto asAnotherUser(Body body) {
    // The launch policy forces a real thread, which takes the switched credentials with it when it
    // ends. get() hands the result, or the exception, back to the test.
    return std::async(std::launch::async,
                      [body] {
                          // The group goes first, because after giving up root the thread could no
                          // longer change it. Setting the real, effective and saved ids together
                          // leaves no way back.
                          if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
                              ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
                              throw std::runtime_error("could not switch the thread's user");
                          return body();
                      })
        .get();
}

TEST_F(LocalPortTest, IdlePeersNeitherDelayARequestNorOutliveTheirTime) {
    // One at a time, these would hold a request up for 20 times the request time.
    const auto port = LocalPort::open(path(), echo(), {.requestTime = 2s});
    std::vector<UnixSocket> idle;
    for (int index = 0; index < 20; ++index) idle.push_back(UnixSocket::connect(path(), 5s));
    // Serving the 20 idle peers in turn would take 20 times 2 s, or 40 s, twice what this client
    // waits.
    EXPECT_EQ(LocalPort::request(path(), "x", {.replyTime = 20s}).outcome, Outcome::replied);
    for (UnixSocket& peer : idle) {
        LineRead read;
        // A reset or a timeout would throw, so this also requires that idle peers get a plain end
        // of stream.
        EXPECT_NO_THROW(read = peer.readLine(1024, 20s));
        EXPECT_EQ(read.status, LineRead::Status::endOfStream);
    }
}

// The directory is opened to 0755 and the socket to 0666, so file permissions let the other user
// connect and the refusal has to come from the port.
TEST_F(LocalPortTest, APeerOfAnotherUserIsClosedUnread) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    std::atomic<int> served = 0;
    const auto port = LocalPort::open(path(), [&](const std::string&, std::stop_token) {
        ++served;
        return std::optional<std::string>("answer");
    });
    ::chmod(temporary_.path().c_str(), 0755);
    ::chmod(path().c_str(), 0666);
    // A raw connection: our own client would refuse this host before sending.
    // Closing with the request unread resets the connection; a plain end would do as well. The
    // port may close before the request is even written, which breaks the pipe instead.
    const bool closed = asAnotherUser([&] {
        UnixSocket socket = UnixSocket::connect(path(), 1s);
        try {
            socket.writeAll("from nobody\n", 1s);
            return socket.readLine(100, 5s).status == LineRead::Status::endOfStream;
        } catch (const SystemError& error) {
            return error.code() == ECONNRESET || error.code() == EPIPE;
        }
    });
    EXPECT_TRUE(closed);
    // The handler must never have seen the request, whichever way the connection ended.
    EXPECT_EQ(served, 0);
    // The port's own user is still answered after the refusal.
    EXPECT_EQ(LocalPort::request(path(), "x").outcome, Outcome::replied);
}

// The reverse case: the client must not talk to a host run by someone else. Mode 0777 on the
// directory lets that user create the socket there.
TEST_F(LocalPortTest, AHostOfAnotherUserIsNoHost) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    ::chmod(temporary_.path().c_str(), 0777);
    const std::string socketPath = path();
    // Opened on the switched thread, so the socket belongs to the other user even though the port
    // object is returned here.
    std::unique_ptr<LocalPort> port = asAnotherUser([&] { return LocalPort::open(socketPath, echo()); });
    ::chmod(path().c_str(), 0666);
    EXPECT_EQ(LocalPort::request(path(), "x").outcome, Outcome::noListener);
}

TEST(LocalPortDirectory, ChoosesAPrivateRuntimeDirectoryAndRefusesAnOpenOne) {
    const testing::TemporaryDirectory runtime{"glim-rt"};
    ::chmod(runtime.path().c_str(), 0700);
    testing::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(localPortDirectory(), runtime.path());
    EXPECT_EQ(localPortPath("name"), runtime.path("name"));

    ::chmod(runtime.path().c_str(), 0755);
    EXPECT_NE(localPortDirectory(), runtime.path());
    environment.set("XDG_RUNTIME_DIR", "relative/dir");
    const std::optional<std::string> fallback = localPortDirectory();
    ASSERT_TRUE(fallback);
    struct stat status {};
    // lstat does not follow links, so a symbolic link to a directory would fail the directory
    // check below.
    ASSERT_EQ(::lstat(fallback->c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    // No permission bit may be set for the group or for others.
    EXPECT_EQ(status.st_mode & 077, 0u);
}

TEST(LocalPortDirectory, ANameTooLongForASocketHasNoPath) {
    const testing::TemporaryDirectory runtime{"glim-rt"};
    ::chmod(runtime.path().c_str(), 0700);
    testing::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path());
    // What is left for the name after the directory and the slash between them. A name of exactly
    // this length fits, and one more byte does not.
    const std::size_t room = UnixAddress::maxPathBytes - runtime.path().size() - 1;
    EXPECT_TRUE(localPortPath(std::string(room, 'n')));
    EXPECT_FALSE(localPortPath(std::string(room + 1, 'n')));
}

}  // namespace
}  // namespace glim::sys
