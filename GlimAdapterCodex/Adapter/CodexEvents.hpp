#pragma once

#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimCore/Model/AgentEvent.hpp"

namespace glim::codex {

// "codex"
HarnessID codexHarness();
SessionID codexSession(const std::string& native);

// A live event of the session, without native kind or host.
AgentEvent codexEvent(const std::string& native, AgentEventKind kind, Date timestamp, Date now);

// The unblocked events, resolved elsewhere, of the session's approvals taken from the book.
std::vector<AgentEvent> resolvedElsewhere(const std::string& native, const std::vector<ApprovalID>& approvals,
                                          Date stamp, Date now);
// Ends every pending question of the session, resolved elsewhere.
std::vector<AgentEvent> closeSessionQuestions(CodexBook& book, const std::string& native, Date stamp,
                                              Date now);
// Every approval and question of the session, for a session that stopped or ended.
std::vector<AgentEvent> settleOutstandingRequests(CodexBook& book, const std::string& native, Date stamp,
                                                  Date now);
// The session worked at `at`: its spool-only approvals requested before then were answered in
// Codex. Live approvals still wait on their connection and stay.
std::vector<AgentEvent> settleBefore(CodexBook& book, const std::string& native, Date at, Date now);

}  // namespace glim::codex
