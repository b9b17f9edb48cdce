#include "GlimSystem/Files/ReverseLineReader.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t fileSize = std::size_t{200} << 20;
// A usage record every 500 lines, about every 120 KiB: the newest is inside the usual budget.
constexpr std::size_t usageEvery = 500;

bool isUsage(std::string_view line) {
    return line.find("\"type\":\"usage\"") != std::string_view::npos;
}

// A 200 MiB transcript-like file, written once per process and removed at exit.
class Transcript {
public:
    static const Transcript& shared() {
        static const Transcript transcript;
        return transcript;
    }

    const std::string& path() const { return path_; }
    const std::string& firstLine() const { return firstLine_; }

private:
    Transcript() : path_(directory_.path("transcript.jsonl")) {
        std::ofstream out(path_, std::ios::binary);
        const std::string padding(180, 'x');
        std::size_t written = 0;
        for (std::size_t i = 0; written < fileSize; ++i) {
            const std::string line =
                i % usageEvery == 0
                    ? fmt::format("{{\"type\":\"usage\",\"n\":{},\"tokens\":{}}}\n", i, i * 3)
                    : fmt::format("{{\"type\":\"text\",\"n\":{},\"text\":\"{}\"}}\n", i, padding);
            if (i == 0) firstLine_ = line.substr(0, line.size() - 1);
            out << line;
            written += line.size();
        }
        if (!out.flush()) std::abort();
    }

    glim::testing::TemporaryDirectory directory_{"glim-reverse-bench"};
    std::string path_;
    std::string firstLine_;
};

// The baseline: read the whole file forwards, keeping the last line that matches.
std::optional<std::string> lastMatchReadingForwards(const std::string& path) {
    const glim::sys::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) std::abort();
    std::optional<std::string> last;
    std::string buffer;
    std::size_t kept = 0;
    constexpr std::size_t chunk = std::size_t{1} << 20;
    for (;;) {
        buffer.resize(kept + chunk);
        const ssize_t count = ::read(file.get(), buffer.data() + kept, chunk);
        if (count <= 0) break;
        const std::string_view bytes(buffer.data(), kept + static_cast<std::size_t>(count));
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1)
            if (const auto line = bytes.substr(start, end - start); isUsage(line)) last = std::string(line);
        kept = bytes.size() - start;
        std::memmove(buffer.data(), buffer.data() + start, kept);
    }
    return last;
}

class ReverseLineReaderFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override { transcript_ = &Transcript::shared(); }

protected:
    const Transcript* transcript_ = nullptr;
};

// What adapters do: the newest usage record, 32 KiB chunks, a 256 KiB budget.
BENCHMARK_DEFINE_F(ReverseLineReaderFixture, LastMatchingLineBackwards)(benchmark::State& state) {
    for (auto _ : state) {
        auto found = glim::sys::ReverseLineReader::scan(transcript_->path(), 262144, 32768, isUsage);
        if (!found) state.SkipWithError("no usage record found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_REGISTER_F(ReverseLineReaderFixture, LastMatchingLineBackwards)->Unit(benchmark::kMicrosecond);

// The same question as `tail -n 1` asks.
BENCHMARK_DEFINE_F(ReverseLineReaderFixture, LastLineBackwards)(benchmark::State& state) {
    for (auto _ : state) {
        auto found = glim::sys::ReverseLineReader::scan(transcript_->path(), 262144, 32768,
                                                        [](std::string_view) { return true; });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_REGISTER_F(ReverseLineReaderFixture, LastLineBackwards)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(ReverseLineReaderFixture, LastMatchingLineForwards)(benchmark::State& state) {
    for (auto _ : state) {
        auto found = lastMatchReadingForwards(transcript_->path());
        if (!found) state.SkipWithError("no usage record found");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}
BENCHMARK_REGISTER_F(ReverseLineReaderFixture, LastMatchingLineForwards)->Unit(benchmark::kMillisecond);

// The worst case: the only accepted line is the first, and nothing limits the budget.
BENCHMARK_DEFINE_F(ReverseLineReaderFixture, WholeFileBackwards)(benchmark::State& state) {
    const std::string& first = transcript_->firstLine();
    for (auto _ : state) {
        auto found =
            glim::sys::ReverseLineReader::scan(transcript_->path(), std::numeric_limits<std::int64_t>::max(),
                                               32768, [&](std::string_view line) { return line == first; });
        if (!found) state.SkipWithError("the first line was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}
BENCHMARK_REGISTER_F(ReverseLineReaderFixture, WholeFileBackwards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
