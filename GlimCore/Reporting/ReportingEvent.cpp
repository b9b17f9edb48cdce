/*
 * Builds usage events that keep to the wire's limits. Counts out of range are clamped and surplus
 * models folded into one number, whereas a session with impossible times or a batch of the wrong
 * size is refused with nullopt. Callers therefore have to handle refusal for session records and
 * batches, but not for daily summaries.
 */
#include "GlimCore/Reporting/ReportingEvent.hpp"

#include "GlimCore/Reporting/ReportingCount.hpp"

namespace glim {

ReportingModelUsage ReportingModelUsage::clamped(std::optional<ReportingModelName> model,
                                                 std::optional<ReportingModelName> provider,
                                                 std::int64_t sessions) {
    return {std::move(model), std::move(provider), clampedCount(sessions)};
}

ReportingDailySummary ReportingDailySummary::make(ReportingAdapterID adapter, ReportingDay day,
                                                  std::vector<ReportingModelUsage> models,
                                                  std::int64_t otherModelSessions, std::int64_t sessionsSeen,
                                                  std::int64_t approvalsResolved,
                                                  ResolutionBuckets resolutionBuckets,
                                                  ReportingTurnCounts turns, ReportingEndCounts sessionEnds,
                                                  SessionTokenBuckets sessionTokens) {
    // The surplus is added up before the vector is cut, in 64 bits, and clamped only at the end.
    // Ten models whose last two have 3 and 1 sessions turn an otherModelSessions of 5 into 9.
    for (std::size_t index = maxModels; index < models.size(); ++index)
        otherModelSessions += models[index].sessions;
    if (models.size() > maxModels) models.resize(maxModels);
    return {std::move(adapter),
            std::move(day),
            std::move(models),
            clampedCount(otherModelSessions),
            clampedCount(sessionsSeen),
            clampedCount(approvalsResolved),
            resolutionBuckets,
            turns,
            sessionEnds,
            sessionTokens};
}

bool ReportingSessionRecord::timesHold(const std::optional<ReportingMinute>& startedAt,
                                       const ReportingMinute& endedAt, int currentYear) {
    const auto yearHolds = [&](const ReportingMinute& minute) {
        // With a currentYear of 2025 this admits 2024 to 2026.
        return minute.year() >= firstYear && minute.year() <= currentYear + 1;
    };
    if (!yearHolds(endedAt)) return false;
    if (!startedAt) return true;
    // Equal minutes give 0 and hold, as do exactly 10,080. The start's year is checked too, so a
    // session begun in December 2023 is refused even if it ended in January 2024.
    const std::int64_t minutes = endedAt.epochMinute - startedAt->epochMinute;
    return minutes >= 0 && minutes <= maxMinutes && yearHolds(*startedAt);
}

std::optional<ReportingSessionRecord> ReportingSessionRecord::make(
    ReportingAdapterID adapter, std::optional<ReportingModelName> model,
    std::optional<ReportingModelName> provider, std::optional<ReportingMinute> startedAt,
    ReportingMinute endedAt, ReportingEndReason endReason, int currentYear) {
    if (!timesHold(startedAt, endedAt, currentYear)) return std::nullopt;
    return ReportingSessionRecord{std::move(adapter),   std::move(model),   std::move(provider),
                                  std::move(startedAt), std::move(endedAt), endReason};
}

std::optional<ReportingBatch> ReportingBatch::make(std::vector<ReportingEnvelope> events) {
    // An oversized batch is refused whole; nothing is cut to fit.
    if (events.empty() || events.size() > maxEvents) return std::nullopt;
    return ReportingBatch{std::move(events)};
}

}  // namespace glim
