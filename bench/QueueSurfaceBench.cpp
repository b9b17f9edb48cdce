// The queue surface against itself in the same run: one refresh and render of an open HUD with
// fifty waiting requests, and a storm of 200 snapshots settling on it. The storm's budget is
// three refreshes and renders, since refreshes coalesce to one in flight and one queued.
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glim;

// A fixed base time for all events, so the data does not depend on when the benchmark runs.
const Date requestedAt{800'000'000};

// A store with fifty sessions of one harness, each waiting on an approval, and a queue over it.
struct WaitingQueue {
    // The harness is registered first, then each session is started before it is blocked, so every
    // event refers to something the store has already been told about.
    WaitingQueue() {
        store->registerHarness({{"codex"}, "Codex", SpriteVariantID::neutral(), "#3aa89a"},
                               AdapterCapabilities{.resolvesApprovals = true,
                                                   .reportsApprovalRequests = true,
                                                   .deliversDecisionReason = true,
                                                   .passesThroughRequests = true});
        // Index 7 gives session s107 in folder repo2 with approval a7. Counting from 100 keeps the
        // session ids equally long, so they sort as text in numeric order. The fifty sessions
        // share five folders, ten to each.
        for (int index = 0; index < 50; ++index) {
            const SessionID session{{"codex"}, "s" + std::to_string(100 + index)};
            // Dereferenced directly, which relies on the text being a well-formed file URL for
            // every index.
            const sys::Url folder = *sys::parseUrl("file:///work/repo" + std::to_string(index % 5));
            store->apply(
                AgentEvent{.session = session,
                           .kind = {AgentEventKind::SessionStarted{SessionInfo{
                               .id = session, .workingDirectory = folder, .startedAt = requestedAt}}},
                           .timestamp = requestedAt,
                           .observedAt = requestedAt});
            // Each request is dated a step after the one before, so no two share a time and their
            // age gives a definite order.
            const ApprovalRequest approval{.id = {"a" + std::to_string(index)},
                                           .session = session,
                                           .operation = "npm install package-" + std::to_string(index),
                                           .shellCommand = "npm install package-" + std::to_string(index),
                                           .requestedAt = requestedAt.advanced(index),
                                           .whereToGo = SessionLocation{.workingDirectory = folder},
                                           .answerable = true};
            store->apply(AgentEvent{.session = session,
                                    .kind = {AgentEventKind::Blocked{approval}},
                                    .timestamp = approval.requestedAt,
                                    .observedAt = approval.requestedAt});
        }
    }

    // Must stay declared above `queue`, whose initialiser takes it; both exist before the
    // constructor body applies events.
    std::shared_ptr<AgentStore> store = AgentStore::make(AgentStore::Settings{});
    // The resolver gets no adapters, since the benchmarks only display requests and never answer
    // one.
    std::shared_ptr<ApprovalQueue> queue = std::make_shared<ApprovalQueue>(
        store, std::make_shared<AdapterApprovalResolver>(std::vector<std::shared_ptr<HarnessAdapter>>{}),
        RiskClassifier{}, nullptr, nullptr);
};

// Made in main and gone before the application, since it holds views.
std::unique_ptr<WaitingQueue> waiting;
std::unique_ptr<app::QueueSurfaceController> surface;

// Runs the event loop until no refresh is in flight. processEvents returns once nothing is pending
// rather than sleeping, so the timed loops gain no fixed wait. There is no timeout: a refresh that
// never finished would hang the run.
void settle() {
    while (surface->isRefreshing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_OneRefreshAndRender(benchmark::State& state) {
    // Taken once outside the loop, so building a snapshot is not part of the time.
    const Snapshot snapshot = waiting->store->snapshot();
    for (auto _ : state) {
        surface->applySnapshot(snapshot);
        settle();
    }
    // Shows how many items were on the surface, so a run that drew an empty list can be told from
    // a full one.
    state.counters["rows"] = static_cast<double>(surface->renderedItems().size());
}
BENCHMARK(BM_OneRefreshAndRender)->Unit(benchmark::kMillisecond);

void BM_StormOf200Snapshots(benchmark::State& state) {
    const Snapshot snapshot = waiting->store->snapshot();
    int renders = 0;
    // The callback holds a reference to the local `renders`, so it has to be cleared before this
    // function returns; a later render would otherwise write to a dead variable.
    surface->onDidRender = [&renders] { ++renders; };
    int storms = 0;
    for (auto _ : state) {
        // All 200 are handed over before settle() runs the event loop, so they pile up on the
        // surface as a burst.
        for (int index = 0; index < 200; ++index) surface->applySnapshot(snapshot);
        settle();
        ++storms;
    }
    surface->onDidRender = nullptr;
    // 20 renders over 10 storms report 2. The check avoids dividing by zero when the loop body
    // never ran.
    state.counters["renders per storm"] = storms > 0 ? static_cast<double>(renders) / storms : 0;
}
BENCHMARK(BM_StormOf200Snapshots)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before the application is constructed, since Qt picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    waiting = std::make_unique<WaitingQueue>();
    surface = std::make_unique<app::QueueSurfaceController>(app::QueueSurfaceController::Setup{
        .queue = waiting->queue, .presentation = app::SurfacePresentation::hud, .width = 360});
    // The surface is filled, opened and settled here, so the first load falls outside both
    // benchmarks.
    surface->applySnapshot(waiting->store->snapshot());
    surface->surfaceDidOpen();
    settle();
    // If one refresh and render takes 4 ms, a storm may take up to 12 ms. The status is kept so
    // that the teardown below runs before main returns.
    const int status =
        bench::runAgainstBudgets(argc, argv, {{"BM_StormOf200Snapshots", "BM_OneRefreshAndRender", 3.0}});
    // The surface uses the queue held by `waiting`, so it goes first, and both go while the
    // application still exists.
    surface.reset();
    waiting.reset();
    return status;
}
