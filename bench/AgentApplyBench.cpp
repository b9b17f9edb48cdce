#include "GlimCore/Agent/Agent.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The agent store applies each event to its agent and copies that agent into the snapshot it
// publishes; neither may cost more for an agent whose output log is full. The argument is the
// number of output entries the agent already holds.

namespace {

using namespace glim;

Agent agentHolding(std::int64_t entries) {
    SessionInfo info{.id = {{"codex"}, "bench"},
                     .workingDirectory = sys::parseUrl("file:///work/app").value(),
                     .startedAt = Date{0}};
    Agent agent(info, HarnessID{"codex"}, SpriteVariantID::neutral(), AgentState{AgentState::Idle{}},
                Date{0});
    for (std::int64_t index = 0; index < entries; ++index) {
        if (index % 20 == 0) agent.recordTurnStart(Date{static_cast<double>(index)});
        agent.appendOutput(OutputEntry::make(
            {.kind = OutputEntry::Kind::assistant,
             .text = "Output entry " + std::to_string(index) + " with a sentence of ordinary length in it.",
             .timestamp = Date{static_cast<double>(index)},
             .streamID = "message-" + std::to_string(index)}));
    }
    return agent;
}

AgentEvent outputEvent(std::optional<std::string> streamID) {
    return AgentEvent{
        .session = {{"codex"}, "bench"},
        .kind = {AgentEventKind::Output{OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                                                           .text = "A new passage of assistant text.",
                                                           .timestamp = Date{1000},
                                                           .streamID = std::move(streamID)})}},
        .timestamp = Date{1000},
        .observedAt = Date{1000},
        .nativeKind = "message"};
}

// Agent.apply alone, each time on a fresh copy of an agent holding the given number of entries;
// the copies are made and destroyed outside the timed part.
void applyToCopies(benchmark::State& state, const AgentEvent& event) {
    constexpr benchmark::IterationCount batch = 256;
    const Agent held = agentHolding(state.range(0));
    std::vector<Agent> agents;
    agents.reserve(batch);
    while (state.KeepRunningBatch(batch)) {
        state.PauseTiming();
        agents.clear();
        agents.assign(batch, held);
        state.ResumeTiming();
        for (Agent& agent : agents) agent.apply(event);
        benchmark::ClobberMemory();
    }
}

// An entry without a stream identifier: numbered and appended, the oldest dropped when full.
void BM_ApplyOutput(benchmark::State& state) {
    applyToCopies(state, outputEvent(std::nullopt));
}

// A stream seen for the first time: the held log is searched for it, then it is appended.
void BM_ApplyNewStream(benchmark::State& state) {
    applyToCopies(state, outputEvent("message-new"));
}

// A streamed message updated in place: the newest entry of its stream is replaced.
void BM_ApplyStreamUpdate(benchmark::State& state) {
    applyToCopies(state, outputEvent("message-" + std::to_string(state.range(0) - 1)));
}

// What the store does per event: copy the agent for the snapshot, apply the event.
void BM_CopyAndApplyOutput(benchmark::State& state) {
    const Agent held = agentHolding(state.range(0));
    const AgentEvent event = outputEvent("message-new");
    for (auto _ : state) {
        Agent agent = held;
        agent.apply(event);
        benchmark::DoNotOptimize(agent);
    }
}

void BM_CopyAgent(benchmark::State& state) {
    const Agent held = agentHolding(state.range(0));
    for (auto _ : state) {
        Agent copy = held;
        benchmark::DoNotOptimize(copy);
    }
}

}  // namespace

BENCHMARK(BM_ApplyOutput)->Arg(0)->Arg(150)->Arg(300);
BENCHMARK(BM_ApplyNewStream)->Arg(0)->Arg(150)->Arg(300);
BENCHMARK(BM_ApplyStreamUpdate)->Arg(1)->Arg(300);
BENCHMARK(BM_CopyAndApplyOutput)->Arg(0)->Arg(300);
BENCHMARK(BM_CopyAgent)->Arg(0)->Arg(150)->Arg(300);

BENCHMARK_MAIN();
