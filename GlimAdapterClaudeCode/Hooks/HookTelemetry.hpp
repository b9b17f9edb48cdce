#pragma once

#include <optional>
#include <string>

#include "GlimAdapterClaudeCode/Hooks/TranscriptReaders.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"

// How the figures of the status line and of the transcript combine with what a session last
// reported, and the assistant text a stop settles with. The status line owns the context limit and
// the effort, the transcript owns the token counts and the cost, and each keeps what the other
// last reported. Pure, except settlementOutput, which reads through the given readers.
namespace glim::claude::HookTelemetry {

// The longest assistant text an entry keeps, in characters.
inline constexpr std::size_t outputLimit = 2000;

// Absent for a status-line payload without a context window, whatever else it names.
std::optional<SessionTelemetry> statusLineTelemetry(const hooks::HookPayload& payload,
                                                    const std::optional<SessionTelemetry>& stored,
                                                    Date eventTime);

// The transcript's figures with the model, effort and context limit it does not know taken from
// what was stored.
SessionTelemetry transcriptTelemetry(const SessionTelemetry& transcript,
                                     const std::optional<SessionTelemetry>& stored);

// The hook's own last assistant message when it holds more than blank space, else the latest
// assistant text of the transcript (`transcriptPath` empty or absent: none).
std::optional<OutputEntry> settlementOutput(const hooks::HookPayload& payload,
                                            const std::optional<std::string>& transcriptPath, Date eventTime,
                                            const TranscriptReaders& readers);

}  // namespace glim::claude::HookTelemetry
