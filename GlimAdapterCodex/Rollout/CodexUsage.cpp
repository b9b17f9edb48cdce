/*
 * Converts the rate-limit windows and token counts of a decoded payload into the core's types,
 * without keeping any state. A snapshot is built by converting the primary and then the secondary
 * window and collecting those that succeed, so one bad window does not cost the other. Telemetry
 * is filled from the token info, with model and effort handed in by the caller.
 */
#include "GlimAdapterCodex/Rollout/CodexUsage.hpp"

#include <cmath>

namespace glim::codex::CodexUsage {

namespace {

// The week must be tested before whole days, since 10080 minutes would otherwise read "7d". Whole
// days go before hours for the same reason: 2880 gives "2d", 120 gives "2h" and 90 gives "90m".
std::string windowLabel(std::int64_t minutes) {
    if (minutes == 300) return "5h";
    if (minutes == 10080) return "Week";
    if (minutes % 1440 == 0) return std::to_string(minutes / 1440) + "d";
    if (minutes % 60 != 0) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h";
}

std::optional<TokenUsage> tokenUsage(const std::optional<CodexTokenUsage>& usage) {
    if (!usage) return std::nullopt;
    return TokenUsage{.input = usage->inputTokens,
                      .output = usage->outputTokens,
                      .cacheRead = usage->cachedInputTokens,
                      .cacheWrite = usage->cacheWriteInputTokens,
                      .reasoning = usage->reasoningOutputTokens,
                      .total = usage->totalTokens};
}

}  // namespace

std::optional<UsageLimit> usageLimit(const CodexRateLimitWindow& window) {
    if (!std::isfinite(window.usedPercent)) return std::nullopt;
    UsageLimit limit;
    if (window.windowMinutes) {
        // The ID is built from the length and not from the label, so a change of wording leaves it
        // alone: 300 gives "window:300".
        limit.id = "window:" + std::to_string(*window.windowMinutes);
        limit.label = windowLabel(*window.windowMinutes);
    } else {
        limit.id = "Limit";
        limit.label = "Limit";
    }
    limit.usedPercent = window.usedPercent;
    if (window.resetsAt) limit.resetsAt = Date::fromUnixSeconds(*window.resetsAt);
    return limit;
}

std::optional<UsageSnapshot> usageSnapshot(const RolloutPayload& payload, const HarnessID& harness, Date at) {
    if (!payload.rateLimits) return std::nullopt;
    UsageSnapshot snapshot{.harness = harness, .limits = {}, .updatedAt = at};
    for (const std::optional<CodexRateLimitWindow>& window :
         {payload.rateLimits->primary, payload.rateLimits->secondary}) {
        if (!window) continue;
        if (std::optional<UsageLimit> limit = usageLimit(*window))
            snapshot.limits.push_back(std::move(*limit));
    }
    if (snapshot.limits.empty()) return std::nullopt;
    return snapshot;
}

SessionTelemetry telemetry(const CodexTokenInfo& info, std::optional<std::string> model,
                           std::optional<std::string> effort, Date at) {
    SessionTelemetry telemetry;
    telemetry.model = std::move(model);
    telemetry.effort = std::move(effort);
    // Context use is the input of the last request alone. The running total counts earlier
    // requests again, so it goes to the session figure instead.
    if (info.lastTokenUsage) telemetry.contextUsed = info.lastTokenUsage->inputTokens;
    telemetry.contextLimit = info.modelContextWindow;
    telemetry.latest = tokenUsage(info.lastTokenUsage);
    telemetry.session = tokenUsage(info.totalTokenUsage);
    telemetry.inputCounting = InputCounting::includesCache;
    telemetry.reportedAt = at;
    telemetry.provenance = TelemetryProvenance::reported;
    return telemetry;
}

}  // namespace glim::codex::CodexUsage
