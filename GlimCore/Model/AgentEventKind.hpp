#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/ApprovalResolution.hpp"
#include "GlimCore/Model/ContextCompaction.hpp"
#include "GlimCore/Model/EndReason.hpp"
#include "GlimCore/Model/ErrorReport.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/InputResolution.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimCore/Model/ToolOutcome.hpp"
#include "GlimCore/Model/TurnOutcome.hpp"
#include "GlimCore/Model/UnknownEvent.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// What happened in a session, with its payload. Events live in memory only and have no JSON form.
struct AgentEventKind {
    // A session began, or the adapter learned of it.
    struct SessionStarted {
        SessionInfo info{};
        bool operator==(const SessionStarted&) const = default;
    };
    struct SessionEnded {
        EndReason reason{};
        bool operator==(const SessionEnded&) const = default;
    };
    struct SessionTitled {
        std::string title{};
        bool operator==(const SessionTitled&) const = default;
    };
    struct Output {
        OutputEntry entry{};
        bool operator==(const Output&) const = default;
    };
    struct Telemetry {
        SessionTelemetry telemetry{};
        bool operator==(const Telemetry&) const = default;
    };
    // The session's working directory changed.
    struct MovedDirectory {
        sys::Url to{};  // a file URL
        std::optional<sys::Url> repositoryRoot{};
        bool operator==(const MovedDirectory&) const = default;
    };
    struct TurnStarted {
        bool operator==(const TurnStarted&) const = default;
    };
    struct TurnEnded {
        TurnOutcome outcome{};
        bool operator==(const TurnEnded&) const = default;
    };
    // An output entry handed on as the completion of the agent's work.
    struct CompletionHandoff {
        OutputEntry entry{};
        bool operator==(const CompletionHandoff&) const = default;
    };
    struct ContextCompactionStarted {
        ContextCompaction compaction{};
        bool operator==(const ContextCompactionStarted&) const = default;
    };
    struct ContextCompactionFinished {
        bool operator==(const ContextCompactionFinished&) const = default;
    };
    struct ToolCallStarted {
        ToolCall call{};
        bool operator==(const ToolCallStarted&) const = default;
    };
    struct ToolCallFinished {
        ToolCall call{};
        ToolOutcome outcome{};
        bool operator==(const ToolCallFinished&) const = default;
    };
    // The agent waits for a permission decision.
    struct Blocked {
        ApprovalRequest request{};
        bool operator==(const Blocked&) const = default;
    };
    struct Unblocked {
        ApprovalID id{};
        ApprovalResolution resolution{};
        bool operator==(const Unblocked&) const = default;
    };
    struct InputRequested {
        InputRequest request{};
        bool operator==(const InputRequested&) const = default;
    };
    struct InputResolved {
        InputRequestID id{};
        InputResolution resolution{};
        bool operator==(const InputResolved&) const = default;
    };
    struct Errored {
        ErrorReport report{};
        bool operator==(const Errored&) const = default;
    };
    // A harness event the adapter could not map.
    struct Unknown {
        UnknownEvent event{};
        bool operator==(const Unknown&) const = default;
    };

    // TurnStarted leads: a default kind is built from the first case, and inside this class only a
    // case without members counts as default-constructible.
    std::variant<TurnStarted, SessionStarted, SessionEnded, SessionTitled, Output, Telemetry, MovedDirectory,
                 TurnEnded, CompletionHandoff, ContextCompactionStarted, ContextCompactionFinished,
                 ToolCallStarted, ToolCallFinished, Blocked, Unblocked, InputRequested, InputResolved,
                 Errored, Unknown>
        value;

    // The fixed name of the kind that the agent keeps as the provenance of its last signal: a
    // phrase such as "turn started", an output entry's kind, a tool call's raw name, or an
    // unknown event's native kind ("unknown" when it has none).
    std::string normalisedKind() const;

    bool operator==(const AgentEventKind&) const = default;
};

}  // namespace glim
