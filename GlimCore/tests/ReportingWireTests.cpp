/*
 * Pins the JSON form of reporting events and the rules that guard it. Small helpers build an
 * envelope text from shared context keys plus the keys of one event, and the tests send it through
 * the encoder, the decoder or both. Decoding throws a DecodingError whose message names the broken
 * rule, while factories such as ReportingVersion::make give an empty result instead. Later tests
 * cover the value types underneath, from dates and session times to buckets and counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/Model/EndReason.hpp"
#include "GlimCore/Model/TurnOutcome.hpp"
#include "GlimCore/Reporting/ReportingCount.hpp"
#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

// Passed in place of the real clock, so that year limits give the same answer whenever the tests
// run. With 2026, a session may end in 2024 through 2027.
constexpr int currentYear = 2026;
// The third group starts with 4 and the fourth with 9, which fits a version 4 UUID. The refusal
// cases search for pieces of this text, so changing it means changing them too.
constexpr const char* installText = "0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10";

// Must agree value for value with contextKeys, since the golden test compares the two in both
// directions.
ReportingContext context() {
    return {*UUID::parse(installText), {"1.4.2"}, {"317"}, {"6.1.0"}, ReportingArchitecture::x86_64};
}

ReportingMinute minute(std::string_view text) {
    return *ReportingMinute::make(text);
}

std::string line(const ReportingEvent& event) {
    return json::writeJson(encodeReportingEnvelope({context(), event}));
}

ReportingEnvelope decodedLine(std::string_view text) {
    return decodeReportingEnvelope(json::parseJson(text), currentYear);
}

// Returns the decoder's message, or an empty string when the text is accepted, so a case that
// wrongly passes shows up as a mismatch. Other exceptions are not caught and fail the test.
std::string failure(std::string_view text) {
    try {
        decodedLine(text);
    } catch (const DecodingError& error) {
        return error.message();
    }
    return "";
}

// Has neither braces nor outer commas; withType adds those. The order of the keys is the order the
// encoder writes.
const std::string contextKeys =
    std::string(R"("installId":")") + installText +
    R"(","appVersion":"1.4.2","appBuild":"317","osVersion":"6.1.0","arch":"x86_64")";

// A rest that is not empty must start with its own comma, because none is added here before it.
std::string withType(std::string_view type, std::string_view rest = "") {
    return std::string(R"({"type":")") + std::string(type) + "\"," + contextKeys + std::string(rest) + "}";
}

// Twelve seconds fall in the second resolution bucket (10 up to 30), 20,000 tokens in the second
// token bucket (10,000 up to 50,000), and the session with no total is counted as unreported. The
// second usage has no model or provider, so only its sessions key is written.
ReportingDailySummary summary() {
    ResolutionBuckets resolution;
    resolution.record(12);
    SessionTokenBuckets tokens;
    tokens.record(20'000);
    tokens.record(std::nullopt);
    return ReportingDailySummary::make({"claude-code"}, *ReportingDay::make("2026-03-04"),
                                       {ReportingModelUsage::clamped(ReportingModelName{"claude-sonnet-4-5"},
                                                                     ReportingModelName{"anthropic"}, 2),
                                        ReportingModelUsage::clamped(std::nullopt, std::nullopt, 1)},
                                       0, 3, 1, resolution, {2, 1, 0}, {1, 0, 1, 0}, tokens);
}

TEST(ReportingWire, WritesOneGoldenLinePerEventType) {
    const struct {
        ReportingEvent event;
        std::string expected;
    } cases[] = {
        {{ReportingEvent::AppLaunched{}}, withType("appLaunched")},
        {{ReportingEvent::SetupCompleted{}}, withType("setupCompleted")},
        {{summary()},
         withType(
             "dailySummary",
             R"(,"day":"2026-03-04","adapter":"claude-code","models":[{"model":"claude-sonnet-4-5",)"
             R"("provider":"anthropic","sessions":2},{"sessions":1}],"otherModelSessions":0,"sessionsSeen":3,)"
             R"("approvalsResolved":1,"resolutionBuckets":[0,1,0,0,0,0,0],"turns":{"completed":2,"aborted":1,)"
             R"("failed":0},"sessionEnds":{"finished":1,"userExited":0,"crashed":1,"lostTrack":0},)"
             R"("sessionTokens":{"buckets":[0,1,0,0,0,0],"unreported":1})")},
        {{*ReportingSessionRecord::make({"codex"}, ReportingModelName{"gpt-5-codex"}, std::nullopt,
                                        minute("2026-03-04T10:00Z"), minute("2026-03-04T11:30Z"),
                                        ReportingEndReason::userExited, currentYear)},
         withType("sessionRecord",
                  R"(,"adapter":"codex","model":"gpt-5-codex","startedAt":"2026-03-04T10:00Z",)"
                  R"("endedAt":"2026-03-04T11:30Z","endReason":"userExited")")},
        {{ReportingEvent::UpdateInstalled{{"1.3"}}},
         withType("updateInstalled", R"(,"previousVersion":"1.3")")},
        {{ReportingErrorCode::hookSpoolUnreadable},
         withType("errorOccurred", R"(,"code":"hookSpoolUnreadable")")},
    };
    // Each text is compared on writing and then decoded back to the same envelope, so one row
    // covers both directions. Because the whole line is compared, key order and omitted optional
    // keys count as well.
    for (const auto& row : cases) {
        EXPECT_EQ(line(row.event), row.expected);
        EXPECT_EQ(decodedLine(row.expected), (ReportingEnvelope{context(), row.event})) << row.expected;
    }
}

TEST(ReportingWire, RefusesWhatLiesOutsideTheContract) {
    const std::string sessionRest =
        R"(,"adapter":"codex","endedAt":"2026-03-04T11:30Z","endReason":"finished")";
    const std::string summaryRest =
        R"(,"day":"2026-03-04","adapter":"claude-code","models":[],"otherModelSessions":0,"sessionsSeen":0,)"
        R"("approvalsResolved":0,"resolutionBuckets":[0,0,0,0,0,0,0],"turns":{"completed":0,"aborted":0,"failed":0},)"
        R"("sessionEnds":{"finished":0,"userExited":0,"crashed":0,"lostTrack":0},)"
        R"("sessionTokens":{"buckets":[0,0,0,0,0,0],"unreported":0})";
    // Changes the first match only, and the searched text has to be present: find would otherwise
    // give npos and replace would throw. Seven zeroes in brackets match just the resolution
    // buckets, because the token buckets have six.
    const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // A start one minute after the end, 11:31 against 11:30, is enough for a refusal. A model name
    // of 1025 characters is an error, although shorter unsuitable names are turned into the custom
    // value.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {withType("appLaunched", R"(,"day":"2026-03-04")"),
         R"(keys ["appBuild", "appVersion", "arch", "day", "installId", "osVersion", "type"] are not )"
         R"(["type", "installId", "appVersion", "appBuild", "osVersion", "arch"] plus optional [])"},
        {replaced(withType("appLaunched"), "0f8e6a52", "0F8E6A52"), "installId is outside the contract"},
        {replaced(withType("appLaunched"), "-4b7a-", "-3b7a-"), "installId is outside the contract"},
        {replaced(withType("appLaunched"), "-9e21-", "-7e21-"), "installId is outside the contract"},
        {replaced(withType("appLaunched"), "1.4.2", "1.2.3.4.5"), "appVersion is outside the contract"},
        {replaced(withType("appLaunched"), "\"317\"", "\"1234567890\""), "appBuild is outside the contract"},
        {replaced(withType("appLaunched"), "6.1.0", "6."), "osVersion is outside the contract"},
        {withType("updateInstalled", R"(,"previousVersion":"12345")"),
         "previousVersion is outside the contract"},
        {replaced(withType("sessionRecord", sessionRest), "codex", "Codex"),
         "adapter is outside the contract"},
        {replaced(withType("sessionRecord", sessionRest), "11:30Z", "24:00Z"),
         "endedAt is outside the contract"},
        {replaced(withType("sessionRecord", sessionRest), "2026-03-04T", "2023-12-31T"),
         "the session's times are outside the contract"},
        {replaced(withType("sessionRecord", sessionRest), "2026-03-04T", "2028-01-01T"),
         "the session's times are outside the contract"},
        {withType("sessionRecord", sessionRest + R"(,"startedAt":"2026-03-04T11:31Z")"),
         "the session's times are outside the contract"},
        {withType("sessionRecord", sessionRest + R"(,"model":")" + std::string(1025, 'a') + "\""),
         "model is too long"},
        {replaced(withType("dailySummary", summaryRest), "2026-03-04", "2025-02-29"),
         "day is outside the contract"},
        {replaced(withType("dailySummary", summaryRest), "[0,0,0,0,0,0,0]", "[0,0,0,0,0,0]"),
         "buckets are outside the contract"},
        {replaced(withType("dailySummary", summaryRest), "[0,0,0,0,0,0,0]", "[0,0,0,0,0,0,1000001]"),
         "resolutionBuckets is out of range"},
        {replaced(withType("dailySummary", summaryRest), "\"unreported\":0", "\"unreported\":-1"),
         "unreported is out of range"},
        {replaced(withType("dailySummary", summaryRest), "\"sessionsSeen\":0", "\"sessionsSeen\":1000001"),
         "sessionsSeen is out of range"},
        {replaced(withType("dailySummary", summaryRest), "\"failed\":0}", "\"failed\":0,\"other\":1}"),
         R"(keys ["aborted", "completed", "failed", "other"] are not ["completed", "aborted", "failed"] plus optional [])"},
        {replaced(withType("dailySummary", summaryRest), "\"models\":[]",
                  R"("models":[{"model":"a","sessions":1},{"model":"a","sessions":2}])"),
         "models are outside the contract"},
        {replaced(withType("dailySummary", summaryRest), "\"models\":[]",
                  R"("models":[{"model":"a","sessions":1,"host":"x"}])"),
         R"(keys ["host", "model", "sessions"] are not ["sessions"] plus optional ["model", "provider"])"},
    };
    // Comparing the message, not just the failure, proves that the intended rule refused the text.
    // For unexpected keys, the ones found are listed alphabetically and the permitted ones in a
    // fixed order.
    for (const auto& row : cases) EXPECT_EQ(failure(row.text), row.message) << row.text;
}

TEST(ReportingWire, AdmitsModelNamesOnTheWayInAndMergesThoseThatBecomeEqual) {
    // Names are admitted before the entries are merged: gpt-4o and its padded spelling give 2 + 3
    // = 5 sessions, and the path and the IP address both become custom, giving 1 + 1 = 2. Entries
    // that repeat a name literally in the text are a different matter and are refused.
    const std::string text = withType(
        "dailySummary",
        R"(,"day":"2026-03-04","adapter":"pi","models":[{"model":"gpt-4o","sessions":2},{"model":" gpt-4o ",)"
        R"("sessions":3},{"model":"/home/ana/llama.gguf","sessions":1},{"model":"10.0.0.5","sessions":1}],)"
        R"("otherModelSessions":0,"sessionsSeen":7,"approvalsResolved":0,"resolutionBuckets":[0,0,0,0,0,0,0],)"
        R"("turns":{"completed":0,"aborted":0,"failed":0},"sessionEnds":{"finished":0,"userExited":0,)"
        R"("crashed":0,"lostTrack":0},"sessionTokens":{"buckets":[0,0,0,0,0,0],"unreported":0})");
    const auto decoded = std::get<ReportingDailySummary>(decodedLine(text).event.value);
    EXPECT_EQ(decoded.models,
              (std::vector<ReportingModelUsage>{{ReportingModelName{"gpt-4o"}, std::nullopt, 5},
                                                {ReportingModelName::custom(), std::nullopt, 2}}));
}

TEST(ReportingWire, SessionRecordWithoutOptionalKeysIsAccepted) {
    const auto decoded = decodedLine(withType(
        "sessionRecord", R"(,"adapter":"codex","endedAt":"2026-03-04T11:30Z","endReason":"crashed")"));
    const auto& record = std::get<ReportingSessionRecord>(decoded.event.value);
    EXPECT_FALSE(record.startedAt || record.model || record.provider);
    EXPECT_EQ(record.endReason, ReportingEndReason::crashed);
}

TEST(ReportingWire, BatchesHoldOneToTwentyEvents) {
    const nlohmann::json envelope = json::parseJson(withType("appLaunched"));
    for (const std::size_t count : {0UL, 21UL}) {
        const nlohmann::json batch{{"events", nlohmann::json(std::vector<nlohmann::json>(count, envelope))}};
        try {
            decodeReportingBatch(batch, currentYear);
            // Reached only when no exception was thrown, which without this line would pass
            // silently.
            ADD_FAILURE() << count << " events were accepted";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.message(), "a batch holds 1 to 20 events");
        }
    }
    const nlohmann::json twenty{{"events", nlohmann::json(std::vector<nlohmann::json>(20, envelope))}};
    EXPECT_EQ(decodeReportingBatch(twenty, currentYear).events.size(), 20U);
    EXPECT_FALSE(ReportingBatch::make({}));
    EXPECT_FALSE(ReportingBatch::make(std::vector<ReportingEnvelope>(21, {context(), {}})));
}

TEST(ReportingWire, TextRules) {
    for (const char* valid : {"26.0.1", "1.2.3.4", "0"}) EXPECT_TRUE(ReportingVersion::make(valid)) << valid;
    // Versions have one to four groups of digits joined by dots. 12345 fails for its five digits
    // in one group, and 1.2.3.4.5 for its fifth group.
    for (const char* invalid : {"", "1.", "12345", "1.2.3.4.5", ".1", "1..2", "1.a"})
        EXPECT_FALSE(ReportingVersion::make(invalid)) << invalid;
    EXPECT_TRUE(ReportingBuild::make("123456789"));
    EXPECT_FALSE(ReportingBuild::make("1234567890"));
    EXPECT_FALSE(ReportingBuild::make(""));
    EXPECT_TRUE(ReportingAdapterID::make("claude-code"));
    for (const char* invalid : {"", "Claude", "1pi", "pi_x", "abcdefghijklmnopqrstuvwxyzabcdefg"})
        EXPECT_FALSE(ReportingAdapterID::make(invalid)) << invalid;
    EXPECT_TRUE(ReportingDay::make("2024-02-29"));
    // Calendar rules apply as well as the shape: 2025 is no leap year and has no thirteenth month,
    // while 2025-1-01 and 2025-01-001 have the wrong number of digits.
    for (const char* invalid : {"2025-02-29", "2025-1-01", "2025-13-01", "2025/01/01", "2025-01-001"})
        EXPECT_FALSE(ReportingDay::make(invalid)) << invalid;
    EXPECT_FALSE(ReportingMinute::make("2025-13-01T00:00Z"));
    EXPECT_FALSE(ReportingMinute::make("2025-01-01T00:60Z"));
    // One day of 1440 minutes plus one minute.
    EXPECT_EQ(minute("1970-01-02T00:01Z").epochMinute, 1441);
}

TEST(ReportingWire, MinutesAndDaysAreThoseOfUtc) {
    // Seconds are cut off, not rounded, so 59.9 seconds past 09:50 still belong to 09:50. Rounding
    // up would give 09:51.
    const Date date = Date::fromUnixSeconds(1'772'617'859.9);  // 2026-03-04T09:50:59.9Z
    EXPECT_EQ(ReportingMinute(date).rawValue, "2026-03-04T09:50Z");
    EXPECT_EQ(ReportingMinute(date).epochMinute, 1'772'617'859 / 60);
    EXPECT_EQ(ReportingDay(date).rawValue, "2026-03-04");
    EXPECT_EQ(reportingYear(date), 2026);
}

TEST(ReportingWire, SessionTimeRule) {
    const ReportingMinute end = minute("2026-03-11T12:00Z");
    // Seven days of 1440 minutes make the longest session. The row from 23:59 to 00:01 lasts two
    // minutes and ends in a permitted year, so it fails because of its start.
    const struct {
        std::optional<std::string> start;
        std::string end;
        bool holds;
    } cases[] = {
        {"2026-03-04T12:00Z", "2026-03-11T12:00Z", true},   // exactly 10,080 minutes
        {"2026-03-04T11:59Z", "2026-03-11T12:00Z", false},  // 10,081
        {"2026-03-11T12:01Z", "2026-03-11T12:00Z", false},  // end before start
        {std::nullopt, "2023-12-31T23:59Z", false},
        {std::nullopt, "2024-01-01T00:00Z", true},
        {std::nullopt, "2027-12-31T23:59Z", true},
        {std::nullopt, "2028-01-01T00:00Z", false},  // the year after next
        {"2023-12-31T23:59Z", "2024-01-01T00:01Z", false},
    };
    for (const auto& row : cases) {
        std::optional<ReportingMinute> start;
        if (row.start) start = minute(*row.start);
        EXPECT_EQ(ReportingSessionRecord::timesHold(start, minute(row.end), currentYear), row.holds)
            << row.end;
    }
    // The factory applies the same rule: with 2022 as the current year, an end in 2026 is too far
    // ahead.
    EXPECT_FALSE(
        ReportingSessionRecord::make({"pi"}, {}, {}, std::nullopt, end, ReportingEndReason::finished, 2022));
}

TEST(ReportingCounts, BucketEdgesAndSaturation) {
    // A bucket includes its lower edge: 9.99 seconds count in bucket 0 and 10 in bucket 1.
    // Negative durations go to the first bucket and very long ones to the last, so neither is
    // dropped.
    const struct {
        double seconds;
        std::size_t bucket;
    } resolutions[] = {{-5, 0},  {9.99, 0}, {10, 1},     {29.9, 1}, {30, 2}, {60, 3},
                       {300, 4}, {900, 5},  {3599.9, 5}, {3600, 6}, {1e9, 6}};
    for (const auto& row : resolutions) {
        ResolutionBuckets buckets;
        buckets.record(row.seconds);
        EXPECT_EQ(buckets.counts[row.bucket], 1) << row.seconds;
    }
    const struct {
        std::int64_t total;
        std::size_t bucket;
    } totals[] = {{0, 0}, {9'999, 0}, {10'000, 1}, {50'000, 2}, {200'000, 3}, {1'000'000, 4}, {5'000'000, 5}};
    for (const auto& row : totals) {
        SessionTokenBuckets buckets;
        buckets.record(row.total);
        EXPECT_EQ(buckets.counts[row.bucket], 1) << row.total;
        EXPECT_EQ(buckets.unreported, 0);
    }
    // Unlike a negative duration, a negative token total is treated as no report at all.
    SessionTokenBuckets unknown;
    unknown.record(std::nullopt);
    unknown.record(-1);
    EXPECT_EQ(unknown.unreported, 2);

    // The order is completed, aborted, failed. The completed count is already at the limit and
    // stays there, while failed goes from 0 to 1.
    ReportingTurnCounts turns{reportingCountLimit, 0, 0};
    turns.record(TurnOutcome{TurnOutcome::Completed{}});
    turns.record(TurnOutcome{TurnOutcome::Failed{"quota"}});
    EXPECT_EQ(turns, (ReportingTurnCounts{reportingCountLimit, 0, 1}));
    // Clamping moves a number to the nearest end of the range, -3 to 0 and 2,000,000 to the limit.
    // The make functions below refuse such numbers instead.
    EXPECT_EQ(ReportingTurnCounts::clamped(-3, 2'000'000, 4),
              (ReportingTurnCounts{0, reportingCountLimit, 4}));
    EXPECT_EQ(reportingEndReason(EndReason{EndReason::Crashed{"signal 11"}}), ReportingEndReason::crashed);
    EXPECT_FALSE(ResolutionBuckets::make({0, 0, 0, 0, 0, 0, -1}));
    EXPECT_FALSE(SessionTokenBuckets::make({0, 0, 0, 0, 0, 0}, 1'000'001));
}

TEST(ReportingDailySummary, KeepsEightModelsAndCountsTheRestAsOthers) {
    std::vector<ReportingModelUsage> models;
    for (int index = 0; index < 10; ++index)
        models.push_back(
            ReportingModelUsage::clamped(ReportingModelName{"m" + std::to_string(index)}, {}, index + 1));
    const auto made = ReportingDailySummary::make({"pi"}, *ReportingDay::make("2026-01-01"), models, 1,
                                                  2'000'000, 0, {}, {}, {}, {});
    EXPECT_EQ(made.models.size(), 8U);
    // Size does not decide which models stay: m8 and m9 have the most sessions, 9 and 10, and are
    // still the two moved to the others. With the 1 passed in, that makes 20.
    EXPECT_EQ(made.models.back().model, ReportingModelName{"m7"});
    EXPECT_EQ(made.otherModelSessions, 1 + 9 + 10);
    EXPECT_EQ(made.sessionsSeen, reportingCountLimit);
}

TEST(ReportingContext, FallsBackToZeroesAndTakesTheKernelsLeadingNumbers) {
    const UUID id = UUID::random();
    // The kernel's release text is cut to its leading numbers, so 6.1.0-18-amd64 becomes 6.1.0 and
    // the rest is not reported.
    const auto made =
        ReportingContext::make(id, "1.2.3", "42", "6.1.0-18-amd64", ReportingArchitecture::arm64);
    EXPECT_EQ(made, (ReportingContext{id, {"1.2.3"}, {"42"}, {"6.1.0"}, ReportingArchitecture::arm64}));
    // An app version is not cut in the same way: 1.2-beta becomes 0.0.0, not 1.2. An unusable
    // build or kernel text becomes 0, so a context is still made.
    const auto fallback =
        ReportingContext::make(id, "1.2-beta", "", "rolling", ReportingArchitecture::x86_64);
    EXPECT_EQ(fallback, (ReportingContext{id, {"0.0.0"}, {"0"}, {"0"}, ReportingArchitecture::x86_64}));
    EXPECT_EQ(kernelVersionNumbers("6.8.0.rc1"), "6.8.0");
}

}  // namespace
}  // namespace glim
