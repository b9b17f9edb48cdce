/*
 * Builds one SessionTelemetry record from a fresh reading and the stored one, choosing field by
 * field which side wins. Both merge functions return a new value and leave storing it to the
 * caller, so the stored record passed in must be the latest for the same session. The text chooser
 * tries the hook payload first and turns to the transcript reader only when the payload has
 * nothing to show.
 */
#include "GlimAdapterClaudeCode/Hooks/HookTelemetry.hpp"

#include "GlimSystem/Text/Trim.hpp"

namespace glim::claude::HookTelemetry {
namespace {

// Presence decides, not the value: a fresh 0 replaces a kept 1200, while an absent fresh value
// leaves 1200 standing.
template <class T>
std::optional<T> either(const std::optional<T>& fresh, const std::optional<T>& kept) {
    return fresh ? fresh : kept;
}

}  // namespace

std::optional<SessionTelemetry> statusLineTelemetry(const hooks::HookPayload& payload,
                                                    const std::optional<SessionTelemetry>& stored,
                                                    Date eventTime) {
    if (!payload.contextWindow) return std::nullopt;
    const hooks::HookPayload::ContextWindow& window = *payload.contextWindow;
    const SessionTelemetry kept = stored.value_or(SessionTelemetry{});

    SessionTelemetry telemetry;
    telemetry.model = either(payload.model ? payload.model->id : std::nullopt, kept.model);
    telemetry.effort = either(payload.effort ? payload.effort->level : std::nullopt, kept.effort);
    telemetry.contextUsed = either(window.totalInputTokens, kept.contextUsed);
    telemetry.contextLimit = either(window.contextWindowSize, kept.contextLimit);
    if (window.currentUsage) {
        const hooks::HookPayload::ContextWindow::CurrentUsage& usage = *window.currentUsage;
        TokenUsage latest{.input = usage.inputTokens,
                          .output = usage.outputTokens,
                          .cacheRead = usage.cacheReadInputTokens,
                          .cacheWrite = usage.cacheCreationInputTokens};
        // The payload's usage sets neither of these two here, so they carry over from the stored
        // usage; total is that earlier figure, not a sum of the four counts above.
        if (kept.latest) {
            latest.reasoning = kept.latest->reasoning;
            latest.total = kept.latest->total;
        }
        telemetry.latest = latest;
    } else {
        telemetry.latest = kept.latest;
    }
    telemetry.session = kept.session;
    telemetry.cost = kept.cost;
    telemetry.sessionCost = kept.sessionCost;
    telemetry.inputCounting = InputCounting::excludesCache;
    telemetry.reportedAt = eventTime;
    telemetry.provenance = TelemetryProvenance::reported;
    return telemetry;
}

SessionTelemetry transcriptTelemetry(const SessionTelemetry& transcript,
                                     const std::optional<SessionTelemetry>& stored) {
    SessionTelemetry telemetry = transcript;
    telemetry.provider = std::nullopt;
    telemetry.sessionCost = std::nullopt;
    if (stored) {
        telemetry.model = either(transcript.model, stored->model);
        // The order is reversed from the model's: with "high" stored and "low" in the transcript
        // the result is "high", and the transcript counts only when nothing is stored.
        telemetry.effort = either(stored->effort, transcript.effort);
        telemetry.contextLimit = stored->contextLimit;
    } else {
        telemetry.contextLimit = std::nullopt;
    }
    return telemetry;
}

std::optional<OutputEntry> settlementOutput(const hooks::HookPayload& payload,
                                            const std::optional<std::string>& transcriptPath, Date eventTime,
                                            const TranscriptReaders& readers) {
    // Trimming only tests for blank text; the entry receives the message with its outer spaces
    // intact.
    if (payload.lastAssistantMessage && !sys::trimmed(*payload.lastAssistantMessage).empty()) {
        return OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                                  .text = *payload.lastAssistantMessage,
                                  .timestamp = eventTime,
                                  .isFinal = true,
                                  .maximumLength = outputLimit});
    }
    // The reader is a callable that may be unset, so it is tested before the call.
    if (!transcriptPath || transcriptPath->empty() || !readers.latestAssistantText) return std::nullopt;
    return readers.latestAssistantText(*transcriptPath, eventTime);
}

}  // namespace glim::claude::HookTelemetry
