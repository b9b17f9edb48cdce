// A session's log built from its activity on a long turn against a short one, in the same run:
// half the activity is said, with times, so every said entry is placed among the turn's calls.
// 1,000 times the activity may cost up to 5,000 times as much: the long turn's copies no longer
// fit in the caches and their pages are first touched in each round. A placement that scanned
// the turn for every said entry would cost about a million times.
//
// The follow log over a full output buffer (300 entries): one entry appended may cost 0.3 of
// building the log from empty, an unchanged log 0.2.
#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vector>

namespace {

using namespace glim;
using Activity = app::SessionLog::Activity;

std::vector<Activity> oneTurn(std::int64_t count) {
    std::vector<Activity> activities;
    for (std::int64_t id = 1; id <= count; ++id) {
        const bool said = id % 2 == 0;
        // The calls started early, so no said entry finds a later call and every search runs to the end.
        activities.push_back(
            {.kind = said ? Activity::Kind::said : Activity::Kind::ran,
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
void BM_LogOf100(benchmark::State& state) {
    buildLog(state, 100);
}
BENCHMARK(BM_LogOf100)->Unit(benchmark::kMicrosecond);
void BM_LogOf100000(benchmark::State& state) {
    buildLog(state, 100'000);
}
BENCHMARK(BM_LogOf100000)->Unit(benchmark::kMicrosecond);  // one unit: the reporter compares raw times

app::SessionLog followed(std::int64_t count) {
    std::vector<Activity> activities = oneTurn(count);
    return {.session = {{"codex"}, "bench"},
            .items = app::SessionLog::itemsOf(activities, std::nullopt, {{0, Date{0}}})};
}

constexpr auto bufferEntries = static_cast<std::int64_t>(Agent::outputBufferLimit);

void BM_FollowLogFromEmpty(benchmark::State& state) {
    const app::SessionLog log = followed(bufferEntries);
    for (auto _ : state) {
        app::FollowLogView view(app::LogStyle::pane);
        view.resize(360, 600);
        view.showLog(log, std::nullopt, {}, Date{0});
    }
}
BENCHMARK(BM_FollowLogFromEmpty)->Unit(benchmark::kMicrosecond);

void BM_FollowLogOneAppended(benchmark::State& state) {
    const app::SessionLog before = followed(bufferEntries);
    const app::SessionLog after = followed(bufferEntries + 1);
    app::FollowLogView view(app::LogStyle::pane);
    view.resize(360, 600);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        view.showLog(longer ? after : before, std::nullopt, {}, Date{0});
    }
}
BENCHMARK(BM_FollowLogOneAppended)->Unit(benchmark::kMicrosecond);

void BM_FollowLogUnchanged(benchmark::State& state) {
    const app::SessionLog log = followed(bufferEntries);
    app::FollowLogView view(app::LogStyle::pane);
    view.resize(360, 600);
    view.showLog(log, std::nullopt, {}, Date{0});
    for (auto _ : state) view.showLog(log, std::nullopt, {}, Date{0});
}
BENCHMARK(BM_FollowLogUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"BM_LogOf100000", "BM_LogOf100", 5000},
                                              {"BM_FollowLogOneAppended", "BM_FollowLogFromEmpty", 0.3},
                                              {"BM_FollowLogUnchanged", "BM_FollowLogFromEmpty", 0.2},
                                          },
                                          glim::bench::Runs::once);
}
