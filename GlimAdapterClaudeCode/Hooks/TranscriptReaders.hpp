#pragma once

#include <functional>
#include <optional>
#include <string>

#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::claude {

// The bounded transcript lookups the hook normalisation needs, each reading a window from the end
// of the file and giving nothing for an empty path, an unreadable file or no matching line. The
// adapter wires them to its transcript readers; a lookup left empty gives nothing. They run
// without any lock of the adapter held.
struct TranscriptReaders {
    // The latest assistant text, unless the owner spoke after it; `fallback` dates an undated line.
    std::function<std::optional<OutputEntry>(const std::string& path, Date fallback)> latestOutput{};
    // The assistant text of the newest line that mentions the assistant at all, for a stop whose
    // hook carried no last message.
    std::function<std::optional<OutputEntry>(const std::string& path, Date fallback)> latestAssistantText{};
    // The title Claude Code generated for the session.
    std::function<std::optional<std::string>(const std::string& path)> title{};
    // The model and token figures of the latest assistant message.
    std::function<std::optional<SessionTelemetry>(const std::string& path, Date fallback)> telemetry{};
    // The newest answer recorded for the call of that tool use identifier.
    std::function<std::optional<TranscriptAnswer::Answer>(const std::string& path, const std::string& callID)>
        callAnswer{};
    // What the transcript holds of the answer to the call, back to the call itself.
    std::function<TranscriptAnswer::Recorded(const std::string& path, const std::string& callID)>
        recordedCall{};
    // Whether the owner's refusal of the call of that tool use identifier stopped the turn.
    std::function<bool(const std::string& path, const std::string& callID)> refusalStoppedTurn{};
};

}  // namespace glim::claude
