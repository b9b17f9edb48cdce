#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "GlimCore/Agent/AgentState.hpp"
#include "GlimCore/Agent/Liveness.hpp"
#include "GlimCore/Agent/OutputLog.hpp"
#include "GlimCore/Agent/SharedList.hpp"
#include "GlimCore/Agent/SignalProvenance.hpp"
#include "GlimCore/Agent/TurnStart.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/ContextCompaction.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/OwedWork.hpp"
#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// The state of one live session, changed only by apply, reduce and the agent store's own
// setters. Never persisted. The output log and the turn starts are SharedLists, so copying an
// agent into a snapshot shares their entries instead of copying them (see SharedList.hpp).
struct Agent {
    static constexpr std::size_t outputBufferLimit = 300;
    static constexpr std::size_t turnStartLimit = 300;

    // Start or completion of the current turn, as seen live.
    struct TurnBoundary {
        struct Started {
            Date at{};
            bool operator==(const Started&) const = default;
        };
        struct Completed {
            Date at{};
            bool operator==(const Completed&) const = default;
        };

        std::variant<Started, Completed> value;

        bool operator==(const TurnBoundary&) const = default;
    };

    // Whether recordHost may replace a host the agent already has.
    enum class HostUpdate { replace, keepExisting };

    SessionID id{};  // equal to info.id
    HarnessID harness{};
    SpriteVariantID spriteVariant{};
    SessionInfo info;
    AgentState state;
    Date lastEventAt{};
    std::optional<ToolCall> currentCall{};
    std::set<std::string> touchedFiles{};
    std::set<std::string> writtenFiles{};  // paths of calls whose activity is typing
    OutputLog output{};                    // oldest first, at most outputBufferLimit
    std::int64_t outputSequence = 0;       // the last sequence number handed out
    SharedList<TurnStart> turnStarts{};    // oldest first, at most turnStartLimit
    std::optional<TurnBoundary> liveTurnBoundary{};
    std::optional<SessionTelemetry> telemetry{};
    std::optional<ContextCompaction> compaction{};
    std::optional<SignalProvenance> lastSignal{};
    OwedWork owed{};
    std::optional<Date> dismissedAt{};  // cleared by every reduced event
    bool isPassthrough = false;         // set by the agent store, never by the reducer

    Agent(SessionInfo info, HarnessID harness, SpriteVariantID spriteVariant, AgentState state, Date at);

    // Records the signal, follows the live turn boundary and reduces the event.
    void apply(const AgentEvent& event);
    // The state table. The agent store also calls it for requests answered from the application.
    void reduce(const AgentEventKind& kind, Date at);

    // Takes what a repeated session start adds: a host, parent or display hint the agent lacks,
    // and an observed start time over one that was not observed.
    void adoptSessionInfo(const SessionInfo& newInfo);
    // A live event's host always wins; a replayed one only fills a gap (keepExisting).
    void recordHost(const SessionHost& host, HostUpdate update);

    FloorID floor() const;
    std::optional<ModelIdentity> modelIdentity() const;
    double timeInState(Date now) const;
    // Seconds since the latest signal's event time, or since lastEventAt without a signal.
    double signalAge(Date now) const;
    // Stale only when the signal age exceeds the threshold.
    Liveness liveness(Date now, double thresholdSeconds) const;

    // Numbers the entry and appends it, or replaces the newest entry of the same stream in place
    // keeping its number; keeps the newest outputBufferLimit entries.
    void appendOutput(OutputEntry entry);
    // Drops turn starts that lie before the oldest entry still held.
    void pruneTurnStarts();
    // A turn start with no output since the previous one replaces it.
    void recordTurnStart(Date at);

    bool operator==(const Agent&) const = default;

private:
    void toolCallStarted(const ToolCall& call, Date at);
    void toolCallFinished(const ToolCall& call, const ToolOutcome& outcome, Date at);
    void completionHandoff(const OutputEntry& entry);
    void approvalResolved(const PendingRequestID& id, const ApprovalResolution& resolution);
    void inputResolved(const PendingRequestID& id, const InputResolution& resolution);
    // The request goes back to the harness's prompt: the session still waits, there.
    void handedBack(const PendingRequestID& id);
    void recordFiles(const ToolCall& call);
};

}  // namespace glim
