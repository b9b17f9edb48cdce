#include "Tinyquarter/Summary/SessionSummaryView.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

namespace glim {
namespace {

// What the event loop does after each change: layout requests, updates and deferred deletes are
// delivered. Left queued, they pile up over the run, and every new one (and every widget
// destroyed) searches the whole queue, so the loop would time Qt's queue rather than the view.
void deliverPostedEvents() {
    QCoreApplication::sendPostedEvents();
}

// A busy session: tone and other rows, a full memo, two token bars, the table and a reopen
// command. `tick` changes counts and texts but never the shape.
app::SessionCard busyCard(int tick) {
    app::SessionCard card;
    card.session = {HarnessID{"claude-code"}, "bench"};
    card.harnessName = "Claude Code";
    card.accentHex = "#D97757";
    card.rows = {{"title", "Refactor the parser " + std::to_string(tick)},
                 {"state", "working \u00B7 Bash"},
                 {"waiting on", "tests " + std::to_string(tick)},
                 {"branch", "main"},
                 {"cwd", "/work/glim", app::SessionCard::Tone::code}};
    card.summary.started =
        app::SessionCard::Summary::Started{.time = "14:05", .ago = std::to_string(tick) + "m ago"};
    card.summary.repository = app::SessionCard::Summary::Repository{"glim"};
    card.summary.heard =
        app::SessionCard::Summary::Heard{.ago = "just now", .kind = "PostToolUse", .fresh = true};
    const std::int64_t grow = tick * 1'000;
    card.summary.telemetry = SessionTelemetry{
        .model = "opus",
        .provider = "Acme",
        .contextUsed = 100'000 + grow,
        .contextLimit = 200'000,
        .latest = TokenUsage{.input = 10'000 + grow, .output = 500, .cacheRead = 7'000, .cacheWrite = 1'000},
        .session = TokenUsage{.input = 80'000 + grow, .output = 4'000, .cacheRead = 70'000, .cacheWrite = 0},
        .cost = 0.01 * tick,
        .sessionCost = 0.1 * tick,
        .inputCounting = InputCounting::includesCache};
    card.resume = ResumeInvocation{.executable = "claude", .arguments = {"--resume", "bench"}};
    return card;
}

void BM_SummaryStampSameShape(benchmark::State& state) {
    app::SessionSummaryView view;
    view.showCard(busyCard(0));
    const app::SessionCard first = busyCard(1);
    const app::SessionCard second = busyCard(2);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        view.showCard(flip ? first : second);
        deliverPostedEvents();
    }
    if (view.buildCount() != 1) state.SkipWithError("a value change rebuilt the card");
}
BENCHMARK(BM_SummaryStampSameShape);

void BM_SummaryRebuild(benchmark::State& state) {
    app::SessionSummaryView view;
    const app::SessionCard card = busyCard(1);
    for (auto _ : state) {
        view.showCard(std::nullopt);
        view.showCard(card);
        deliverPostedEvents();
    }
}
BENCHMARK(BM_SummaryRebuild);

}  // namespace
}  // namespace glim

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {{"BM_SummaryStampSameShape", "BM_SummaryRebuild", 0.1}});
}
