#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Reporting/ReportingEvent.hpp"

namespace glim {

// Turns live agent events into session records and daily summaries per UTC day and harness.
// It keeps only what those records need: no path, command, title or text of a session, and
// model names only once admitted. A plain value; its owner serialises every call.
class ReportingCollector {
public:
    struct SessionState {
        std::optional<Date> startedAt{};
        std::optional<ReportingModelName> model{};
        std::optional<ReportingModelName> provider{};
        std::optional<std::int64_t> tokenTotal{};
        Date lastSeen{};

        void update(const SessionTelemetry& telemetry);

        bool operator==(const SessionState&) const = default;
    };

    struct Block {
        SessionID session;
        Date requestedAt;
        Date seenAt;

        bool operator==(const Block&) const = default;
    };

    struct DayKey {
        std::int64_t day = 0;  // whole UTC days since 1970
        ReportingAdapterID adapter;

        auto operator<=>(const DayKey&) const = default;
        bool operator==(const DayKey&) const = default;
    };

    struct ModelPair {
        std::optional<ReportingModelName> model;
        std::optional<ReportingModelName> provider;

        auto operator<=>(const ModelPair&) const = default;
        bool operator==(const ModelPair&) const = default;
    };

    struct DayState {
        std::map<SessionID, ModelPair> sessions;
        int approvalsResolved = 0;
        ResolutionBuckets resolution;
        ReportingTurnCounts turns;
        ReportingEndCounts ends;
        SessionTokenBuckets tokens;

        bool operator==(const DayState&) const = default;
    };

    // State is forgotten this long after it was last seen.
    static constexpr double retentionSeconds = 172'800;

    explicit ReportingCollector(bool isEnabled = false) : isEnabled_(isEnabled) {}

    bool isEnabled() const { return isEnabled_; }
    // Switching off forgets everything held.
    void setEnabled(bool enabled);

    // The session record the event completed, if any. `currentYear` bounds session times.
    std::optional<ReportingEvent> record(const AgentEvent& event, int currentYear);
    // Prunes state older than the retention and returns the summaries of every day before
    // the day of `now`, ordered by day and harness.
    std::vector<ReportingEvent> expire(Date now);
    // The summaries of every day held, today's included.
    std::vector<ReportingEvent> drainDays();

    const std::map<SessionID, SessionState>& sessions() const { return sessions_; }
    const std::map<DayKey, DayState>& days() const { return days_; }

    bool operator==(const ReportingCollector&) const = default;

private:
    std::optional<ReportingEvent> endSession(const SessionID& session, const EndReason& reason,
                                             Date timestamp, const ReportingAdapterID& adapter, DayState& day,
                                             int currentYear);
    std::vector<ReportingEvent> drainDays(std::optional<std::int64_t> before);

    bool isEnabled_ = false;
    std::map<SessionID, SessionState> sessions_;
    std::map<ApprovalID, Block> pendingBlocks_;
    std::map<SessionID, Date> ended_;
    std::map<DayKey, DayState> days_;
};

}  // namespace glim
