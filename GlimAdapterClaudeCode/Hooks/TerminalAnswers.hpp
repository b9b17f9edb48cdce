#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"
#include "GlimAdapterClaudeCode/Hooks/SessionBook.hpp"
#include "GlimCore/Model/AgentEvent.hpp"

// Answers given in Claude Code's own prompt, which no hook reports when they are given: a
// refusal never gets one, an approval or a question's answers only once its call has run.
namespace glim::claude::TerminalAnswers {

// The tool a question is asked with; refused, its call reads declined, as its request ends.
inline constexpr std::string_view questionTool = "AskUserQuestion";

// How a call denied from this program reads: "denied", with the owner's reason unless it is the
// queue's standard one.
std::string deniedSaying(const std::string& reason);

// Claude Code reports nothing more of a call denied at its request from this program: its end, told
// from the answer and its reason.
AgentEventKind deniedHere(const ToolCall& call, const std::string& reason);

// A refused call ends denied, after its request when that still waited here: an approval ends
// denied, a question declined.
std::vector<AgentEventKind> refusal(const SessionBook::RefusedCall& refused);

// What the session's transcript records of the answer to its open asked call: the refused call
// ends as above; a call that began grants its request (a question ends answered), when that
// still waited here. Nothing for an answer to any other call, or one already told.
std::vector<AgentEventKind> answered(SessionBook& book, const std::string& native,
                                     const TranscriptAnswer::Answer& answer);

// The same for a request taken out as its hook let go, which Claude Code does once answered:
// the request ends by the answer, and a refused call that a follower has not ended yet ends too.
std::vector<AgentEventKind> answeredOnceLetGo(SessionBook& book, const PendingRequestID& request,
                                              const SessionBook::AskedCall& asked,
                                              const TranscriptAnswer::Answer& answer);

}  // namespace glim::claude::TerminalAnswers
