/*
 * Models the usage events and their grouping: an event holds one of six payloads, an envelope
 * pairs it with the installation's context, and a batch gathers envelopes. The structs are plain
 * aggregates compared by value, so limits are applied by the static builders and not by the types
 * themselves. Code that fills in a struct directly must keep to the same limits.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "GlimCore/Reporting/ReportingContext.hpp"
#include "GlimCore/Reporting/ReportingCounts.hpp"
#include "GlimCore/Reporting/ReportingModelName.hpp"
#include "GlimCore/Reporting/ReportingTime.hpp"

namespace glim {

// Sessions counted under one pairing of model and provider, either of which may be absent.
struct ReportingModelUsage {
    std::optional<ReportingModelName> model;
    std::optional<ReportingModelName> provider;
    // From 0 to 1,000,000 when built by clamped().
    int sessions = 0;

    static ReportingModelUsage clamped(std::optional<ReportingModelName> model,
                                       std::optional<ReportingModelName> provider, std::int64_t sessions);

    bool operator==(const ReportingModelUsage&) const = default;
};

// One day's use of one harness.
struct ReportingDailySummary {
    static constexpr std::size_t maxModels = 8;

    ReportingAdapterID adapter;
    ReportingDay day;
    // Order matters: make() keeps the leading entries, so the caller's order decides which models
    // stay named.
    std::vector<ReportingModelUsage> models;
    // What the caller passed to make() plus the sessions of the models it cut.
    int otherModelSessions = 0;
    int sessionsSeen = 0;
    int approvalsResolved = 0;
    ResolutionBuckets resolutionBuckets;
    ReportingTurnCounts turns;
    ReportingEndCounts sessionEnds;
    SessionTokenBuckets sessionTokens;

    // Models past the eighth count as other models' sessions; counts are clamped.
    static ReportingDailySummary make(ReportingAdapterID adapter, ReportingDay day,
                                      std::vector<ReportingModelUsage> models,
                                      std::int64_t otherModelSessions, std::int64_t sessionsSeen,
                                      std::int64_t approvalsResolved, ResolutionBuckets resolutionBuckets,
                                      ReportingTurnCounts turns, ReportingEndCounts sessionEnds,
                                      SessionTokenBuckets sessionTokens);

    bool operator==(const ReportingDailySummary&) const = default;
};

// One finished session.
struct ReportingSessionRecord {
    static constexpr int firstYear = 2024;
    // Seven days in minutes: 7 * 24 * 60 = 10,080.
    static constexpr std::int64_t maxMinutes = 10'080;

    ReportingAdapterID adapter;
    std::optional<ReportingModelName> model;
    std::optional<ReportingModelName> provider;
    // Absent when the start is unknown; timesHold then checks the end alone.
    std::optional<ReportingMinute> startedAt;
    ReportingMinute endedAt;
    ReportingEndReason endReason = ReportingEndReason::finished;

    // Ends from 2024 to the year after `currentYear`; a start no later than the end and at
    // most seven days before it, in the same years.
    static bool timesHold(const std::optional<ReportingMinute>& startedAt, const ReportingMinute& endedAt,
                          int currentYear);

    // Returns nullopt when timesHold refuses the times. The year is passed in, so the result does
    // not depend on a clock read here.
    static std::optional<ReportingSessionRecord> make(ReportingAdapterID adapter,
                                                      std::optional<ReportingModelName> model,
                                                      std::optional<ReportingModelName> provider,
                                                      std::optional<ReportingMinute> startedAt,
                                                      ReportingMinute endedAt, ReportingEndReason endReason,
                                                      int currentYear);

    bool operator==(const ReportingSessionRecord&) const = default;
};

struct ReportingEvent {
    // Carries no data; which alternative the variant holds is all it says.
    struct AppLaunched {
        bool operator==(const AppLaunched&) const = default;
    };
    struct SetupCompleted {
        bool operator==(const SetupCompleted&) const = default;
    };
    struct UpdateInstalled {
        ReportingVersion previousVersion;
        bool operator==(const UpdateInstalled&) const = default;
    };

    // In the order of ReportingEventType.
    std::variant<AppLaunched, SetupCompleted, ReportingDailySummary, ReportingSessionRecord, UpdateInstalled,
                 ReportingErrorCode>
        value;

    // The cast needs no table because both lists run in step: index 3 is ReportingSessionRecord
    // and becomes sessionRecord. A reorder on one side only would mislabel events without a
    // compile error.
    ReportingEventType type() const { return static_cast<ReportingEventType>(value.index()); }

    bool operator==(const ReportingEvent&) const = default;
};

// Each event carries its own context, so events from different app versions can share a batch.
struct ReportingEnvelope {
    ReportingContext context;
    ReportingEvent event;

    bool operator==(const ReportingEnvelope&) const = default;
};

struct ReportingBatch {
    static constexpr std::size_t maxEvents = 20;
    static constexpr std::size_t maxBodyBytes = 8192;

    std::vector<ReportingEnvelope> events;

    // Gives a batch of 1 to 20 events, or nullopt for an empty or longer list.
    static std::optional<ReportingBatch> make(std::vector<ReportingEnvelope> events);

    bool operator==(const ReportingBatch&) const = default;
};

}  // namespace glim
