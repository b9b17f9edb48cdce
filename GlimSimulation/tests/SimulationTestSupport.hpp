/*
 * Gives the simulation tests a shared fixture and turns event streams into plain strings that can
 * be compared whole. StartedAdapter puts a simulated adapter on a manual clock and opens its
 * stream; drain empties what is buffered, describe maps an event to one line, and describeAll
 * keeps the order. A test that needs more than the line looks into the event itself through
 * payload. Draining consumes the events, so each one shows up in a single call only.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/StreamWait.hpp"

namespace glim::sim::testing {

using namespace std::chrono_literals;

// A fixed start, so that tests can state expected times exactly, as in testStart.advanced(2).
inline const Date testStart{800'000'000};

// The id fills the second field as well, and the sprite and colour are constants, so two of these
// identities differ only by id.
inline HarnessIdentity simulatedIdentity(const std::string& id) {
    return HarnessIdentity{HarnessID{id}, id, SpriteVariantID{"codex"}, "#3aa89a"};
}

// One line per event, enough to tell the kinds and their key payload apart.
inline std::string describe(const AgentEvent& event) {
    using Kind = AgentEventKind;
    // The branch is picked at compile time for each alternative, so a kind without a branch of its
    // own still builds and reads as "other".
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Kind::SessionStarted>)
                return "started " + value.info.id.native;
            else if constexpr (std::is_same_v<T, Kind::SessionEnded>)
                return "ended";
            else if constexpr (std::is_same_v<T, Kind::SessionTitled>)
                return "titled " + value.title;
            else if constexpr (std::is_same_v<T, Kind::Output>)
                return "output " + value.entry.text;
            else if constexpr (std::is_same_v<T, Kind::Telemetry>)
                return "telemetry";
            else if constexpr (std::is_same_v<T, Kind::TurnStarted>)
                return "turn started";
            else if constexpr (std::is_same_v<T, Kind::TurnEnded>) {
                // Only two outcomes are tested for; whatever else the variant holds reads as
                // failed.
                if (std::holds_alternative<TurnOutcome::Completed>(value.outcome.value))
                    return "turn completed";
                if (std::holds_alternative<TurnOutcome::Aborted>(value.outcome.value)) return "turn aborted";
                return "turn failed";
            } else if constexpr (std::is_same_v<T, Kind::CompletionHandoff>)
                return "handoff " + value.entry.text;
            else if constexpr (std::is_same_v<T, Kind::ToolCallStarted>)
                return "call " + value.call.rawName;
            else if constexpr (std::is_same_v<T, Kind::ToolCallFinished>)
                return "call done " + value.call.rawName;
            else if constexpr (std::is_same_v<T, Kind::Blocked>)
                return "blocked " + value.request.id.rawValue;
            else if constexpr (std::is_same_v<T, Kind::Unblocked>)
                return "unblocked " + value.id.rawValue;
            else if constexpr (std::is_same_v<T, Kind::InputRequested>)
                return "asked " + value.request.id.rawValue;
            else if constexpr (std::is_same_v<T, Kind::Errored>)
                return "errored " + value.report.summary;
            else
                return "other";
        },
        event.kind.value);
}

// Everything the stream holds now; scripts yield before they return, so nothing is awaited.
inline std::vector<AgentEvent> drain(AsyncStream<AgentEvent>::Stream& stream) {
    // tryNext gives nullopt for an empty buffer and for a finished stream alike, so an empty
    // result does not tell whether more can come.
    std::vector<AgentEvent> events;
    while (std::optional<AgentEvent> event = stream.tryNext()) events.push_back(std::move(*event));
    return events;
}

inline std::vector<std::string> describeAll(const std::vector<AgentEvent>& events) {
    std::vector<std::string> lines;
    for (const AgentEvent& event : events) lines.push_back(describe(event));
    return lines;
}

// The sentence of the AdapterError the operation throws, or "no error".
inline std::string failureText(const std::function<void()>& operation) {
    // Only AdapterError is turned into text. Any other exception passes through to the test.
    try {
        operation();
    } catch (const AdapterError& error) {
        return error.description();
    }
    return "no error";
}

// Null when the event is of another kind. The pointer leads into the event, which must outlive it.
template <class Case>
const Case* payload(const AgentEvent& event) {
    return std::get_if<Case>(&event.kind.value);
}

// A simulated adapter on a manual clock with its stream started.
struct StartedAdapter {
    explicit StartedAdapter(const std::string& id = "sim-injectable", bool resolves = true,
                            std::optional<bool> deliversReasons = std::nullopt)
        : adapter(SimulatedAdapter::make(simulatedIdentity(id), resolves, deliversReasons, clock)),
          stream(adapter->start({})) {}

    // Empties the stream, so a later call to this or to lines() returns only what was yielded in
    // between.
    std::vector<AgentEvent> events() { return drain(stream); }
    std::vector<std::string> lines() { return describeAll(events()); }

    // The next event within a generous real-time bound, for steps that run on their own task.
    std::optional<AgentEvent> awaitEvent() { return glim::testing::nextWithin(stream, 5000ms); }

    // Members are initialised in this order: the adapter is built with the clock and the stream
    // comes from the adapter, so the three must not be reordered.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(testStart);
    std::shared_ptr<SimulatedAdapter> adapter;
    AsyncStream<AgentEvent>::Stream stream;
};

}  // namespace glim::sim::testing
