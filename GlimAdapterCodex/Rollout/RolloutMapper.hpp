#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// Turns each line of a followed rollout file into events: the session's start, its turns, tool
// calls and their outcomes, output, telemetry, titles, questions and hand-off replies. Lines of a
// file whose session is not yet known yield nothing. Payload types it does not know become
// unknown events, so a format change shows instead of vanishing.
//
// Codex 0.169.0 writes no exec_command_end, patch_apply_end or error records and its outputs carry
// no status; the "item_completed" records that precede the outputs say how commands and patches
// ended, and the mapper keeps that until the output row reports it.
class RolloutMapper {
public:
    RolloutMapper(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock,
                  std::string sessionIndexPath);

    std::vector<AgentEvent> events(std::string_view line, const std::string& file);

    // Whether a rollout line is the stop hook's hand-off prompt.
    static bool isHookPromptMessage(std::string_view line);
    // The hand-off reply of a completed turn; none without a message or for a blank one.
    static std::optional<OutputEntry> handoffEntry(const std::optional<std::string>& message, Date at);

private:
    struct Line {
        std::string_view raw;
        const RolloutRecord& record;
        const RolloutPayload& payload;
        const std::string& file;
        const std::string& native;
        Date timestamp;
        Date now;
    };

    std::vector<AgentEvent> sessionStart(const RolloutRecord& record, const std::string& file, Date timestamp,
                                         Date now);
    std::vector<AgentEvent> dispatch(const Line& line);
    std::vector<AgentEvent> taskStarted(const Line& line);
    std::vector<AgentEvent> taskComplete(const Line& line);
    std::vector<AgentEvent> functionCall(const Line& line);
    std::vector<AgentEvent> toolStart(const Line& line);
    std::vector<AgentEvent> toolResult(const Line& line);
    std::vector<AgentEvent> patchResult(const Line& line);
    std::vector<AgentEvent> completedItem(const Line& line);
    std::vector<AgentEvent> questionCall(const Line& line);
    std::vector<AgentEvent> questionReplies(const Line& line);
    std::optional<std::vector<AgentEvent>> questionOutput(const Line& line);
    std::optional<AgentEvent> titleEvent(const Line& line);
    std::optional<AgentEvent> synthesizedStart(const Line& line);
    std::vector<AgentEvent> settle(const Line& line);

    const std::shared_ptr<CodexBook> book_;
    const std::shared_ptr<Clock> clock_;
    const std::string sessionIndexPath_;
};

}  // namespace glim::codex
