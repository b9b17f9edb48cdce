#include "GlimCore/Store/AgentStore.hpp"

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

#include <memory>
#include <string>
#include <vector>

#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"

// AgentStore.apply with its publish, for stores of 1, 20 and 100 agents whose output logs are
// full (300 entries) or empty. A subscriber keeps the newest snapshot, so every event changes an
// agent that a published snapshot still shares. Publishing copies no history: the cost with full
// agents must stay within 1.5 times the cost with empty ones. Each event retitles one agent, so
// the empty agents stay empty however long the run.

namespace {

using namespace glim;

const HarnessID codex{"codex"};

SessionID session(std::int64_t index) {
    return {codex, "session-" + std::to_string(index)};
}

AgentEvent event(const SessionID& id, AgentEventKind kind, double at) {
    return AgentEvent{.session = id, .kind = std::move(kind), .timestamp = Date{at}, .observedAt = Date{at}};
}

AgentEvent output(const SessionID& id, std::int64_t index) {
    return event(
        id,
        {AgentEventKind::Output{OutputEntry::make(
            {.kind = OutputEntry::Kind::assistant,
             .text = "Output entry " + std::to_string(index) + " with a sentence of ordinary length in it.",
             .timestamp = Date{static_cast<double>(index)}})}},
        static_cast<double>(index));
}

void BM_ApplyAndPublish(benchmark::State& state) {
    const std::int64_t agents = state.range(0);
    const std::int64_t entries = state.range(1);
    const auto clock = std::make_shared<ManualClock>(Date{1'000'000});
    const auto store = AgentStore::make({.clock = clock, .timeZone = *TimeZone::named("UTC")});
    AdapterCapabilities capabilities;
    capabilities.reportsToolOutcomes = true;
    store->registerHarness({.id = codex, .displayName = "Codex"}, capabilities);
    for (std::int64_t agent = 0; agent < agents; ++agent) {
        const SessionID id = session(agent);
        SessionInfo info{
            .id = id, .workingDirectory = sys::parseUrl("file:///work/app").value(), .startedAt = Date{0}};
        store->apply(event(id, {AgentEventKind::SessionStarted{info}}, 0), AgentStore::Publish::no);
        store->apply(event(id, {AgentEventKind::TurnStarted{}}, 0), AgentStore::Publish::no);
        for (std::int64_t index = 0; index < entries; ++index) {
            store->apply(output(id, index), AgentStore::Publish::no);
        }
    }
    auto subscription = store->subscribe(BufferingPolicy::bufferingNewest(1));

    // A new title changes the agent without adding output, so empty agents stay empty.
    std::vector<AgentEvent> events;
    for (std::int64_t agent = 0; agent < agents; ++agent) {
        for (const char* title : {"Fix the build", "Fix the tests"}) {
            events.push_back(event(session(agent), {AgentEventKind::SessionTitled{title}}, 500'000));
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        store->apply(events[next]);
        next = (next + 1) % events.size();
    }
    benchmark::DoNotOptimize(subscription.tryNext());
    state.counters["agents"] = static_cast<double>(agents);
    state.counters["entries"] = static_cast<double>(entries);
}

}  // namespace

BENCHMARK(BM_ApplyAndPublish)->ArgsProduct({{1, 20, 100}, {0, 300}});

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"BM_ApplyAndPublish/1/300", "BM_ApplyAndPublish/1/0", 1.5},
                                              {"BM_ApplyAndPublish/20/300", "BM_ApplyAndPublish/20/0", 1.5},
                                              {"BM_ApplyAndPublish/100/300", "BM_ApplyAndPublish/100/0", 1.5},
                                          });
}
