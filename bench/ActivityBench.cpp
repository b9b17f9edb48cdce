// A session's log built from its activity on a long turn against a short one, in the same run:
// half the activity is said, with times, so every said entry is placed among the turn's calls.
// 1,000 times the activity may cost up to 2,000 times as much; a placement that scanned the
// turn for every said entry would cost about a million times.
#include "bench/BudgetReporter.hpp"
#include "Tinyquarter/Activity/SessionLog.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace glim;
using Activity = app::SessionLog::Activity;

std::vector<Activity> oneTurn(std::int64_t count) {
    std::vector<Activity> activities;
    for (std::int64_t id = 1; id <= count; ++id) {
        const bool said = id % 2 == 0;
        // The calls started early, so no said entry finds a later call and every search runs to the end.
        activities.push_back({.kind = said ? Activity::Kind::said : Activity::Kind::ran,
                              .text = said ? "working on it" : "Bash make",
                              .id = id,
                              .category = glim::Activity::instrumenting,
                              .at = Date{said ? 1'000'000.0 + static_cast<double>(id) : static_cast<double>(id)},
                              .toolName = said ? std::nullopt : std::optional<std::string>("Bash")});
    }
    return activities;
}

void buildLog(benchmark::State& state, std::int64_t count) {
    const std::vector<Activity> activities = oneTurn(count);
    const std::vector<TurnStart> starts = {{0, Date{0}}};
    for (auto _ : state) {
        const app::SessionLog log{.items = app::SessionLog::itemsOf(activities, std::nullopt, starts)};
        benchmark::DoNotOptimize(log.rows({}, true));
    }
}
void BM_LogOf100(benchmark::State& state) { buildLog(state, 100); }
BENCHMARK(BM_LogOf100)->Unit(benchmark::kMicrosecond);
void BM_LogOf100000(benchmark::State& state) { buildLog(state, 100'000); }
BENCHMARK(BM_LogOf100000)->Unit(benchmark::kMicrosecond);  // one unit: the reporter compares raw times

using bench::BudgetReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.printRatio("BM_LogOf100000", "BM_LogOf100", 2000) ? 0 : 1;
}
