#pragma once

#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>

// The model and token counts of a Claude Code session's latest model call, from its transcript.
namespace glim::claude::TranscriptUsage {

// From the newest line within the scan budget that holds a usage object: derived telemetry
// whose context is the input, cache-creation and cache-read counts summed (Claude Code's input
// count leaves the cache out), dated by the line or else `fallbackDate`. Nothing when that line
// is not an assistant record with usage or does not decode (a fractional count included).
std::optional<SessionTelemetry> telemetry(const std::string& transcriptPath, Date fallbackDate);

}  // namespace glim::claude::TranscriptUsage
