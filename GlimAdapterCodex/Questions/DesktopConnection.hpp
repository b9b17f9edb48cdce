#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// One framed conversation with the Codex desktop application's IPC socket or an editor bridge
// socket: a 4-byte little-endian length, then one JSON object. Every wait of the conversation
// (connect, handshake, request, each frame read) is bounded by one deadline on the clock's
// monotonic time, fixed when it opens and never extended. Failures are AdapterError io with the
// sentence the owner sees. Closed when destroyed; not for use from two threads at once.
class DesktopConnection {
public:
    // Paths longer than this do not fit the address the other side binds.
    static constexpr std::size_t maxPathBytes = 103;
    static constexpr std::uint32_t maxFrameBytes = 1u << 24;

    // Refuses a socket, or a folder holding it, that another user owns or may write to. A link of
    // this user in such a folder stands for the socket at its end, held to the same test.
    static DesktopConnection open(const std::string& socketPath, std::chrono::nanoseconds timeout,
                                  std::shared_ptr<const Clock> clock);

    // Asks the desktop application for this side's client identifier.
    void handshake();
    // Sends one request and returns the whole matching success response. Discovery requests
    // arriving meanwhile are declined; other messages are skipped. A target, when given, must be
    // the client that handled the request.
    nlohmann::json send(const std::string& method, const nlohmann::json& params, int version,
                        const std::optional<std::string>& target = std::nullopt);

    const std::string& clientID() const { return clientID_; }

private:
    DesktopConnection(sys::UnixSocket socket, std::chrono::nanoseconds deadline,
                      std::shared_ptr<const Clock> clock);

    void writeFrame(const nlohmann::json& message);
    std::string readExactly(std::size_t count) const;
    nlohmann::json readMessage() const;
    long long remainingMilliseconds() const;
    // What is left of the deadline for one wait; throws once it has passed.
    std::chrono::milliseconds remainingTime() const;

    sys::UnixSocket socket_;
    std::chrono::nanoseconds deadline_;
    std::shared_ptr<const Clock> clock_;
    std::string clientID_ = "initializing-client";
};

}  // namespace glim::codex
