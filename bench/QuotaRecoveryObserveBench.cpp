// Observing a Claude Code session stopped by its five-hour limit, with a transcript of 1 MiB and
// of 500 MiB: only the transcript's end is read, so the large one must stay within 1.5 times the
// small one. Prints the ratio with its budget and fails when it is over.
#include "GlimAdapterClaudeCode/Recovery/RecoveryObserver.hpp"
#include "GlimSystem/Time/TimeZone.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "bench/BudgetReporter.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t smallSize = std::int64_t{1} << 20;
constexpr std::int64_t largeSize = std::int64_t{500} << 20;
const std::string sessionID = "a7008057-8ce8-41bc-baab-dbdc8fa33d73";

// The records Claude Code 2.1.328 wrote for a turn, a second prompt and its five-hour limit.
std::vector<nlohmann::json> capturedRecords() {
    std::ifstream file(std::string(GLIM_CLAUDE_FIXTURES_DIR) + "/recovery/five-hour-limit.jsonl");
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    if (records.size() != 4) std::abort();
    return records;
}

// A Claude Code folder with one idle session of this process: a transcript of `size` bytes of
// finished turns, ending on the captured limit.
class StoppedSession {
public:
    explicit StoppedSession(std::int64_t size) {
        const std::vector<nlohmann::json> records = capturedRecords();
        std::filesystem::create_directories(home() + "/sessions");
        std::ofstream(home() + "/sessions/" + std::to_string(::getpid()) + ".json") << nlohmann::json{
            {"pid", ::getpid()},  {"sessionId", sessionID},
            {"cwd", "/tmp/work"}, {"startedAt", 1798711851929},
            {"peerProtocol", 1},  {"messagingSocketPath", directory_.path("peer.sock")},
            {"status", "idle"},   {"kind", "interactive"}}.dump();
        std::filesystem::create_directories(home() + "/projects/-tmp-work");
        std::ofstream out(home() + "/projects/-tmp-work/" + sessionID + ".jsonl", std::ios::binary);
        std::int64_t written = 0;
        for (std::int64_t turn = 0; written < size; ++turn) {
            for (std::size_t index = 0; index < 2; ++index) {
                nlohmann::json record = records[index];
                record["uuid"] =
                    record["uuid"].get<std::string>().substr(0, 24) + std::to_string(100000000000 + turn);
                const std::string line = record.dump() + '\n';
                out << line;
                written += static_cast<std::int64_t>(line.size());
            }
        }
        out << records[2].dump() << '\n' << records[3].dump() << '\n';
        if (!out.flush()) std::abort();
    }

    std::string home() const { return directory_.path("claude"); }

private:
    glim::testing::TemporaryDirectory directory_{"glim-qrb"};
};

// Both sessions, written once per process and removed at exit.
const StoppedSession& session(std::int64_t size) {
    static const StoppedSession small(smallSize);
    static const StoppedSession large(largeSize);
    return size == smallSize ? small : large;
}

void observe(benchmark::State& state) {
    const glim::claude::RecoveryObserver observer(session(state.range(0)).home(),
                                                  *glim::TimeZone::named("UTC"));
    for (auto _ : state) {
        const glim::claude::RecoveryObservation observation = observer.observe(sessionID);
        if (observation.failureKind != "quota") state.SkipWithError("the limit was not observed");
        benchmark::DoNotOptimize(observation);
    }
}

// Keeps each run's time per iteration for the budget.
}  // namespace

BENCHMARK(observe)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(
        argc, argv, {{"observe/" + std::to_string(largeSize), "observe/" + std::to_string(smallSize), 1.5}});
}
