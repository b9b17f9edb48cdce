/*
 * Delivers a prompt to a running session by writing one JSON line to its messaging socket. deliver
 * first has openMessagingSocket check the socket file, connect and compare the peer's process
 * identifier with the session's, and only then builds and sends the record. System errors caught
 * while connecting and sending are rethrown as RecoveryFailure with the failed step and the
 * system's text for the code.
 */
#include "GlimAdapterClaudeCode/Recovery/MessageDelivery.hpp"

#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

namespace glim::claude::MessageDelivery {
namespace {

RecoveryFailure systemFailure(std::string_view operation, int code) {
    return RecoveryFailure("Could not " + std::string(operation) + ": " + std::strerror(code));
}

bool isPrivateSocket(const std::string& path) {
    try {
        const std::optional<sys::PathInfo> info = sys::lstat(path);
        // `lstat` does not follow links, so a symbolic link fails the type test even when it leads
        // to a socket. The mask covers the group and other bits: mode 0600 passes, while 0660
        // leaves 060 and fails.
        return info && info->type == sys::FileType::socket && info->uid == sys::effectiveUser() &&
               (info->permissions & 077) == 0;
    } catch (const sys::SystemError&) {
        return false;
    }
}

}  // namespace

sys::UnixSocket openMessagingSocket(const RecoverySession& session) {
    if (!session.messagingSocketPath) throw RecoveryFailure("Messaging socket is unavailable");
    const std::string& path = *session.messagingSocketPath;
    if (!isPrivateSocket(path))
        throw RecoveryFailure("Messaging socket is not private and owned by this user");
    // The extra one is for the terminating NUL, so the longest path accepted has `pathLimit - 1`
    // bytes.
    if (path.size() + 1 > pathLimit) throw RecoveryFailure("Messaging socket path is too long");

    // Held in an optional so that the socket can be created inside the `try` and still be used
    // after it.
    std::optional<sys::UnixSocket> socket;
    try {
        socket.emplace(sys::UnixSocket::connect(path, readinessWait));
    } catch (const sys::NoListenerError& error) {
        throw systemFailure("connect", error.code());
    } catch (const sys::SocketTimeoutError&) {
        throw systemFailure("connect timeout", ETIMEDOUT);
    } catch (const sys::SystemError& error) {
        throw systemFailure(error.call() == "socket" ? "create socket" : "connect", error.code());
    }
    try {
        // The file checks cannot tell which process is listening, so the peer's identifier must
        // match too. A failed credentials lookup is swallowed and ends in the same throw as a
        // mismatch.
        if (socket->peerCredentials().pid == session.pid) return std::move(*socket);
    } catch (const sys::SystemError&) {
    }
    throw RecoveryFailure("Messaging socket belongs to a different process");
}

std::string messageRecord(std::string_view sessionID, std::string_view messageID, std::string_view prompt) {
    const nlohmann::json record = {{"type", "user"},    {"session_id", sessionID},
                                   {"uuid", messageID}, {"msg_id", messageID},
                                   {"from", sender},    {"message", {{"role", "user"}, {"content", prompt}}}};
    // JSON escapes line breaks inside strings, so in compact layout the record stays on one line
    // and the added newline marks its end.
    return json::writeJson(record, {json::KeyOrder::sorted, json::Layout::compact, json::Slashes::escaped}) +
           "\n";
}

void deliver(const RecoverySession& session, std::string_view messageID, std::string_view prompt) {
    sys::UnixSocket socket = openMessagingSocket(session);
    const std::string record = messageRecord(session.sessionId, messageID, prompt);
    try {
        // A normal return means the record was written, not that the session has read it or acted
        // on it.
        socket.writeAll(record, readinessWait);
    } catch (const sys::SocketTimeoutError&) {
        throw systemFailure("send timeout", ETIMEDOUT);
    } catch (const sys::SystemError& error) {
        throw systemFailure("send", error.code());
    }
}

}  // namespace glim::claude::MessageDelivery
