// The running program against local clients that connect and never finish their request.
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using glim::testing::eventually;

constexpr auto patience = 30s;

// Resident memory of a process in bytes, from /proc/<pid>/status.
std::size_t residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// A Stop hook as the tool sends it: the one request the program answers on its own.
std::string stopLine(const std::string& directory) {
    return R"({"session_id":"0b6e4a57-35a8-4a63-9a5e-8d3c54f1e0a1","transcript_path":")" + directory +
           R"(/transcript.jsonl","cwd":")" + directory +
           R"(","permission_mode":"default","hook_event_name":"Stop","stop_hook_active":false})";
}

// The reply line to one request, or "" when the connection closed without one.
std::string exchange(const std::string& socket, const std::string& line) {
    try {
        auto connection = sys::UnixSocket::connect(socket, patience);
        connection.writeAll(line + "\n", patience);
        const sys::LineRead reply = connection.readLine(1024 * 1024, patience);
        return reply.status == sys::LineRead::Status::line ? reply.text : "";
    } catch (const Error&) {
        return "";
    }
}

class ProgramSockets : public ::testing::Test {
protected:
    ProgramSockets() {
        std::filesystem::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
    }

    // glimagents offscreen in the private home, started through prlimit with `descriptors`.
    sys::Process start(const std::string& descriptors,
                       const std::string& sanitizer = "detect_leaks=0") const {
        sys::ProcessOptions options;
        options.arguments = {"/usr/bin/prlimit", "--nofile=" + descriptors, "--", GLIM_APP_EXECUTABLE};
        options.environment = {"HOME=" + home.path(),
                               "XDG_RUNTIME_DIR=" + home.path("runtime"),
                               "XDG_CONFIG_HOME=" + home.path("config"),
                               "XDG_STATE_HOME=" + home.path("state"),
                               "GLIMAGENTS_STATE_DIR=" + home.path("glim-state"),
                               "GLIMAGENTS_CONFIG=" + home.path("config/glim.json"),
                               "PATH=/usr/bin:/bin",
                               "QT_QPA_PLATFORM=offscreen",
                               "ASAN_OPTIONS=" + sanitizer};
        options.timeLimit = 300s;
        return sys::Process::start(options);
    }

    std::string socket() const { return home.path("glim-state/claude-code.sock"); }

    glim::testing::TemporaryDirectory home{"glim-program-sockets"};
};

TEST_F(ProgramSockets,
       TwoThousandIdleConnectionsUnderADesktopDescriptorLimitLeaveTheDecisionSocketAnswering) {
    const struct {
        const char* name;
        const char* descriptors;
    } cases[] = {
        {"soft limit 1,024, raised at start", "1024:"},
        {"hard limit 1,024 too", "1024:1024"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        sys::Process program = start(row.descriptors);
        ASSERT_TRUE(eventually([&] { return exchange(socket(), stopLine(home.path())) != ""; }, patience))
            << "the program never answered on " << socket();

        std::vector<sys::UnixSocket> idle;
        for (int index = 0; index < 2000; ++index)
            idle.push_back(sys::UnixSocket::connect(socket(), patience));
        EXPECT_NE(exchange(socket(), stopLine(home.path())), "");
        // Every idle one is closed by its deadline at the latest.
        std::size_t closed = 0;
        for (sys::UnixSocket& connection : idle) {
            try {
                if (connection.readLine(1024, patience).status == sys::LineRead::Status::endOfStream)
                    ++closed;
            } catch (const Error&) {
                ++closed;
            }
        }
        EXPECT_EQ(closed, idle.size());
        program.kill();
        program.wait();
    }
}

TEST_F(ProgramSockets, ThreeHundredPartialMebibyteLinesAreHeldWithinTheBound) {
    // Freed memory goes back to the allocator at once, as it does without the sanitizer.
    sys::Process program =
        start("1024:", "detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    ASSERT_TRUE(eventually([&] { return exchange(socket(), stopLine(home.path())) != ""; }, patience))
        << "the program never answered on " << socket();
    // Measured from where the program comes to rest after starting: five reads in a row, a tenth
    // of a second apart, within a mebibyte, a thirty-second of the bound below.
    std::vector<std::size_t> reads;
    ASSERT_TRUE(eventually(
        [&] {
            reads.push_back(residentBytes(program.pid()));
            if (reads.size() > 5) reads.erase(reads.begin());
            const auto [low, high] = std::ranges::minmax(reads);
            return reads.size() == 5 && high - low <= 1024 * 1024;
        },
        patience))
        << "the program's memory never came to rest";
    const std::size_t start = reads.back();
    ASSERT_GT(start, 0U);

    const std::string partial(1024 * 1024, 'x');
    std::vector<sys::UnixSocket> holders;
    std::size_t highest = start;
    for (int index = 0; index < 300; ++index) {
        holders.push_back(sys::UnixSocket::connect(socket(), patience));
        try {
            holders.back().writeAll(partial, 500ms);
        } catch (const Error&) {
            // Given up for newer ones, or not read while the bound is full.
        }
        highest = std::max(highest, residentBytes(program.pid()));
    }
    constexpr std::size_t bound = 32 * 1024 * 1024;
    // Room for the sanitizer's shadow of what the lines hold, and the program's own stirring.
    EXPECT_LE(highest, start + bound + bound / 4)
        << "from " << start / 1024 / 1024 << " MiB to " << highest / 1024 / 1024 << " MiB";
    EXPECT_NE(exchange(socket(), stopLine(home.path())), "");
    program.kill();
    program.wait();
}

}  // namespace
}  // namespace glim::app
