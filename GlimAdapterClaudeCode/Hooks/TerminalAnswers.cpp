/*
 * Turns an answer to a permission request or question into the events that end the request and,
 * when refused, its tool call. The session book supplies the open requests and calls, and taking
 * one out of it is what ties an answer to its events. A refusal yields up to two events, the
 * request's end before the call's, while a grant ends only the request because the call itself
 * goes on.
 */
#include "GlimAdapterClaudeCode/Hooks/TerminalAnswers.hpp"

#include <optional>

#include "GlimCore/Queue/ApprovalQueue.hpp"

namespace glim::claude::TerminalAnswers {

using Kind = AgentEventKind;

namespace {

AgentEventKind ended(const PendingRequestID& request, bool granted) {
    if (const auto* question = std::get_if<InputRequestID>(&request.value)) {
        return {Kind::InputResolved{*question, granted ? InputResolution{InputResolution::Answered{}}
                                                       : InputResolution{InputResolution::Declined{}}}};
    }
    // Any request that is not an input request must hold an ApprovalID here, as std::get throws
    // otherwise.
    return {Kind::Unblocked{std::get<ApprovalID>(request.value),
                            granted ? ApprovalResolution{ApprovalResolution::Approved{}}
                                    : ApprovalResolution{ApprovalResolution::Denied{}}}};
}

AgentEventKind denied(const ToolCall& call) {
    return {Kind::ToolCallFinished{
        call, ToolOutcome{ToolOutcome::Failed{call.rawName == questionTool ? "declined" : "denied"}}}};
}

}  // namespace

std::string deniedSaying(const std::string& reason) {
    // The comparison binds before the conditional, so an empty or standard reason gives plain
    // "denied", and "too risky" gives "denied: too risky".
    return reason.empty() || reason == ApprovalQueue::defaultDenyReason ? "denied" : "denied: " + reason;
}

AgentEventKind deniedHere(const ToolCall& call, const std::string& reason) {
    return {Kind::ToolCallFinished{call, ToolOutcome{ToolOutcome::Failed{deniedSaying(reason)}}}};
}

std::vector<AgentEventKind> refusal(const SessionBook::RefusedCall& refused) {
    std::vector<AgentEventKind> kinds;
    if (refused.request) kinds.push_back(ended(*refused.request, false));
    kinds.push_back(denied(refused.call));
    return kinds;
}

std::vector<AgentEventKind> answered(SessionBook& book, const std::string& native,
                                     const TranscriptAnswer::Answer& answer) {
    if (answer.kind == TranscriptAnswer::Answer::Kind::refused) {
        const std::optional<SessionBook::RefusedCall> refused = book.takeRefusedCall(native, answer.callID);
        return refused ? refusal(*refused) : std::vector<AgentEventKind>{};
    }
    // Every answer kind other than a refusal is treated as a grant here.
    const std::optional<PendingRequestID> granted = book.takeGrantedRequest(native, answer.callID);
    if (!granted) return {};
    return {ended(*granted, true)};
}

std::vector<AgentEventKind> answeredOnceLetGo(SessionBook& book, const PendingRequestID& request,
                                              const SessionBook::AskedCall& asked,
                                              const TranscriptAnswer::Answer& answer) {
    if (answer.kind == TranscriptAnswer::Answer::Kind::started) {
        // The caller already holds the request, so nothing is taken from the book; it is only told
        // that the call was granted.
        book.noteCallGranted(asked.native);
        return {ended(request, true)};
    }
    std::vector<AgentEventKind> kinds = {ended(request, false)};
    // Adds the call's end alone: going through `refusal` could end the request a second time if
    // the book still held it.
    if (const std::optional<SessionBook::RefusedCall> open = book.takeRefusedCall(asked.native, asked.callID))
        kinds.push_back(denied(open->call));
    return kinds;
}

}  // namespace glim::claude::TerminalAnswers
