/*
 * Times one exchange over a Unix socket: connect, send a line, read it back. The server thread
 * reads one line per connection and then accepts the next, so each iteration opens a new client.
 * The server starts before the timed loop and is joined after it.
 */
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "bench/BenchFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
using glim::sys::LineRead;

constexpr std::size_t maxLine = 64 * 1024;

// An echo server on a socket in a fresh temporary directory, one connection at a time.
class EchoServer {
public:
    EchoServer() : listener_(glim::sys::UnixListener::listen(folder_.path("echo"))) {
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer() {
        // accept waits without a limit, so the wake has to come before the join, which would
        // otherwise not return.
        stop_.wake();
        thread_.join();
    }

    const std::string& path() const { return listener_.path(); }

private:
    void serve() {
        while (auto connection = listener_.accept(glim::sys::waitForever, &stop_)) {
            const LineRead read = connection->readLine(maxLine, 5s, &stop_);
            if (read.status == LineRead::Status::line) connection->writeAll(read.text + "\n", 5s);
        }
    }

    // Declared before the listener, whose path comes from it; the thread starts in the
    // constructor's body, once stop_ exists too.
    glim::bench::BenchFolder folder_;
    glim::sys::UnixListener listener_;
    glim::sys::Waker stop_ = glim::sys::Waker::create();
    std::thread thread_;
};

void BM_ConnectWriteLineReadEcho(benchmark::State& state) {
    EchoServer server;
    const std::string request = std::string(300, 'r') + "\n";
    for (auto _ : state) {
        auto client = glim::sys::UnixSocket::connect(server.path(), 5s);
        client.writeAll(request, 5s);
        const LineRead reply = client.readLine(maxLine, 5s);
        // The text comes without its newline: 301 bytes go out, 300 are expected back.
        if (reply.status != LineRead::Status::line || reply.text.size() != 300) {
            state.SkipWithError("echo did not come back");
            break;
        }
        benchmark::DoNotOptimize(reply.text.data());
    }
}
BENCHMARK(BM_ConnectWriteLineReadEcho);

}  // namespace

BENCHMARK_MAIN();
