/*
 * Drives the listener, stream and waker over real loopback connections inside one process, so both
 * ends of a connection are in the test's hands. A test listens, connects a client to the port the
 * listener reports, accepts the other end as `served`, and then checks what sending and receiving
 * do on it. Outcomes that are part of normal use, such as a timeout or end of stream, come back as
 * values, while a failed or stalled send is expected to throw. The connection is made before
 * accept() is called, which works because the kernel queues it on the listening socket.
 */
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/LoopbackListener.hpp"
#include "GlimSystem/Net/TcpStream.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;

TEST(LoopbackListener, ListensOnLoopbackOnlyAndEchoes) {
    LoopbackListener listener = LoopbackListener::listen(8);
    // No port is asked for, so the listener has to report the one it got; the client can't find it
    // otherwise.
    ASSERT_NE(listener.port(), 0);

    TcpStream client = TcpStream::connectLoopback(listener.port());
    std::optional<TcpStream> served = listener.accept(5s);
    ASSERT_TRUE(served);
    // Without the close-on-exec flag, a program started by another thread would inherit the
    // connection and hold it open.
    EXPECT_EQ(::fcntl(served->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(served->fd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);

    client.sendAll("hello, server", 1s);
    client.shutdownWrite();
    std::string received;
    // `before` is the size after the previous call, so the difference is what one call appended.
    // The 13 bytes sent take at least four calls of at most 4 bytes, and the loop leaves on the
    // first outcome other than `received`.
    for (std::size_t before = 0; served->receiveSome(received, 4, 1s) == ReceiveOutcome::received;
         before = received.size()) {
        EXPECT_LE(received.size() - before, 4u);
    }
    EXPECT_EQ(received, "hello, server");
    // End of stream has to be repeatable: the loop above already met it once.
    EXPECT_EQ(served->receiveSome(received, 4, 1s), ReceiveOutcome::endOfStream);
}

TEST(LoopbackListener, ReceiveReadsNoMoreThanAskedAndKeepsTheRest) {
    LoopbackListener listener = LoopbackListener::listen(8);
    TcpStream client = TcpStream::connectLoopback(listener.port());
    std::optional<TcpStream> served = listener.accept(5s);
    ASSERT_TRUE(served);
    client.sendAll("0123456789", 1s);
    std::string first;
    ASSERT_EQ(served->receiveSome(first, 3, 1s), ReceiveOutcome::received);
    EXPECT_EQ(first, "012");
    // TCP keeps no message boundaries, so the other 7 of the 10 bytes may arrive in pieces. They
    // are gathered in a loop, into a second string that would show a lost or repeated byte.
    std::string rest;
    while (rest.size() < 7) ASSERT_EQ(served->receiveSome(rest, 100, 1s), ReceiveOutcome::received);
    EXPECT_EQ(rest, "3456789");
}

TEST(LoopbackListener, WaitsEndOnTheTimeoutOrTheWaker) {
    LoopbackListener listener = LoopbackListener::listen(8);
    EXPECT_FALSE(listener.accept(10ms));
    Waker waker = Waker::create();
    std::jthread waking([&waker] { waker.wake(); });
    // The wake may come before or during this wait, and either has to end it. The waker isn't
    // drained afterwards, so the same wake also ends the receive further down.
    EXPECT_FALSE(listener.accept(waitForever, &waker));

    TcpStream client = TcpStream::connectLoopback(listener.port());
    std::optional<TcpStream> served = listener.accept(5s);
    ASSERT_TRUE(served);
    std::string received;
    EXPECT_EQ(served->receiveSome(received, 10, 10ms), ReceiveOutcome::timedOut);
    EXPECT_EQ(served->receiveSome(received, 10, waitForever, &waker), ReceiveOutcome::woken);
    EXPECT_EQ(received, "");
}

TEST(LoopbackListener, SendingToAVanishedPeerIsAnErrorNotASignal) {
    LoopbackListener listener = LoopbackListener::listen(8);
    std::optional<TcpStream> served;
    {
        TcpStream client = TcpStream::connectLoopback(listener.port());
        served = listener.accept(5s);
        ASSERT_TRUE(served);
    }
    // The first writes to a closed peer can still succeed, because the kernel takes the bytes
    // before the peer's reset arrives. Four MiB keeps the send going long enough to meet the
    // error.
    const std::string large(4 << 20, 'x');
    EXPECT_THROW(served->sendAll(large, 5s), SystemError);
    // An unblocked SIGPIPE would have ended the test program by now; a blocked one would show up
    // here as pending.
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(LoopbackListener, SendingToAPeerThatNeverReadsTimesOut) {
    LoopbackListener listener = LoopbackListener::listen(8);
    TcpStream client = TcpStream::connectLoopback(listener.port());
    std::optional<TcpStream> served = listener.accept(5s);
    ASSERT_TRUE(served);
    // The 64 MiB are meant to exceed what both socket buffers hold, so the send stalls with
    // `client` still open and its 50 ms run out.
    const std::string large(64 << 20, 'x');
    EXPECT_THROW(served->sendAll(large, 50ms), SocketTimeoutError);
}

TEST(LoopbackListener, ConnectingWhereNothingListensIsRefused) {
    // A listener that has just been closed supplies the number, which makes it a port that was
    // free to use and that nobody listens on now.
    std::uint16_t port = 0;
    {
        LoopbackListener closed = LoopbackListener::listen(8);
        port = closed.port();
    }
    try {
        TcpStream::connectLoopback(port);
        FAIL() << "connected to a closed port";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ECONNREFUSED);
    }
}

}  // namespace
}  // namespace glim::sys
