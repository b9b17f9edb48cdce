/*
 * Times what pi telemetry costs on a large session file against a plain split of the same bytes
 * into lines. A session of just over 64 MiB is generated in a temporary directory the first time a
 * benchmark asks for it, and both benchmarks then read that one file through Session::shared().
 * The asking happens ahead of the timed loops, so generation enters neither figure. The program
 * prints both times and leaves the ratio to the reader: with the split at 40 ms, telemetry should
 * stay within 80 ms.
 */
#include "GlimAdapterPi/Files/PiSessionUsage.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

// Telemetry reads the whole session file for its totals on every settlement; it should cost no more
// than twice splitting the same file into lines.
namespace {

constexpr std::size_t sessionSize = std::size_t{64} << 20;
const std::string native = "01a2cc12-3c66-7651-9df8-efec95a21092";

// One line of a pi session file, cycling through what a working session writes: the prompt, an
// assistant tool call with usage, the (often long) tool result, and assistant text with usage.
std::string sessionLine(std::size_t index) {
    // The clock moves one second per line, so index 3661 is stamped 01:01:01, and it wraps to
    // midnight after 86,400 lines.
    const std::string stamp =
        fmt::format("2026-12-31T{:02}:{:02}:{:02}.000Z", index / 3600 % 24, index / 60 % 60, index % 60);
    // Constexpr because fmt checks format strings at compile time. Doubled braces come out as
    // single ones.
    constexpr const char* usage =
        R"("usage":{{"input":{},"output":{},"cacheRead":{},"cacheWrite":0,"totalTokens":{},"cost":{{"input":0.001,"output":0.002,"cacheRead":0,"cacheWrite":0,"total":0.003}}}})";
    const std::string figures =
        fmt::format(usage, 800 + index % 97, 20 + index % 13, 200 + index % 31, 1020 + index % 141);
    // A tool call and its result are neighbours: the call at index 5 is call_5, and the result at
    // index 6 names index - 1, again call_5. Reordering the cases would break that pairing.
    switch (index % 4) {
        case 0:
            return fmt::format(
                R"({{"type":"message","id":"{:08x}","parentId":"{:08x}","timestamp":"{}","message":{{"role":"user","content":[{{"type":"text","text":"Look at step {} of the checkout and tell me why the total is off by a cent."}}],"timestamp":{}}}}})",
                index, index - 1, stamp, index, 1798720000000 + index);
        case 1:
            return fmt::format(
                R"({{"type":"message","id":"{:08x}","parentId":"{:08x}","timestamp":"{}","message":{{"role":"assistant","content":[{{"type":"toolCall","id":"call_{}","name":"read","arguments":{{"path":"/home/dev/shop/src/checkout/step{}.py"}}}}],"api":"openai-completions","provider":"loopback","model":"test",{},"stopReason":"toolUse","timestamp":{}}}}})",
                index, index - 1, stamp, index, index, figures, 1798720000000 + index);
        // The result text is 1800 to 2499 characters long, so these lines make up most of the
        // file's bytes while carrying no usage.
        case 2:
            return fmt::format(
                R"({{"type":"message","id":"{:08x}","parentId":"{:08x}","timestamp":"{}","message":{{"role":"toolResult","toolCallId":"call_{}","toolName":"read","content":[{{"type":"text","text":"{}"}}],"isError":false,"timestamp":{}}}}})",
                index, index - 1, stamp, index - 1, std::string(1800 + index % 700, 'x'),
                1798720000000 + index);
        default:
            return fmt::format(
                R"({{"type":"message","id":"{:08x}","parentId":"{:08x}","timestamp":"{}","message":{{"role":"assistant","content":[{{"type":"text","text":"Step {} rounds each line item before summing; summing first and rounding once fixes the cent."}}],"api":"openai-completions","provider":"loopback","model":"test",{},"stopReason":"stop","timestamp":{}}}}})",
                index, index - 1, stamp, index, figures, 1798720000000 + index);
    }
}

class Session {
public:
    static const Session& shared() {
        static const Session session;
        return session;
    }
    const std::string& root() const { return directory_.path(); }
    const std::string& file() const { return file_; }

private:
    // The project folder has to exist first, since opening an ofstream does not create
    // directories. The three opening lines are not counted in `written`, which covers the
    // generated messages alone.
    Session() {
        std::filesystem::create_directories(directory_.path("--home-dev-shop--"));
        file_ = directory_.path("--home-dev-shop--/2026-12-31T12-00-00-000Z_" + native + ".jsonl");
        std::ofstream out(file_, std::ios::binary);
        out << R"({"type":"session","version":3,"id":")" << native << R"(","cwd":"/home/dev/shop"})" << '\n';
        out << R"({"type":"model_change","provider":"loopback","modelId":"test"})" << '\n';
        out << R"({"type":"thinking_level_change","thinkingLevel":"off"})" << '\n';
        std::size_t written = 0;
        // Past the size limit the loop still runs to the end of a group of four, so the last line
        // is an assistant text with stopReason "stop" and no tool call is left without its result.
        for (std::size_t index = 0; written < sessionSize || index % 4 != 0; ++index) {
            const std::string line = sessionLine(index) + '\n';
            out << line;
            written += line.size();
        }
        // Buffered output may fail only here, for example on a full disk; a truncated file would
        // give figures for the wrong size.
        if (!out.flush()) std::abort();
    }

    // Declared before file_ and initialised before the constructor body, which builds its paths
    // from it.
    glim::testing::TemporaryDirectory directory_{"glim-pi-usage-bench"};
    std::string file_;
};

// The yardstick: the whole file read as telemetry reads it, then split at every line feed.
void splitLines(benchmark::State& state) {
    const std::string& path = Session::shared().file();
    for (auto _ : state) {
        const auto file = glim::sys::RegularFile::open(path, glim::sys::RegularFile::FinalLink::follow);
        // The largest size_t as limit means the read is not cut short at 64 MiB.
        const auto text = file->readAll(std::numeric_limits<std::size_t>::max());
        std::size_t lines = 0;
        // For "a\nb\n" memchr finds offsets 1 and 3; the next search starts at the end with length
        // 0, returns null and ends the loop with two lines.
        for (const char* at = text->data();
             (at = static_cast<const char*>(std::memchr(at, '\n', text->data() + text->size() - at))); ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void telemetry(benchmark::State& state) {
    const Session& session = Session::shared();
    for (auto _ : state) {
        auto read = glim::pi::PiSessionUsage::telemetry(native, session.root(), {}, glim::Date{0});
        // A missing result or one without session totals would return early and look fast, so it
        // is reported as an error.
        if (!read || !read->session) state.SkipWithError("no telemetry");
        benchmark::DoNotOptimize(read);
    }
    // Both benchmarks count the same file size per iteration, so their bytes per second compare
    // directly.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(session.file())));
}

}  // namespace

BENCHMARK(splitLines)->Unit(benchmark::kMillisecond);
BENCHMARK(telemetry)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
