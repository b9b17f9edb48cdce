/*
 * Builds a sessions folder on disk once, then times three passes over it: a plain directory walk,
 * the subagent tree of the first session and the list of existing sessions. The two adapter
 * benchmarks each make their own adapter and call it once before the timing loop, so the loop sees
 * a folder that the adapter has already read. main holds both against the walk.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "bench/BudgetReporter.hpp"

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Files/RolloutFiles.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// A sessions folder of 5,000 rollouts, 20 of them active: the subagent tree and the existing
// sessions must stay close to a bare walk of the folder once nothing changed, within twice its time
// (reading the rollouts again would cost many times that).
namespace {

namespace fs = std::filesystem;

constexpr int rollouts = 5000;
constexpr int active = 20;

// Index 11 gives 01a2cc0e-000b-7000-8000-00000000000b. The last group holds the whole index, which
// keeps the ids distinct.
std::string id(int index) {
    return fmt::format("01a2cc0e-{:04x}-7000-8000-{:012x}", index % 0x10000, index);
}

class Sessions {
public:
    static const Sessions& shared() {
        static const Sessions sessions;
        return sessions;
    }
    std::string root() const { return home_.path(".codex/sessions"); }
    std::string home() const { return home_.path(); }

private:
    Sessions() {
        // With 20,000 characters in each first line the folder holds over 100 MB, so reading
        // contents costs far more than listing files.
        const std::string padding(20000, 'x');
        for (int index = 0; index < rollouts; ++index) {
            // Spreads the files over 28 day folders: index 0 goes to 01, index 27 to 28 and index
            // 28 to 01 again.
            const std::string day = fmt::format("{}/2026/12/{:02d}", root(), index % 28 + 1);
            fs::create_directories(day);
            // The id in the file name is the same one that the session_meta line carries.
            const std::string path = fmt::format("{}/rollout-2026-12-01T00-00-00-{}.jsonl", day, id(index));
            // Every tenth session was spawned by the first one.
            const std::string source =
                index % 10 == 9
                    ? fmt::format(
                          R"({{"subagent":{{"thread_spawn":{{"parent_thread_id":"{}","agent_nickname":"n{}"}}}}}})",
                          id(0), index)
                    : std::string(R"("exec")");
            std::ofstream out(path);
            out << fmt::format(
                       R"({{"timestamp":"2026-12-01T00:00:00Z","type":"session_meta","payload":{{"id":"{}","cwd":"/w","source":{},"base_instructions":{{"text":"{}"}}}}}})",
                       id(index), source, padding)
                << "\n"
                << R"({"type":"event_msg","payload":{"type":"task_complete","last_agent_message":"done"}})"
                << "\n";
            // The file is closed before its time is set, because a buffered write flushed later
            // would move the time back to now.
            out.close();
            // Indexes 0 to 19 keep their fresh time; the others appear a day old.
            if (index >= active)
                fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
        }
    }
    glim::testing::TemporaryDirectory home_{"glim-codex-bench"};
};

// Each call returns a new adapter, so one benchmark does not profit from what another adapter
// holds in memory. The state folder lies beside .codex, outside the walked tree.
std::shared_ptr<glim::codex::CodexAdapter> adapter() {
    glim::Configuration configuration;
    configuration.stateDirectoryPath = Sessions::shared().home() + "/state";
    return glim::codex::CodexAdapter::make(configuration, {{"HOME", Sessions::shared().home()}});
}

// The walk every reader of the folder needs: each file with its modification time.
void BM_BareWalk(benchmark::State& state) {
    const std::string root = Sessions::shared().root();
    for (auto _ : state) {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            // Adding the comparison to the count makes the walk use each file's time, without
            // opening the file.
            if (entry.is_regular_file()) count += entry.last_write_time().time_since_epoch().count() != 0;
        }
        benchmark::DoNotOptimize(count);
    }
}

void BM_SubagentTreeOfUnchangedRollouts(benchmark::State& state) {
    const auto codex = adapter();
    const glim::SessionID session = glim::codex::codexSession(id(0));
    // This untimed call does the first reading of the rollouts and also proves that the tree is
    // found.
    if (!codex->subagentTree(session, {})) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(codex->subagentTree(session, {}));
}

void BM_ExistingSessions(benchmark::State& state) {
    const auto codex = adapter();
    // Exactly the 20 fresh sessions must be listed out of 5,000. Any other number stops the run,
    // since the timing would then describe different work.
    if (codex->existingSessions({}).size() != active) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(codex->existingSessions({}));
}

}  // namespace

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubagentTreeOfUnchangedRollouts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExistingSessions)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // If the walk takes 20 ms, each adapter call may take 40 ms.
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"BM_SubagentTreeOfUnchangedRollouts", "BM_BareWalk", 2.0},
                                              {"BM_ExistingSessions", "BM_BareWalk", 2.0},
                                          });
}
