/*
 * Turns the content of one live-session file into a session, or into nothing, so that a caller can
 * pass over a file that does not fit.
 */
#include "GlimAdapterClaudeCode/Recovery/RecoverySession.hpp"

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::claude {

std::optional<RecoverySession> RecoverySession::decode(std::string_view bytes) {
    try {
        const nlohmann::json document = json::parseJson(bytes);
        RecoverySession session;
        session.pid = json::required<std::int32_t>(document, "pid");
        session.sessionId = json::required<std::string>(document, "sessionId");
        session.cwd = json::required<std::string>(document, "cwd");
        session.startedAt = json::required<double>(document, "startedAt");
        // These keys may be missing without spoiling the session; whether it can be used without
        // them is for the caller to judge.
        session.messagingSocketPath = json::optional<std::string>(document, "messagingSocketPath");
        session.peerProtocol = json::optional<std::int64_t>(document, "peerProtocol");
        session.status = json::optional<std::string>(document, "status");
        session.entrypoint = json::optional<std::string>(document, "entrypoint");
        return session;
    } catch (const DecodingError&) {
        // The partly filled session is dropped whole; a caller never sees one with only some
        // required fields.
        return std::nullopt;
    }
}

}  // namespace glim::claude
