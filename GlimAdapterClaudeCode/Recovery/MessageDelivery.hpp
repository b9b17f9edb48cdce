#pragma once

#include "GlimAdapterClaudeCode/Recovery/RecoverySession.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// Puts one user message into a running Claude Code session over the messaging socket its
// live-session file names, after proving that the socket is private to this user and that the
// process on the other end is the session's own. Every failure is a RecoveryFailure whose text is
// what the owner reads.
namespace glim::claude::MessageDelivery {

// The path and its terminating zero must fit in this many bytes.
inline constexpr std::size_t pathLimit = 104;
inline constexpr std::chrono::milliseconds readinessWait{2000};
inline constexpr std::string_view sender = "GlimAgents quota recovery";

// A connected socket to the session's own process; nothing is written.
sys::UnixSocket openMessagingSocket(const RecoverySession& session);
// One compact JSON object and a line feed.
std::string messageRecord(std::string_view sessionID, std::string_view messageID, std::string_view prompt);
// Opens, writes the record, closes.
void deliver(const RecoverySession& session, std::string_view messageID, std::string_view prompt);

}  // namespace glim::claude::MessageDelivery
