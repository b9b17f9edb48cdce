/*
 * Builds the adapter's events for one Codex session and turns requests taken out of the book into
 * "resolved elsewhere" events. The settling functions remove approvals or questions from the book
 * first and then map each removed ID to one event, so a request is reported by the call that took
 * it. The functions keep no state of their own; the caller must deliver the returned events.
 */
#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"

namespace glim::codex {

HarnessID codexHarness() {
    return HarnessID{"codex"};
}

SessionID codexSession(const std::string& native) {
    return SessionID{codexHarness(), native};
}

AgentEvent codexEvent(const std::string& native, AgentEventKind kind, Date timestamp, Date now) {
    return AgentEvent{
        .session = codexSession(native), .kind = std::move(kind), .timestamp = timestamp, .observedAt = now};
}

std::vector<AgentEvent> resolvedElsewhere(const std::string& native, const std::vector<ApprovalID>& approvals,
                                          Date stamp, Date now) {
    std::vector<AgentEvent> events;
    for (const ApprovalID& approval : approvals) {
        events.push_back(
            codexEvent(native,
                       AgentEventKind{AgentEventKind::Unblocked{
                           approval, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}}}},
                       stamp, now));
    }
    return events;
}

std::vector<AgentEvent> closeSessionQuestions(CodexBook& book, const std::string& native, Date stamp,
                                              Date now) {
    std::vector<AgentEvent> events;
    for (const InputRequestID& question : book.closeSessionQuestions(native)) {
        events.push_back(codexEvent(native,
                                    AgentEventKind{AgentEventKind::InputResolved{
                                        question, InputResolution{InputResolution::ResolvedElsewhere{}}}},
                                    stamp, now));
    }
    return events;
}

std::vector<AgentEvent> settleOutstandingRequests(CodexBook& book, const std::string& native, Date stamp,
                                                  Date now) {
    // No cut-off and live ones included: each approval the session still has leaves the book,
    // whatever its age. Approval events come before question events in the result.
    std::vector<AgentEvent> events = resolvedElsewhere(
        native, book.takePendingApprovals(codexSession(native), std::nullopt, true), stamp, now);
    std::vector<AgentEvent> questions = closeSessionQuestions(book, native, stamp, now);
    events.insert(events.end(), std::make_move_iterator(questions.begin()),
                  std::make_move_iterator(questions.end()));
    return events;
}

// The same `at` is the progress time, the cut-off and the event stamp. With `at` 10:05, a
// spool-only approval requested at 10:00 is settled, while one requested at 10:06 stays pending.
std::vector<AgentEvent> settleBefore(CodexBook& book, const std::string& native, Date at, Date now) {
    const SessionID session = codexSession(native);
    book.noteProgress(session, at);
    return resolvedElsewhere(native, book.takePendingApprovals(session, at, false), at, now);
}

}  // namespace glim::codex
