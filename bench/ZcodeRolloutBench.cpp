/*
 * Times the search for a session's latest reading in a small file and in a very large one, so that
 * a cost growing with the file's size would show. Both files are written once, on first use, and
 * end in the same bytes; the two benchmarks share one loop and differ only in the session name. A
 * search that finds nothing aborts the program.
 */
#include "GlimAdapterZcode/Rollout/ZcodeRollout.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

#include "GlimTesting/TemporaryDirectory.hpp"

namespace {

// The newest 4 MiB of a model-io file: records with usage, the last one complete. What lies
// before them is a hole of the file's size, so a 500 MiB file costs no disk.
std::string recentRecords() {
    std::string records;
    // Stops after the record that reaches 4 MiB, so the last record is whole. The totals add up:
    // record 5 has 1005 input and 40 output tokens, 1045 in all.
    for (int i = 0; records.size() < (std::size_t{4} << 20); ++i) {
        records += fmt::format(
            R"({{"model":{{"modelId":"z-1","providerId":"zai"}},"response":{{"text":"{}","usage":{{"inputTokens":{},"outputTokens":40,"totalTokens":{}}}}},"completedAt":"2026-12-31T10:00:00Z"}})"
            "\n",
            std::string(300, 'r'), 1000 + i, 1040 + i);
    }
    return records;
}

class RolloutFolder {
public:
    static const RolloutFolder& shared() {
        static const RolloutFolder folder;
        return folder;
    }
    const glim::zcode::ZcodeRollout& rollout() const { return rollout_; }

private:
    RolloutFolder() {
        const std::string records = recentRecords();
        // Exactly the last 1 MiB of the records. The cut is made by bytes, so the first line may
        // be a partial record, while the end is complete. Size and tail are equal here, so there
        // is no hole.
        write("small", std::size_t{1} << 20, records.substr(records.size() - (std::size_t{1} << 20)));
        write("large", std::size_t{500} << 20, records);
    }
    void write(const std::string& session, std::size_t size, const std::string& tail) const {
        const std::string path = directory_.path("model-io-" + session + ".jsonl");
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Sets the length to where the tail begins, which leaves a hole. Writing the tail at that
        // same offset then brings the file to exactly `size`. `tail` must not be longer than
        // `size`, or the subtraction would wrap around.
        if (file < 0 || ::ftruncate(file, static_cast<off_t>(size - tail.size())) != 0) std::abort();
        if (::pwrite(file, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
            static_cast<ssize_t>(tail.size()))
            std::abort();
        ::close(file);
    }

    // Declared before `rollout_`, which takes its path; the folder is also removed last.
    glim::testing::TemporaryDirectory directory_{"glim-zcode-rollout-bench"};
    glim::zcode::ZcodeRollout rollout_{directory_.path()};
};

void latestReading(benchmark::State& state, const std::string& session) {
    const glim::zcode::ZcodeRollout& rollout = RolloutFolder::shared().rollout();
    for (auto _ : state) {
        auto reading = rollout.latestReading(session, glim::Date{});
        if (!reading) std::abort();
        benchmark::DoNotOptimize(reading);
    }
}

// The baseline: the same call on a 1 MiB file. The 500 MiB one must stay within 1.5 times it.
void BM_LatestReading1MiB(benchmark::State& state) {
    latestReading(state, "small");
}
void BM_LatestReading500MiB(benchmark::State& state) {
    latestReading(state, "large");
}

BENCHMARK(BM_LatestReading1MiB);
BENCHMARK(BM_LatestReading500MiB);

}  // namespace

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"BM_LatestReading500MiB", "BM_LatestReading1MiB", 1.5},
                                          });
}
