#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/Reporting/ReportingCollector.hpp"

namespace glim {
namespace {

constexpr int year = 2026;
// 2026-03-04T12:00:00Z.
using Kind = decltype(AgentEventKind::value);
const Date noon = Date::fromUnixSeconds(1'772'625'600);

SessionID session(std::string native, std::string harness = "claude-code") {
    return {HarnessID{std::move(harness)}, std::move(native)};
}

AgentEvent event(const SessionID& sid, Kind kind, Date at, Delivery delivery = Delivery::live) {
    return {
        .session = sid, .kind = {std::move(kind)}, .timestamp = at, .observedAt = at, .delivery = delivery};
}

Kind started(Date at, bool observed = true) {
    SessionInfo info;
    info.startedAt = at;
    info.startObserved = observed;
    return AgentEventKind::SessionStarted{info};
}

Kind telemetry(std::optional<std::string> model, std::optional<std::int64_t> total = {}) {
    SessionTelemetry figures;
    figures.model = std::move(model);
    if (total) figures.session = TokenUsage{.total = total};
    return AgentEventKind::Telemetry{figures};
}

Kind ended() {
    return AgentEventKind::SessionEnded{EndReason{EndReason::Finished{}}};
}
Kind output() {
    return AgentEventKind::Output{};
}

Kind blocked(std::string id, Date requestedAt) {
    ApprovalRequest request;
    request.id = ApprovalID{std::move(id)};
    request.requestedAt = requestedAt;
    return AgentEventKind::Blocked{request};
}

Kind unblocked(std::string id) {
    return AgentEventKind::Unblocked{ApprovalID{std::move(id)},
                                     ApprovalResolution{ApprovalResolution::TimedOut{}}};
}

std::vector<ReportingDailySummary> summaries(std::vector<ReportingEvent> events) {
    std::vector<ReportingDailySummary> result;
    for (ReportingEvent& summary : events)
        result.push_back(std::get<ReportingDailySummary>(std::move(summary.value)));
    return result;
}

ReportingSessionRecord recordOf(const std::optional<ReportingEvent>& event) {
    EXPECT_TRUE(event);
    return std::get<ReportingSessionRecord>(event.value().value);
}

TEST(ReportingCollector, IgnoresReplayedEventsBadHarnessesAndEverythingWhileOff) {
    ReportingCollector collector{true};
    collector.record(event(session("a"), output(), noon, Delivery::replayed), year);
    collector.record(event(session("b", "Claude-Code"), output(), noon), year);
    EXPECT_EQ(collector, ReportingCollector{true});
    ReportingCollector off;
    off.record(event(session("a"), output(), noon), year);
    EXPECT_EQ(off, ReportingCollector{});
}

TEST(ReportingCollector, OutputMarksASessionSeenOncePerDay) {
    ReportingCollector collector{true};
    collector.record(event(session("a"), output(), noon), year);
    collector.record(event(session("a"), output(), noon.advanced(60)), year);
    EXPECT_EQ(collector.sessions().at(session("a")).lastSeen, noon);
    collector.record(event(session("a"), output(), noon.advanced(12 * 3600)), year);  // past midnight
    const auto days = summaries(collector.drainDays());
    ASSERT_EQ(days.size(), 2U);
    EXPECT_EQ(days[0].day.rawValue, "2026-03-04");
    EXPECT_EQ(days[1].day.rawValue, "2026-03-05");
    EXPECT_EQ(days[0].sessionsSeen, 1);
    EXPECT_EQ(days[1].sessionsSeen, 1);
}

TEST(ReportingCollector, TimesApprovalsFromTheirRequest) {
    ReportingCollector collector{true};
    collector.record(event(session("a"), blocked("r1", noon), noon.advanced(2)), year);
    collector.record(event(session("a"), unblocked("r1"), noon.advanced(10)), year);
    collector.record(event(session("b"), unblocked("never-seen"), noon.advanced(10)), year);
    const auto day = summaries(collector.drainDays()).at(0);
    EXPECT_EQ(day.approvalsResolved, 1);
    EXPECT_EQ(day.resolutionBuckets.counts, (std::array<int, 7>{0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(day.sessionsSeen, 2);
}

TEST(ReportingCollector, SessionRecords) {
    const struct {
        const char* name;
        std::vector<AgentEvent> before;
        bool hasStart;
    } cases[] = {
        {"observed start", {event(session("a"), started(noon.advanced(-600)), noon.advanced(-600))}, true},
        {"start not observed",
         {event(session("a"), started(noon.advanced(-600), false), noon.advanced(-600))},
         false},
        {"start over seven days back",
         {event(session("a"), started(noon.advanced(-10'081 * 60)), noon)},
         false},
        {"never seen", {}, false},
    };
    for (const auto& row : cases) {
        ReportingCollector collector{true};
        for (const AgentEvent& earlier : row.before) collector.record(earlier, year);
        const auto record = recordOf(collector.record(event(session("a"), ended(), noon.advanced(60)), year));
        EXPECT_EQ(record.startedAt.has_value(), row.hasStart) << row.name;
        EXPECT_EQ(record.endedAt.rawValue, "2026-03-04T12:01Z") << row.name;
        EXPECT_EQ(record.adapter.rawValue, "claude-code");
        EXPECT_EQ(record.endReason, ReportingEndReason::finished);
    }
    ReportingCollector unseen{true};
    const auto record = recordOf(unseen.record(event(session("z"), ended(), noon), year));
    EXPECT_FALSE(record.model || record.provider);
    const auto day = summaries(unseen.drainDays()).at(0);
    EXPECT_EQ(day.sessionTokens.unreported, 1);
    EXPECT_EQ(day.sessionsSeen, 1);
    EXPECT_EQ(day.sessionEnds.finished, 1);

    ReportingCollector tooOld{true};
    EXPECT_FALSE(tooOld.record(event(session("a"), ended(), Date::fromUnixSeconds(1'700'000'000)), year));
}

TEST(ReportingCollector, AnEndedSessionListensOnlyForANewStart) {
    ReportingCollector collector{true};
    collector.record(event(session("a"), telemetry("gpt-5-codex", 20'000), noon), year);
    collector.record(event(session("a"), ended(), noon.advanced(1)), year);
    const ReportingCollector afterEnd = collector;
    collector.record(event(session("a"), telemetry("other"), noon.advanced(2)), year);
    collector.record(event(session("a"), output(), noon.advanced(3)), year);
    EXPECT_EQ(collector, afterEnd);
    collector.record(event(session("a"), started(noon.advanced(4)), noon.advanced(4)), year);
    EXPECT_TRUE(collector.sessions().contains(session("a")));
    EXPECT_EQ(summaries(collector.drainDays()).at(0).sessionTokens.counts[1], 1);
}

TEST(ReportingCollector, TelemetryModelsGoThroughAdmission) {
    ReportingCollector collector{true};
    collector.record(event(session("a"), telemetry("claude-sonnet-4-5"), noon), year);
    collector.record(event(session("a"), telemetry(" \x01 "), noon.advanced(1)), year);
    EXPECT_EQ(collector.sessions().at(session("a")).model, ReportingModelName{"claude-sonnet-4-5"});
    collector.record(event(session("a"), telemetry("/home/ana/models/x.gguf"), noon.advanced(2)), year);
    EXPECT_EQ(collector.sessions().at(session("a")).model, ReportingModelName::custom());
}

TEST(ReportingCollector, SummariesOrderModelsByCountThenName) {
    ReportingCollector collector{true};
    for (int index = 0; index < 5; ++index) {
        collector.record(event(session("b" + std::to_string(index)), telemetry("model-b"), noon), year);
        collector.record(event(session("a" + std::to_string(index)), telemetry("model-a"), noon), year);
    }
    collector.record(event(session("none"), output(), noon), year);
    const auto day = summaries(collector.drainDays()).at(0);
    EXPECT_EQ(day.models, (std::vector<ReportingModelUsage>{{ReportingModelName{"model-a"}, std::nullopt, 5},
                                                            {ReportingModelName{"model-b"}, std::nullopt, 5},
                                                            {std::nullopt, std::nullopt, 1}}));
    EXPECT_EQ(day.sessionsSeen, 11);
}

TEST(ReportingCollector, ExpirySummarisesPastDaysAndForgetsOldState) {
    ReportingCollector collector{true};
    collector.record(event(session("a", "codex"), output(), noon), year);
    collector.record(event(session("a"), output(), noon), year);
    const Date fiveAfterMidnight = noon.advanced(12 * 3600 + 300);
    collector.record(event(session("b"), output(), fiveAfterMidnight), year);
    const auto yesterday = summaries(collector.expire(fiveAfterMidnight));
    ASSERT_EQ(yesterday.size(), 2U);
    EXPECT_EQ(yesterday[0].adapter.rawValue, "claude-code");
    EXPECT_EQ(yesterday[1].adapter.rawValue, "codex");
    EXPECT_EQ(collector.days().size(), 1U);
    EXPECT_EQ(collector.sessions().size(), 3U);
    collector.expire(fiveAfterMidnight.advanced(ReportingCollector::retentionSeconds));
    EXPECT_EQ(collector.sessions().size(), 1U);
    collector.setEnabled(false);
    EXPECT_EQ(collector, ReportingCollector{});
}

}  // namespace
}  // namespace glim
