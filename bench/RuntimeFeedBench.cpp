#include "GlimAdapters/Runtime/Runtime.hpp"

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "bench/BenchFolder.hpp"

// 100,000 live events of one session through a runtime's feed into its store (hand-off
// settlement with its snapshot, the rules, the store), against AgentStore::apply of the same
// events on a bare store in the same run. Both stores have one subscriber keeping the newest
// snapshot, which neither side reads while it runs: a reader woken by every publish would time its
// own wake-ups, not the feed. The feed side looks at the store's snapshot now and then to see
// that every event arrived. The feed must stay within 2 times the bare apply.

namespace {

using namespace glim;

constexpr std::int64_t eventCount = 100'000;
const HarnessID feedHarness{"feed"};
const SessionID session{feedHarness, "session-1"};

AgentEvent event(AgentEventKind kind, double at) {
    return AgentEvent{
        .session = session, .kind = std::move(kind), .timestamp = Date{at}, .observedAt = Date{at}};
}

AgentEvent started() {
    return event({AgentEventKind::SessionStarted{
                     SessionInfo{.id = session,
                                 .workingDirectory = sys::parseUrl("file:///work/app").value(),
                                 .startedAt = Date{0}}}},
                 0);
}

// Retitles the one session; the last title tells the waiting side that every event arrived.
std::vector<AgentEvent> events() {
    std::vector<AgentEvent> list;
    for (std::int64_t index = 1; index < eventCount; ++index)
        list.push_back(
            event({AgentEventKind::SessionTitled{index % 2 ? "Fix the build" : "Fix the tests"}}, 1));
    list.push_back(event({AgentEventKind::SessionTitled{"Done"}}, 1));
    return list;
}

class FeedAdapter final : public HarnessAdapter {
public:
    HarnessIdentity identity() const override { return {.id = feedHarness, .displayName = "Feed"}; }
    AdapterCapabilities capabilities() const override { return {}; }
    AdapterAvailability availability(std::stop_token) override { return {}; }
    std::vector<SessionInfo> existingSessions(std::stop_token) override { return {}; }
    AsyncStream<AgentEvent>::Stream start(std::stop_token) override {
        auto [stream, continuation] = AsyncStream<AgentEvent>::make();
        events.emplace(continuation);
        return std::move(stream);
    }
    void stop(std::stop_token) override {
        if (events) events->finish();
    }

    std::optional<AsyncStream<AgentEvent>::Continuation> events;
};

void waitForDone(const AgentStore& store) {
    for (;;) {
        const Snapshot snapshot = store.snapshot();
        if (!snapshot.agents.empty() && snapshot.agents[0]->info.title == "Done") return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_ThroughTheRuntimeFeed(benchmark::State& state) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    Configuration configuration;
    configuration.stateDirectoryPath = directory;
    auto adapter = std::make_shared<FeedAdapter>();
    AdapterRegistry registry;
    registry.registerAdapter(adapter->identity(), [adapter](const Configuration&) { return adapter; });
    {
        adapters::Runtime runtime({.configuration = configuration});
        runtime.start(registry);
        adapter->events->yield(started());
        const std::vector<AgentEvent> list = events();
        for (auto _ : state) {
            state.PauseTiming();
            runtime.store()->apply(event({AgentEventKind::SessionTitled{"Again"}}, 1));
            auto snapshots = runtime.store()->subscribe(BufferingPolicy::bufferingNewest(1));
            state.ResumeTiming();
            for (const AgentEvent& next : list) adapter->events->yield(next);
            waitForDone(*runtime.store());
            benchmark::DoNotOptimize(snapshots.tryNext());
        }
        runtime.stop();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void BM_BareStoreApply(benchmark::State& state) {
    const auto store = AgentStore::make({});
    store->registerHarness({.id = feedHarness, .displayName = "Feed"}, {});
    store->apply(started());
    const std::vector<AgentEvent> list = events();
    auto snapshots = store->subscribe(BufferingPolicy::bufferingNewest(1));
    for (auto _ : state) {
        for (const AgentEvent& next : list) store->apply(next);
    }
    benchmark::DoNotOptimize(snapshots.tryNext());
    state.SetItemsProcessed(state.iterations() * eventCount);
}

}  // namespace

BENCHMARK(BM_ThroughTheRuntimeFeed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareStoreApply)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_ThroughTheRuntimeFeed/real_time", "BM_BareStoreApply/real_time", 2},
        });
}
