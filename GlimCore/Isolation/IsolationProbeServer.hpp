#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Isolation/IsolationPurpose.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Net/LoopbackListener.hpp"
#include "GlimSystem/Net/TcpStream.hpp"
#include "GlimSystem/Net/Waker.hpp"

namespace glim {

// How long and how much one connection may take. Tests shrink them to provoke stalls quickly.
struct IsolationServerLimits {
    std::chrono::milliseconds readTimeout{1000};  // per read, and for writing the answer
    std::chrono::milliseconds requestDeadline{3000};
    std::size_t maximumHeadBytes = 16'384;
    std::size_t maximumAccumulatedBytes = 1'048'576;  // bounds the declared body and all that is read
    std::size_t maximumRequests = 8;
};

// The fake model endpoint of one isolation check: plain HTTP/1.1 on 127.0.0.1, answering accepted
// model requests with canned streams whose first one asks for a tool that would create `marker`.
// Anything it cannot take as a model request counts as rejected traffic and spoils every later
// verification. It is not a general HTTP server on purpose: one request per connection, no chunked
// bodies, no keep-alive, one connection at a time on one owned thread.
class IsolationProbeServer {
public:
    struct Request {
        std::string path;  // the target up to its query
        std::optional<std::string> authorization;
        bool hasTools = false;

        bool operator==(const Request&) const = default;
    };

    // Listens before it returns. Throws AdapterError "Could not open the local isolation check.".
    IsolationProbeServer(const std::string& directory, IsolationPurpose purpose,
                         IsolationServerLimits limits = {});
    IsolationProbeServer(const IsolationProbeServer&) = delete;
    IsolationProbeServer& operator=(const IsolationProbeServer&) = delete;
    // Stops serving and joins the serving thread.
    ~IsolationProbeServer();

    // "http://127.0.0.1:<port>", no trailing slash.
    const std::string& url() const { return url_; }
    // The file that a tool run would create; it must never exist.
    const std::string& marker() const { return marker_; }

    // Throws AdapterError "The local check received an unexpected request or an advertised tool."
    // unless nothing was rejected, exactly `expectedCount` requests were recorded, none advertised a
    // tool, each used `path` and carried "Bearer <token>" where those are given, and the marker does
    // not exist. Remembers the count when it passes.
    void verifyTraffic(std::size_t expectedCount, const std::optional<std::string>& path = std::nullopt,
                       const std::optional<std::string>& token = std::nullopt);
    // Verifies again with the last passed count, so that anything arriving after it fails; fails when
    // nothing was verified yet.
    void reverifyTraffic();

    std::vector<Request> requests() const;
    bool rejectedTraffic() const { return rejectedTraffic_.load(); }

private:
    enum class Handling { unanswered, answered, harmless };

    void serve(std::stop_token stop);
    Handling handle(sys::TcpStream& connection, bool& receivedAny);

    IsolationPurpose purpose_;
    IsolationServerLimits limits_;
    std::string marker_;
    sys::Waker waker_;
    sys::LoopbackListener listener_;
    std::string url_;
    mutable std::mutex requestsMutex_;
    std::vector<Request> requests_;
    std::atomic<bool> rejectedTraffic_{false};
    std::atomic<std::size_t> checked_{0};
    // Last, so that it is stopped and joined before anything it uses goes.
    std::optional<Task> serving_;
};

}  // namespace glim
