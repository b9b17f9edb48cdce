/*
 * Speaks to a Codex client over a local socket, in JSON messages that each follow a four-byte
 * length. open checks the socket's ownership, connects and fixes one deadline that all later reads
 * and writes share. handshake comes next, because the client identifier it obtains is stamped on
 * the requests send makes afterwards. send writes a request and reads until the matching response
 * arrives. Failures of the socket surface as AdapterError with a sentence for the user.
 */
#include "GlimAdapterCodex/Questions/DesktopConnection.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Net/StreamIO.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim::codex {

namespace {

const std::string notPrivate = "Codex client socket is unavailable or is not private to this user";
const std::string connectionClosed = "Codex client connection closed";
const std::string noResponse = "Codex client did not respond in time";

bool ownedByUser(const sys::PathInfo& status) {
    return status.uid == sys::effectiveUser();
}

// An empty folder means a bare file name, whose folder is the current one. Neither group nor
// others may write: 0755 passes, while 0775 fails because 0775 & 022 is 020. lstat does not follow
// links, so a folder that is itself a link is refused.
bool isPrivateFolder(const std::string& folder) {
    const std::optional<sys::PathInfo> status = sys::lstatIfAny(folder.empty() ? "." : folder);
    return status && status->type == sys::FileType::directory && ownedByUser(*status) &&
           (status->permissions & 022) == 0;
}

// Uses lstat as well, so a link does not pass for the socket it points to.
bool isOwnSocket(const std::string& path) {
    const std::optional<sys::PathInfo> status = sys::lstatIfAny(path);
    return status && status->type == sys::FileType::socket && ownedByUser(*status);
}

// Codex's app server publishes its control socket as a link to the socket it binds elsewhere, so
// a link of this user is followed to its end, which must pass the same test. Nobody else can move
// the link (its folder is private) nor the target (so is its own).
void checkPrivate(const std::string& socketPath) {
    if (!isPrivateFolder(std::filesystem::path(socketPath).parent_path().string()))
        throw AdapterError::io(notPrivate);
    const std::optional<sys::PathInfo> status = sys::lstatIfAny(socketPath);
    if (!status || !ownedByUser(*status)) throw AdapterError::io(notPrivate);
    if (status->type == sys::FileType::socket) return;
    std::error_code error;
    // Anything that is neither socket nor link yields an empty path and is refused below. Passing
    // `error` makes a dangling link end in the same refusal and not in a filesystem exception.
    const std::filesystem::path target = status->type == sys::FileType::symlink
                                             ? std::filesystem::canonical(socketPath, error)
                                             : std::filesystem::path();
    if (target.empty() || error || !isPrivateFolder(target.parent_path().string()) ||
        !isOwnSocket(target.string()))
        throw AdapterError::io(notPrivate);
}

// The pointer refers into `object` and is valid only while that value lives unchanged. A missing
// key and a value of another type both give null.
const std::string* stringAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

DesktopConnection::DesktopConnection(sys::UnixSocket socket, std::chrono::nanoseconds deadline,
                                     std::shared_ptr<const Clock> clock)
    : socket_(std::move(socket)), deadline_(deadline), clock_(std::move(clock)) {}

DesktopConnection DesktopConnection::open(const std::string& socketPath, std::chrono::nanoseconds timeout,
                                          std::shared_ptr<const Clock> clock) {
    // Taken before the checks and the connect, so their time counts too: with a timeout of 5 s and
    // 2 s spent connecting, 3 s remain for the messages.
    const std::chrono::nanoseconds deadline = clock->monotonic() + timeout;
    checkPrivate(socketPath);
    if (socketPath.size() > maxPathBytes) throw AdapterError::io("Codex client socket path is too long");
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    try {
        return DesktopConnection(sys::UnixSocket::connect(socketPath, wait), deadline, std::move(clock));
    } catch (const sys::SocketTimeoutError&) {
        throw AdapterError::io(noResponse);
    } catch (const Error&) {
        throw AdapterError::io("Cannot connect to Codex client");
    }
}

// Zero or negative once the deadline has passed; callers must allow for that.
long long DesktopConnection::remainingMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_->monotonic()).count();
}

// Throws once the deadline is reached, which is what ends the loops in readExactly and send when
// the client stays silent. Less than a millisecond left is rounded down to 0.
std::chrono::milliseconds DesktopConnection::remainingTime() const {
    if (deadline_ <= clock_->monotonic())
        throw AdapterError::io("Codex client timed out; check Codex before retrying an answer");
    return std::chrono::milliseconds(remainingMilliseconds());
}

void DesktopConnection::writeFrame(const nlohmann::json& message) {
    const std::string body = message.dump();
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(4 + body.size());
    // The length goes out lowest byte first: a body of 300 bytes, 0x012C, is preceded by 2C 01 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((length >> shift) & 0xff));
    frame += body;
    const std::chrono::milliseconds wait = remainingTime();
    try {
        socket_.writeAll(frame, wait);
    } catch (const sys::SocketTimeoutError&) {
        throw AdapterError::io(noResponse);
    } catch (const Error&) {
        throw AdapterError::io(connectionClosed);
    }
}

std::string DesktopConnection::readExactly(std::size_t count) const {
    std::string bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        // Worked out anew for each piece, so a client that sends a few bytes at a time cannot
        // stretch the wait beyond the deadline.
        const std::chrono::milliseconds wait = remainingTime();
        sys::ReceiveOutcome outcome = sys::ReceiveOutcome::endOfStream;
        try {
            outcome = sys::receiveSome(socket_.fd(), bytes, count - bytes.size(), wait);
        } catch (const Error&) {
            throw AdapterError::io(connectionClosed);
        }
        if (outcome == sys::ReceiveOutcome::timedOut) throw AdapterError::io(noResponse);
        // The stream ending before `count` bytes is an error even if some arrived, since a partial
        // frame cannot be used.
        if (outcome != sys::ReceiveOutcome::received) throw AdapterError::io(connectionClosed);
    }
    return bytes;
}

nlohmann::json DesktopConnection::readMessage() const {
    const std::string header = readExactly(4);
    std::uint32_t length = 0;
    // Starts at the last byte because the lowest comes first on the wire: 2C 01 00 00 gives
    // 0x012C, 300. The size is checked before the body is read, so an oversized length never leads
    // to a buffer of that size.
    for (int index = 3; index >= 0; --index)
        length = (length << 8) | static_cast<unsigned char>(header[static_cast<std::size_t>(index)]);
    if (length == 0 || length > maxFrameBytes) throw AdapterError::io("Invalid Codex client frame size");
    std::optional<nlohmann::json> message = json::objectFrom(readExactly(length));
    if (!message) throw AdapterError::io("Invalid Codex client response");
    return std::move(*message);
}

void DesktopConnection::handshake() {
    const nlohmann::json response = send("initialize", {{"clientType", "glim"}}, 0);
    const auto result = response.find("result");
    const std::string* id =
        result != response.end() && result->is_object() ? stringAt(*result, "clientId") : nullptr;
    if (!id || id->empty()) throw AdapterError::io("Codex client handshake failed");
    // Later requests carry this as sourceClientId, so it is kept only when it is a non-empty
    // string.
    clientID_ = *id;
}

nlohmann::json DesktopConnection::send(const std::string& method, const nlohmann::json& params, int version,
                                       const std::optional<std::string>& target) {
    const std::string requestID = UUID::random().uuidString();
    nlohmann::json request{{"type", "request"},
                           {"requestId", requestID},
                           {"sourceClientId", clientID_},
                           {"version", version},
                           {"method", method},
                           {"params", params},
                           {"timeoutMs", std::max(1LL, remainingMilliseconds())}};
    if (target) request["targetClientId"] = *target;
    writeFrame(request);
    for (;;) {
        nlohmann::json message = readMessage();
        const std::string* type = stringAt(message, "type");
        const std::string* id = stringAt(message, "requestId");
        // The other side may ask whether this client can handle something while we wait. It is
        // told no, and the wait goes on.
        if (type && *type == "client-discovery-request" && id) {
            writeFrame({{"type", "client-discovery-response"},
                        {"requestId", *id},
                        {"response", {{"canHandle", false}}}});
            continue;
        }
        // Other messages, including responses to different requests, are dropped; the random
        // requestId tells ours apart.
        if (!type || *type != "response" || !id || *id != requestID) continue;
        const std::string* resultType = stringAt(message, "resultType");
        const std::string* answeredMethod = stringAt(message, "method");
        if (!resultType || *resultType != "success" || !answeredMethod || *answeredMethod != method) {
            const std::string* error = stringAt(message, "error");
            throw AdapterError::io("Codex could not accept this request: " +
                                   (error ? *error : "invalid response"));
        }
        // With a target, a success reported by another client, or without naming one, is an error,
        // so an answer does not count as delivered to the wrong owner.
        if (target) {
            const std::string* handler = stringAt(message, "handledByClientId");
            if (!handler || *handler != *target)
                throw AdapterError::io("Codex answered from a different client");
        }
        return message;
    }
}

}  // namespace glim::codex
