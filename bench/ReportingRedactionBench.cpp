// Redacting a large doctor text against one plain search over the same text: redaction runs
// three secret patterns and one pass of its own for home paths, so it should stay within 25
// times one search.
#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

#include <string>

#include "GlimReporting/Redaction/ReportingRedaction.hpp"
#include "GlimSystem/Text/Regex.hpp"

namespace {

const std::string& doctorText() {
    static const std::string text = [] {
        std::string built;
        const std::string block =
            "hooks: /home/ana/.claude/settings.json ok\n"
            "relay: /home/ana/.local/libexec/glimagents/glim "
            "(GITHUB_TOKEN=ghp_0123456789abcdefghijABCDEFGHIJ012345)\n"
            "spool: /home/bob/.local/state/glimagents/spool 12 files\n"
            "note: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9 sent by the proxy\n";
        while (built.size() < (1 << 20)) built += block;
        return built;
    }();
    return text;
}

void redactDoctorText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(glim::reporting::ReportingRedaction::redact(doctorText(), "/home/ana"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doctorText().size()));
}

void searchAbsentLiteral(benchmark::State& state) {
    const auto pattern = glim::sys::Regex::compile("absent-literal-text", {.timeLimit = 0});
    for (auto _ : state) benchmark::DoNotOptimize(pattern.search(doctorText()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doctorText().size()));
}

}  // namespace

BENCHMARK(redactDoctorText)->Unit(benchmark::kMillisecond);
BENCHMARK(searchAbsentLiteral)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"redactDoctorText", "searchAbsentLiteral", 25},
                                          });
}
