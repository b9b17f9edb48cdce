#pragma once

#include <optional>
#include <string>

#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"

// The figures of a "token_count" payload as the core's usage limits and session telemetry.
namespace glim::codex::CodexUsage {

// None for a used share that is not finite.
std::optional<UsageLimit> usageLimit(const CodexRateLimitWindow& window);
// The primary, then the secondary window; none when neither converts.
std::optional<UsageSnapshot> usageSnapshot(const RolloutPayload& payload, const HarnessID& harness, Date at);
// The token info with the session's model and effort; input counts include the cache.
SessionTelemetry telemetry(const CodexTokenInfo& info, std::optional<std::string> model,
                           std::optional<std::string> effort, Date at);

}  // namespace glim::codex::CodexUsage
