/*
 * Pins down how session telemetry and the closing output are put together from a hook payload, a
 * parsed transcript and what was stored before. The first three tests cover merging: each source
 * overrides the fields it owns, and stored values fill the gaps. The last test covers the choice
 * of closing text, where the payload's own message comes first and a transcript reader is the
 * fallback. Fixtures supply the payloads, and the tests change single fields to reach each case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "GlimAdapterClaudeCode/Hooks/HookTelemetry.hpp"
#include "GlimAdapterClaudeCode/tests/HookFixtures.hpp"

namespace glim::claude {
namespace {

using testing::fixture;

const Date eventTime{700'000'000};

// With nothing stored, the result rests on the payload alone. Cache reads and writes stay out of
// the input count, hence excludesCache. The used context is a figure of its own: 8,500 + 2,000 +
// 5,000 gives 15,500, not 15,234.
TEST(HookTelemetry, TheStatusLineReportsItsFiguresAsNotCountingTheCache) {
    EXPECT_EQ(
        HookTelemetry::statusLineTelemetry(fixture("status-line"), std::nullopt, eventTime),
        (SessionTelemetry{
            .model = "claude-opus-4-1",
            .effort = "high",
            .contextUsed = 15'234,
            .contextLimit = 200'000,
            .latest = TokenUsage{.input = 8'500, .output = 1'200, .cacheRead = 2'000, .cacheWrite = 5'000},
            .inputCounting = InputCounting::excludesCache,
            .reportedAt = eventTime,
            .provenance = TelemetryProvenance::reported}));
    // A model alone is no report.
    EXPECT_FALSE(
        HookTelemetry::statusLineTelemetry(fixture("status-line-no-window"), std::nullopt, eventTime));
}

TEST(HookTelemetry, TheStatusLineKeepsWhatItDoesNotSay) {
    // Every stored value differs from the fixture's, so each check shows which side a field came
    // from.
    const SessionTelemetry stored{.model = "claude-sonnet-4-5",
                                  .effort = "low",
                                  .contextUsed = 1,
                                  .contextLimit = 2,
                                  .latest = TokenUsage{.input = 1, .reasoning = 40, .total = 900},
                                  .session = TokenUsage{.output = 7},
                                  .cost = 0.5,
                                  .sessionCost = 1.5,
                                  .reportedAt = Date{1},
                                  .provenance = TelemetryProvenance::derived};
    hooks::HookPayload payload = fixture("status-line");
    payload.model.reset();
    payload.effort.reset();
    SessionTelemetry merged = *HookTelemetry::statusLineTelemetry(payload, stored, eventTime);
    EXPECT_EQ(merged.model, "claude-sonnet-4-5");
    EXPECT_EQ(merged.effort, "low");
    // Usage merges field by field: input goes from 1 to 8,500, while reasoning and total, which
    // the payload lacks, keep 40 and 900.
    EXPECT_EQ(merged.latest, (TokenUsage{.input = 8'500,
                                         .output = 1'200,
                                         .cacheRead = 2'000,
                                         .cacheWrite = 5'000,
                                         .reasoning = 40,
                                         .total = 900}));
    EXPECT_EQ(merged.session, stored.session);
    EXPECT_EQ(merged.cost, 0.5);
    EXPECT_EQ(merged.sessionCost, 1.5);
    EXPECT_EQ(merged.provenance, TelemetryProvenance::reported);

    // A context window that is present but empty still gives a result, and the stored figures
    // survive instead of being cleared.
    payload.contextWindow = hooks::HookPayload::ContextWindow{};
    merged = *HookTelemetry::statusLineTelemetry(payload, stored, eventTime);
    EXPECT_EQ(merged.contextUsed, 1);
    EXPECT_EQ(merged.contextLimit, 2);
    EXPECT_EQ(merged.latest, stored.latest);
}

TEST(HookTelemetry, TheTranscriptOwnsTheCountsAndTheStatusLineTheLimitAndEffort) {
    const SessionTelemetry transcript{.model = std::nullopt,
                                      .provider = "ignored",
                                      .effort = "medium",
                                      .contextUsed = 30,
                                      .contextLimit = 99,
                                      .latest = TokenUsage{.input = 3, .output = 4},
                                      .cost = 0.25,
                                      .sessionCost = 9,
                                      .inputCounting = InputCounting::excludesCache,
                                      .reportedAt = Date{2},
                                      .provenance = TelemetryProvenance::derived};
    // The transcript's limit of 99, its provider and its session cost are dropped even when
    // nothing is stored to replace them. Its effort does count here, as a fallback.
    const SessionTelemetry alone = HookTelemetry::transcriptTelemetry(transcript, std::nullopt);
    EXPECT_EQ(alone.effort, "medium");
    EXPECT_FALSE(alone.contextLimit);
    EXPECT_FALSE(alone.provider);
    EXPECT_FALSE(alone.sessionCost);

    // Stored effort "high" now beats the transcript's "medium", and the stored model fills the one
    // the transcript lacks. Counts, cost, date and provenance still come from the transcript.
    const SessionTelemetry stored{.model = "claude-opus-4-1", .effort = "high", .contextLimit = 200'000};
    EXPECT_EQ(HookTelemetry::transcriptTelemetry(transcript, stored),
              (SessionTelemetry{.model = "claude-opus-4-1",
                                .effort = "high",
                                .contextUsed = 30,
                                .contextLimit = 200'000,
                                .latest = TokenUsage{.input = 3, .output = 4},
                                .cost = 0.25,
                                .inputCounting = InputCounting::excludesCache,
                                .reportedAt = Date{2},
                                .provenance = TelemetryProvenance::derived}));
}

TEST(HookTelemetry, TheSettlementPrefersTheHooksOwnMessage) {
    int reads = 0;
    TranscriptReaders readers;
    // The stub echoes its path and date, so the expected entry also proves that both arguments
    // were passed through.
    readers.latestAssistantText = [&reads](const std::string& path,
                                           Date fallback) -> std::optional<OutputEntry> {
        ++reads;
        return testing::assistantEntry("from " + path, fallback);
    };
    hooks::HookPayload payload = fixture("stop");
    // Cleaning trims the ends, removes the bell character and cuts four newlines down to two,
    // which keeps one blank line between paragraphs.
    payload.lastAssistantMessage = "\n  Done.\u0007\n\n\n\nNext.  ";
    EXPECT_EQ(HookTelemetry::settlementOutput(payload, "/t.jsonl", eventTime, readers),
              testing::assistantEntry("Done.\n\nNext.", eventTime));
    // The ellipsis comes on top of the 2,000 characters kept, not out of them.
    payload.lastAssistantMessage = std::string(2'500, 'x');
    EXPECT_EQ(HookTelemetry::settlementOutput(payload, "/t.jsonl", eventTime, readers)->text,
              std::string(2'000, 'x') + "…");
    // Neither message above may touch the transcript while the payload has text of its own.
    EXPECT_EQ(reads, 0);

    // A message of nothing but whitespace counts as none, so the transcript is asked.
    payload.lastAssistantMessage = " \n";
    EXPECT_EQ(HookTelemetry::settlementOutput(payload, "/t.jsonl", eventTime, readers),
              testing::assistantEntry("from /t.jsonl", eventTime));
    // The message is still blank here, so an empty path, no path or no reader each leave no
    // output.
    EXPECT_FALSE(HookTelemetry::settlementOutput(payload, "", eventTime, readers));
    EXPECT_FALSE(HookTelemetry::settlementOutput(payload, std::nullopt, eventTime, readers));
    EXPECT_FALSE(HookTelemetry::settlementOutput(payload, "/t.jsonl", eventTime, TranscriptReaders{}));
    // Only the one lookup with both a path and a reader got as far as the stub.
    EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace glim::claude
