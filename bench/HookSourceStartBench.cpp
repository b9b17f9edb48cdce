#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimHookTransport/Source/SpoolStart.hpp"

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.hpp"
#include "bench/BudgetReporter.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// Starting a hook source on a spool that has grown for weeks must cost about the same as
// starting on a short one: the time from start() to the first record appended afterwards, on a
// spool of 256 MiB with a ten-minute replay window, against the same on a spool begun when that
// window began, within twice as long. Both replay the same records of the window, which any start
// must hand on, so the ratio is what the weeks before it cost.

namespace {

using namespace glim;
using namespace glim::hooks;

constexpr double replayWindow = 600;
constexpr std::uint64_t largeSpool = std::uint64_t{256} << 20;

std::string record(const std::string& session, Date stamp) {
    SpoolRecord spooled{UUID::random(), stamp, {}, false};
    spooled.payload["hook_event_name"] = "PostToolUse";
    spooled.payload["session_id"] = session;
    spooled.payload["tool_name"] = "Bash";
    spooled.payload["tool_input"] = {{"command", "make test && git status --short"}};
    return spoolLine(spooled);
}

enum class Spool { recent, month };

// Thirty days of records in `largeSpool` bytes, the last few minutes of them inside the window,
// and the same last records again as a spool begun when the window began holds them; written
// once for every repetition of the cases and removed at exit.
class Spools {
public:
    static const Spools& shared() {
        static const Spools spools;
        return spools;
    }
    std::string path(Spool spool) const {
        return folder_.path() + (spool == Spool::recent ? "/recent.jsonl" : "/month.jsonl");
    }

private:
    Spools() {
        std::ofstream month(path(Spool::month), std::ios::binary | std::ios::trunc);
        std::ofstream recent(path(Spool::recent), std::ios::binary | std::ios::trunc);
        const Date now = Clock::system()->now();
        const Date windowStart = now.advanced(-replayWindow);
        const double span = 30.0 * 86400;
        std::uint64_t written = 0;
        for (std::uint64_t index = 0; written < largeSpool; ++index) {
            const double remaining = 1.0 - static_cast<double>(written) / static_cast<double>(largeSpool);
            const Date stamp = now.advanced(-span * remaining);
            const std::string line = record("s" + std::to_string(index % 16), stamp);
            month << line;
            if (stamp >= windowStart) recent << line;
            written += line.size();
        }
    }
    glim::bench::BenchFolder folder_;
};

void startAndSeeOneRecord(benchmark::State& state, Spool kind) {
    const std::string spool = Spools::shared().path(kind);
    const auto size = static_cast<off_t>(std::filesystem::file_size(spool));
    std::uint64_t delivered = 0;
    for (auto _ : state) {
        {
            HookSource source(spool, std::nullopt, replayWindow);
            auto items = source.start();
            state.PauseTiming();
            std::ofstream(spool, std::ios::binary | std::ios::app)
                << record("marker", Clock::system()->now());
            state.ResumeTiming();
            while (auto item = items.next()) {
                ++delivered;
                const auto* observed = std::get_if<HookSource::Item::Observed>(&item->value);
                if (observed && observed->envelope.payload.sessionID == "marker") break;
            }
        }
        state.PauseTiming();
        // The next start must not find this marker.
        if (::truncate(spool.c_str(), size) != 0) throw std::runtime_error("truncate failed");
        state.ResumeTiming();
    }
    state.counters["items"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kAvgIterations);
}
// Mostly waiting for the record's file event, so the runs are counted in real time.
BENCHMARK_CAPTURE(startAndSeeOneRecord, recent, Spool::recent)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startAndSeeOneRecord, month, Spool::month)->UseRealTime()->Unit(benchmark::kMillisecond);

void findStartOffset(benchmark::State& state) {
    const std::string spool = Spools::shared().path(Spool::month);
    const auto size = std::filesystem::file_size(spool);
    const Date keepFrom = Clock::system()->now().advanced(-replayWindow);
    std::uint64_t offset = 0;
    for (auto _ : state) offset = spoolStartOffset(spool, size, keepFrom, HookSource::stampSlack);
    state.counters["skippedMiB"] = static_cast<double>(offset) / (1 << 20);
}
BENCHMARK(findStartOffset)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(
        argc, argv, {{"startAndSeeOneRecord/month/real_time", "startAndSeeOneRecord/recent/real_time", 2.0}});
}
