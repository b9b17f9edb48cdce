/*
 * Times ShellCommand::activity on command lines from ten bytes to about 2 KiB, and counts
 * throughput in bytes of line so that short and long inputs compare.
 */
#include "GlimCore/Shell/ShellCommand.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void benchmarkActivity(benchmark::State& state, const std::string& line) {
    for (auto _ : state) benchmark::DoNotOptimize(glim::ShellCommand::activity(line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(line.size()));
}

std::string heredocLikeLine() {
    std::string line = "cat > notes.md <<'EOF'\n";
    // Whole rows are added until the size reaches 2048: 23 bytes of opening plus 30 rows of 68
    // make 2063, and the closing EOF line brings it to 2067.
    while (line.size() < 2048)
        line += "- item with \"quotes\", 'single ones' and a \\; escaped; separator | x\n";
    return line + "EOF\n";
}

}  // namespace

BENCHMARK_CAPTURE(benchmarkActivity, gitStatus, std::string("git status"));
BENCHMARK_CAPTURE(benchmarkActivity, npmTestWatch, std::string("npm test -- --watch"));
BENCHMARK_CAPTURE(benchmarkActivity, pipelineWithRedirect, std::string("cat a | grep b > c"));
BENCHMARK_CAPTURE(benchmarkActivity, chainedCommands,
                  std::string("cd app && FOO=1 sudo env pnpm run test:unit -- --reporter=dot 2>&1"));
BENCHMARK_CAPTURE(benchmarkActivity, heredoc2KiB, heredocLikeLine());

BENCHMARK_MAIN();
