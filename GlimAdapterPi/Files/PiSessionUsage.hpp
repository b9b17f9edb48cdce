#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "GlimAdapterPi/Files/PiSessionRecord.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Model/TokenUsage.hpp"
#include "GlimSystem/Time/Date.hpp"

// Readers over pi's own session files and model lists. Stateless: every call reads anew, none
// throws, and every failure answers nothing (or leaves a field absent).
namespace glim::pi::PiSessionUsage {

inline constexpr std::int64_t scanBudget = 262'144;
inline constexpr std::int64_t scanChunk = 32'768;
inline constexpr std::size_t headBytes = 65'536;
inline constexpr std::size_t replyLimit = 2000;

// Where the context windows are listed: pi's models-store.json when it exists, else the custom
// providers of the agent folder's models.json (pi 0.73.1 keeps no store).
struct ModelLists {
    std::string storePath{};
    std::string modelsPath{};
};

struct SessionTotals {
    std::optional<TokenUsage> usage{};
    std::optional<double> cost{};
    std::optional<std::string> thinkingLevel{};
    bool operator==(const SessionTotals&) const = default;
};

// The session's file: a "jsonl" entry of the root whose name holds the id, else one in a direct
// subfolder of the root.
std::optional<std::string> sessionFile(const std::string& native, const std::string& sessionsRoot);

std::optional<SessionTelemetry> telemetry(const std::string& native, const std::string& sessionsRoot,
                                          const ModelLists& lists, Date reportedAt);

// The closing reply of the current turn: the newest assistant text, unless the user spoke since.
std::optional<OutputEntry> finalReply(const std::string& native, const std::string& sessionsRoot, Date at);
// The text of the newest line that mentions the assistant, when it has any.
std::optional<OutputEntry> latestReply(const std::string& native, const std::string& sessionsRoot, Date at,
                                       std::size_t limit);

// Sums over every assistant message of the whole file; saturates rather than overflows.
SessionTotals totals(const std::string& path);

std::optional<std::int64_t> contextWindow(const std::optional<std::string>& model,
                                          const std::optional<std::string>& provider,
                                          const ModelLists& lists);

}  // namespace glim::pi::PiSessionUsage
