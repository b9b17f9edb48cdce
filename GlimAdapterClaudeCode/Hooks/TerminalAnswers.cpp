#include "GlimAdapterClaudeCode/Hooks/TerminalAnswers.hpp"

#include <optional>

namespace glim::claude::TerminalAnswers {

using Kind = AgentEventKind;

namespace {

AgentEventKind ended(const ApprovalID& request, ApprovalResolution resolution) {
    return {Kind::Unblocked{request, std::move(resolution)}};
}

AgentEventKind denied(const ToolCall& call) {
    return {Kind::ToolCallFinished{call, ToolOutcome{ToolOutcome::Failed{"denied"}}}};
}

}  // namespace

std::vector<AgentEventKind> refusal(const SessionBook::RefusedCall& refused) {
    std::vector<AgentEventKind> kinds;
    if (refused.request)
        kinds.push_back(ended(*refused.request, ApprovalResolution{ApprovalResolution::Denied{}}));
    kinds.push_back(denied(refused.call));
    return kinds;
}

std::vector<AgentEventKind> answered(SessionBook& book, const std::string& native,
                                     const TranscriptAnswer::Answer& answer) {
    if (answer.kind == TranscriptAnswer::Answer::Kind::refused) {
        const std::optional<SessionBook::RefusedCall> refused = book.takeRefusedCall(native, answer.callID);
        return refused ? refusal(*refused) : std::vector<AgentEventKind>{};
    }
    const std::optional<ApprovalID> granted = book.takeGrantedRequest(native, answer.callID);
    if (!granted) return {};
    return {ended(*granted, ApprovalResolution{ApprovalResolution::Approved{}})};
}

std::vector<AgentEventKind> answeredOnceLetGo(SessionBook& book, const ApprovalID& request,
                                              const SessionBook::AskedCall& asked,
                                              const TranscriptAnswer::Answer& answer) {
    if (answer.kind == TranscriptAnswer::Answer::Kind::started) {
        book.noteCallGranted(asked.native);
        return {ended(request, ApprovalResolution{ApprovalResolution::Approved{}})};
    }
    std::vector<AgentEventKind> kinds = {ended(request, ApprovalResolution{ApprovalResolution::Denied{}})};
    if (const std::optional<SessionBook::RefusedCall> open = book.takeRefusedCall(asked.native, asked.callID))
        kinds.push_back(denied(open->call));
    return kinds;
}

}  // namespace glim::claude::TerminalAnswers
