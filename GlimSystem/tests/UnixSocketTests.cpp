/*
 * Runs Unix-domain stream sockets end to end on real descriptors: listening, connecting, line
 * reads, bounded writes, peer credentials and waits that a waker can cut short. A test either
 * listens on a path in its own temporary directory and connects to it, or takes a connected pair
 * when no path matters. Where both ends must make progress at once, one side runs in std::async
 * and its future is collected before the sockets it uses go away. Closing is done by scope: moving
 * a socket into a short-lived local shuts that end at a known point.
 */
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/UnixAddress.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;

// Generous bound for anything that should happen at once.
constexpr auto patience = 5s;
// Cap for reads whose line length is not what the test is about.
constexpr std::size_t maxLine = 64 * 1024;

// GoogleTest builds a new fixture object for each test, so the short name "s" can be reused
// without one test meeting another's socket file.
class UnixSocketTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temporary_.path(name); }

    // Must stay declared before dir_: members are initialized in declaration order, and dir_
    // refers to the path held by this object.
    testing::TemporaryDirectory temporary_{"glim-sock"};
    const std::string& dir_ = temporary_.path();
};

// Builds a whole expected LineRead, so one EXPECT_EQ compares both status and text.
LineRead line(std::string text) {
    return {LineRead::Status::line, std::move(text)};
}
// The rest is what arrived after the last line feed; it is empty when the stream ended exactly on
// a line boundary.
LineRead endOfStream(std::string rest = {}) {
    return {LineRead::Status::endOfStream, std::move(rest)};
}

TEST_F(UnixSocketTest, ListenConnectAndEchoLines) {
    auto listener = UnixListener::listen(path("s"));
    // The lambda uses listener by reference, so the future has to finish before listener is
    // destroyed; get() at the end sees to that.
    auto server = std::async(std::launch::async, [&] {
        auto connection = listener.accept(patience);
        if (!connection) return std::string("no connection");
        for (;;) {
            const LineRead read = connection->readLine(maxLine, patience);
            if (read.status != LineRead::Status::line) return std::string("done");
            connection->writeAll("echo " + read.text + "\n", patience);
        }
    });
    // This may run before the server thread reaches accept: the socket is already listening, so
    // the connection waits in the backlog.
    auto client = UnixSocket::connect(path("s"), patience);
    client.writeAll("one\ntwo\n", patience);
    EXPECT_EQ(client.readLine(maxLine, patience), line("echo one"));
    EXPECT_EQ(client.readLine(maxLine, patience), line("echo two"));
    // Closes only the sending direction. The server then reads end of stream, returns "done" and
    // destroys its connection, which in turn gives the client the end of stream expected next.
    client.shutdownWrite();
    EXPECT_EQ(client.readLine(maxLine, patience), endOfStream());
    EXPECT_EQ(server.get(), "done");
}

TEST_F(UnixSocketTest, ReadLineKeepsBytesPastTheLineAndReturnsTheUnterminatedRestAtEnd) {
    auto [reader, writer] = UnixSocket::pair();
    // One write carries two full lines, an empty line and the start of another, so the reader has
    // to keep what lies past each line feed for later calls.
    writer.writeAll("first\nsecond\n\nthi", patience);
    EXPECT_EQ(reader.readLine(maxLine, patience), line("first"));
    EXPECT_EQ(reader.readLine(maxLine, patience), line("second"));
    EXPECT_EQ(reader.readLine(maxLine, patience), line(""));
    // Only "thi" is left, without a line feed, so the short wait runs out. The timeout must not
    // drop those bytes: "rd\n" later completes them to "third".
    EXPECT_EQ(reader.readLine(maxLine, 20ms).status, LineRead::Status::timedOut);
    writer.writeAll("rd\nlast without newline", patience);
    writer.shutdownWrite();
    EXPECT_EQ(reader.readLine(maxLine, patience), line("third"));
    // The unterminated tail is handed out once, together with endOfStream; the read after it finds
    // nothing left.
    EXPECT_EQ(reader.readLine(maxLine, patience), endOfStream("last without newline"));
    EXPECT_EQ(reader.readLine(maxLine, patience), endOfStream());
}

TEST_F(UnixSocketTest, ReadLineCapCountsBytesBeforeTheLineFeed) {
    constexpr std::size_t cap = 8;
    struct Case {
        std::string sent;
        bool fits;
    };
    // With a cap of 8, eight digits plus the line feed fit although nine bytes are sent. Nine
    // digits fail with or without a line feed, so the reader need not see the end of a line to
    // refuse it.
    const Case cases[] = {
        {"12345678\n", true},
        {"123456789\n", false},
        {"123456789", false},
        {std::string(100000, 'x') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.substr(0, 12));
        auto [reader, writer] = UnixSocket::pair();
        // Sending needs its own thread because the 100001-byte line may not fit in the socket
        // buffer, and writeAll would then wait for a reader that this thread has not started. The
        // init-capture gives the lambda a plain reference to the structured binding.
        auto sending = std::async(std::launch::async, [&, &w = writer] {
            try {
                w.writeAll(c.sent, patience);
            } catch (const Error&) {
                // The reader gives up on the line and closes mid-send.
            }
        });
        if (c.fits) {
            EXPECT_EQ(reader.readLine(cap, patience), line(c.sent.substr(0, cap)));
        } else {
            EXPECT_THROW(reader.readLine(cap, patience), LineTooLongError);
        }
        { auto closing = std::move(reader); }
        // The reader was closed just above, so a sender still blocked on the long line fails at
        // once instead of waiting out its patience. Joining here also keeps writer and c alive for
        // as long as the thread uses them.
        sending.get();
    }
}

TEST_F(UnixSocketTest, OverlongLineFailsThatConnectionOnlyAndTheListenerServesTheNext) {
    constexpr std::size_t cap = 1024 * 1024;
    auto listener = UnixListener::listen(path("s"));
    auto flooding = std::async(std::launch::async, [&] {
        auto client = UnixSocket::connect(path("s"), patience);
        try {
            // Twice the cap and without a line feed, so the reader must give up while data is
            // still coming.
            client.writeAll(std::string(2 * 1024 * 1024, 'a'), patience);
        } catch (const Error&) {
            // The server hangs up once the cap passes.
        }
    });
    {
        auto first = listener.accept(patience);
        ASSERT_TRUE(first);
        try {
            first->readLine(cap, patience);
            ADD_FAILURE() << "an overlong line was accepted";
        } catch (const LineTooLongError& error) {
            EXPECT_EQ(error.maxBytes(), cap);
            EXPECT_EQ(error.description(), "line is longer than 1048576 bytes without a line feed");
        }
    }
    // Collected only after the scope above has closed the first connection; before that, the
    // client could still be blocked in writeAll.
    flooding.get();

    // Connecting and writing before accept works on one thread: the kernel queues the connection
    // and buffers the few bytes.
    auto client = UnixSocket::connect(path("s"), patience);
    client.writeAll("hello\n", patience);
    auto second = listener.accept(patience);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->readLine(cap, patience), line("hello"));
}

TEST_F(UnixSocketTest, SocketPathMustFitSunPathAndIsCheckedBeforeBind) {
    // The directory and the slash after it count towards the limit. With a prefix of 20 bytes, for
    // example, 87 letters make a path of exactly 107.
    const std::size_t prefix = dir_.size() + 1;
    const std::string longest = path(std::string(UnixAddress::maxPathBytes - prefix, 'a'));
    const std::string tooLong = path(std::string(UnixAddress::maxPathBytes + 1 - prefix, 'b'));
    ASSERT_EQ(longest.size(), 107u);

    EXPECT_NO_THROW(UnixListener::listen(longest));
    try {
        UnixListener::listen(tooLong);
        ADD_FAILURE() << "listen accepted a 108-byte path";
    } catch (const InvalidSocketPathError& error) {
        EXPECT_EQ(error.description(), "socket path is too long (108 bytes, at most 107): " + tooLong);
    }
    EXPECT_THROW(UnixSocket::connect(tooLong, patience), InvalidSocketPathError);
    EXPECT_THROW(UnixListener::listen(""), InvalidSocketPathError);
    // The explicit length of 8 keeps the embedded null byte; built from the literal alone, the
    // string would end at "/tmp/a".
    EXPECT_THROW(UnixListener::listen(std::string("/tmp/a\0b", 8)), InvalidSocketPathError);

    // The listener on the longest path is already gone but its socket file remains, hence one
    // entry. A second one would mean that a refused path had reached bind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u) << "only the fitting path may have been bound";
}

TEST_F(UnixSocketTest, SocketFileIsOwnerOnlyEvenUnderAnOpenUmask) {
    // A umask of 0 masks no permission bits, so the 0600 checked below has to come from listen
    // itself.
    const mode_t saved = ::umask(0);
    auto listener = UnixListener::listen(path("s"));
    // The umask can be read only by setting it, so this call restores the caller's value and also
    // reveals what listen left behind.
    const mode_t during = ::umask(saved);
    EXPECT_EQ(during, 0u) << "listen must restore the caller's umask";
    struct stat status {};
    ASSERT_EQ(::lstat(path("s").c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may be
    // set either.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(UnixSocketTest, ListenDoesNotReplaceAnExistingFile) {
    { auto first = UnixListener::listen(path("s")); }
    try {
        // The first listener is closed, but its socket file still occupies the path, and that
        // alone makes bind fail.
        UnixListener::listen(path("s"));
        ADD_FAILURE() << "listen replaced an existing socket file";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EADDRINUSE);
    }
}

TEST_F(UnixSocketTest, RemoveStaleSocketRemovesOnlySockets) {
    { auto listener = UnixListener::listen(path("socket")); }
    EXPECT_TRUE(removeStaleSocket(path("socket")));
    EXPECT_FALSE(std::filesystem::exists(path("socket")));
    // A missing path is reported as false, not as an error, so callers can clean up without
    // checking first.
    EXPECT_FALSE(removeStaleSocket(path("socket")));

    { FileDescriptor file(::open(path("file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); }
    std::filesystem::create_directory(path("dir"));
    // The link leads to a regular file, yet the expected message calls it a symbolic link: the
    // path itself is judged, not its target.
    std::filesystem::create_symlink(path("file"), path("link"));
    const std::pair<std::string, std::string> others[] = {
        {"file", "a regular file"}, {"dir", "a directory"}, {"link", "a symbolic link"}};
    for (const auto& [name, kind] : others) {
        try {
            removeStaleSocket(path(name));
            ADD_FAILURE() << "removed " << name;
        } catch (const Error& error) {
            EXPECT_EQ(error.description(),
                      "refusing to remove " + path(name) + ": it is " + kind + ", not a socket");
        }
        // symlink_status does not follow links, so this looks at the link itself and not at the
        // file behind it.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path(name))));
    }
}

TEST_F(UnixSocketTest, ConnectWithoutListenerSaysSo) {
    try {
        UnixSocket::connect(path("missing"), patience);
        ADD_FAILURE() << "connected to nothing";
    } catch (const NoListenerError& error) {
        // No file exists at the path at all; the second half covers a socket file that outlived
        // its listener, where the kernel answers ECONNREFUSED. Both count as NoListenerError.
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_EQ(error.path(), path("missing"));
    }
    { auto gone = UnixListener::listen(path("s")); }
    try {
        UnixSocket::connect(path("s"), patience);
        ADD_FAILURE() << "connected to a closed listener";
    } catch (const NoListenerError& error) {
        EXPECT_EQ(error.code(), ECONNREFUSED);
        EXPECT_NE(error.description().find("nothing is listening on the socket " + path("s")),
                  std::string::npos);
    }
}

TEST_F(UnixSocketTest, ConnectRetriesWhileTheBacklogIsFull) {
    // A backlog of 0 admits one pending connection.
    auto listener = UnixListener::listen(path("s"), 0);
    auto pending = UnixSocket::connect(path("s"), patience);
    // The pending connection holds the only place and nobody accepts, so retrying lasts until the
    // 50 ms are over.
    EXPECT_THROW(UnixSocket::connect(path("s"), 50ms), SocketTimeoutError);

    auto waiting = std::async(std::launch::async, [&] { return UnixSocket::connect(path("s"), patience); });
    // Takes the pending connection off the queue, which frees the place that the waiting connect
    // needs.
    ASSERT_TRUE(listener.accept(patience));
    auto second = waiting.get();
    auto accepted = listener.accept(patience);
    ASSERT_TRUE(accepted);
    second.writeAll("through\n", patience);
    EXPECT_EQ(accepted->readLine(maxLine, patience), line("through"));
}

TEST_F(UnixSocketTest, WriteAllGivesUpOnAPeerThatNeverReads) {
    // The idle end is never read but must stay open: once closed, the writes would fail with an
    // error instead of timing out.
    auto [writer, idle] = UnixSocket::pair();
    const int small = 4096;
    // A small send buffer keeps what the kernel can absorb far below the 8 MiB payload.
    ASSERT_EQ(::setsockopt(writer.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    const std::string payload(8 * 1024 * 1024, 'z');
    try {
        writer.writeAll(payload, 100ms);
        ADD_FAILURE() << "8 MiB fit into a socket nobody reads";
    } catch (const SocketTimeoutError& error) {
        EXPECT_NE(error.description().find("timed out writing to a socket whose peer is not reading"),
                  std::string::npos)
            << error.description();
    }
    // The call below passes no timeout of its own, so the limit set here is what ends it.
    writer.setSendTimeout(50ms);
    EXPECT_THROW(writer.writeAll(payload), SocketTimeoutError);
}

TEST_F(UnixSocketTest, WriteAllToAClosedPeerIsAnErrorNotASignal) {
    auto [writer, reader] = UnixSocket::pair();
    { auto closing = std::move(reader); }
    try {
        // The default action of SIGPIPE would end the whole test process, so arriving in the catch
        // block with EPIPE shows that no signal was raised.
        writer.writeAll("anyone?\n", patience);
        ADD_FAILURE() << "wrote to a closed peer";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EPIPE);
    }
}

TEST_F(UnixSocketTest, PeerCredentialsNameThisProcess) {
    // Both ends of every connection here belong to this process, so each side must report the same
    // three ids.
    const PeerCredentials self{::getpid(), ::getuid(), ::getgid()};
    auto listener = UnixListener::listen(path("s"));
    auto client = UnixSocket::connect(path("s"), patience);
    auto server = listener.accept(patience);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->peerCredentials(), self);
    EXPECT_EQ(client.peerCredentials(), self);
    auto [left, right] = UnixSocket::pair();
    EXPECT_EQ(left.peerCredentials(), self);
}

TEST_F(UnixSocketTest, WakerInterruptsBlockedReadLineAndAccept) {
    const Waker waker = Waker::create();
    auto [reader, writer] = UnixSocket::pair();
    // Without a line feed the read has to keep waiting, already holding seven bytes that the wake
    // must not lose.
    writer.writeAll("partial", patience);
    auto reading =
        std::async(std::launch::async, [&, &r = reader] { return r.readLine(maxLine, waitForever, &waker); });
    auto listener = UnixListener::listen(path("s"));
    auto accepting =
        std::async(std::launch::async, [&] { return listener.accept(waitForever, &waker).has_value(); });
    // One wake ends both waits. It stays pending until drained, so it also reaches a thread that
    // starts waiting only after this call.
    waker.wake();
    EXPECT_EQ(reading.get().status, LineRead::Status::woken);
    EXPECT_FALSE(accepting.get());

    // Drain only after both futures are collected; a thread that began to wait after an earlier
    // drain would miss the wake and wait forever.
    waker.drain();
    writer.writeAll(" line\n", patience);
    EXPECT_EQ(reader.readLine(maxLine, patience, &waker), line("partial line"));
}

TEST_F(UnixSocketTest, PollWaitReportsReadyTimeoutWakeAndHangUp) {
    auto [left, right] = UnixSocket::pair();
    const Waker waker = Waker::create();
    EXPECT_EQ(pollWait(left.fd(), PollInterest::readable, 10ms, &waker), PollOutcome::timedOut);
    EXPECT_EQ(pollWait(left.fd(), PollInterest::writable, patience), PollOutcome::ready);
    waker.wake();
    waker.wake();
    EXPECT_EQ(pollWait(left.fd(), PollInterest::readable, patience, &waker), PollOutcome::woken);
    EXPECT_EQ(pollWait(left.fd(), PollInterest::readable, patience, &waker), PollOutcome::woken)
        << "a wake stays pending until drained";
    // A single drain clears both wakes; otherwise the next wait would report woken instead of
    // ready.
    waker.drain();
    right.writeAll("x", patience);
    EXPECT_EQ(pollWait(left.fd(), PollInterest::readable, patience, &waker), PollOutcome::ready);
    right.shutdownWrite();
    // The byte "x" is still unread, yet the result is hangUp: a peer that has stopped sending
    // outranks data left to read.
    EXPECT_EQ(pollWait(left.fd(), PollInterest::readable, patience, &waker), PollOutcome::hangUp);
    { auto closing = std::move(right); }
    EXPECT_EQ(pollWait(left.fd(), PollInterest::writable, patience), PollOutcome::hangUp);
}

}  // namespace
}  // namespace glim::sys
