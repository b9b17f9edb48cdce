#include "GlimCore/Explain/ScriptSource.hpp"

#include <benchmark/benchmark.h>

#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimTesting/PathologicalCommands.hpp"

// Deciding whether to offer an explanation runs for every waiting request, so on the worst
// commands it must stay within a small multiple of one pass over the text: each hasScript case
// sits beside one grapheme count of the same command.
namespace {

void hasScript(benchmark::State& state, const std::string& command) {
    const std::set<std::string> written;
    for (auto _ : state) benchmark::DoNotOptimize(glim::ScriptSource::hasScript(command, {}, {}, written));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(command.size()));
}

void graphemeCount(benchmark::State& state, const std::string& command) {
    for (auto _ : state) benchmark::DoNotOptimize(glim::sys::graphemeCount(command));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(command.size()));
}

const int registered = [] {
    for (const glim::testing::PathologicalCommand& command : glim::testing::pathologicalCommands()) {
        benchmark::RegisterBenchmark(("hasScript/" + command.name).c_str(), hasScript, command.text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("graphemeCount/" + command.name).c_str(), graphemeCount, command.text)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
