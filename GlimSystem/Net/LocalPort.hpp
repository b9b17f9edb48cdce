#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Net/ConnectionBudget.hpp"

namespace glim::sys {

// Another live process of this user already serves the name.
class LocalPortTakenError : public Error {
public:
    explicit LocalPortTakenError(const std::string& path);
};

// The folder of this user's endpoints, made when it must be: $XDG_RUNTIME_DIR when it is an
// absolute path to a directory we own that others cannot enter, else /run/user/<uid> checked the
// same way, else "glimagents-<uid>" in P_tmpdir, which must be a real directory of ours with mode
// 0700. TMPDIR is not read: a requester and the host with different environments still meet.
// None when no candidate passes.
std::optional<std::string> localPortDirectory();
// The endpoint path of `name` in that folder; none when there is no folder or the path would not
// fit a socket address.
std::optional<std::string> localPortPath(std::string_view name);

// The limits of a LocalPort's host side.
struct LocalPortLimits {
    std::size_t requestBytes = 65'536;  // without the line feed
    // From accept to the request's line feed.
    std::chrono::milliseconds requestTime{2'000};
    std::chrono::milliseconds handlerTime{45'000};
    std::chrono::milliseconds replyTime{2'000};
    // Shared with the process's other servers; none is the process's own.
    std::shared_ptr<ConnectionBudget> budget{};
};

// The limits of a LocalPort's requesting side, and what one exchange gave.
struct LocalPortClientLimits {
    std::chrono::milliseconds sendTime{2'000};
    std::size_t replyBytes = 1'048'576;
    std::chrono::milliseconds replyTime{45'000};
};

struct LocalPortExchange {
    enum class Outcome {
        noListener,  // nothing of ours listens at the path
        noReply,     // sending failed, or no full reply line came in time
        replied,
    };
    Outcome outcome = Outcome::noReply;
    std::string reply{};

    bool operator==(const LocalPortExchange&) const = default;
};

// A named, per-user request and reply endpoint: one line of text each way per connection, over a
// Unix socket that only its owner can open. Peers of another user are closed unread on both sides.
//
// Only one host holds a name: it keeps an exclusive lock on "<path>.lock" for its life, and only
// under that lock removes a socket file left by a host that died. Request lines are read from
// every connection at once (a connection that has not sent its line within requestTime is
// closed), and answered one at a time, on the port's own thread; the handler runs on a task of its own, so a
// handler that overruns its limit costs no more than that limit: the connection is closed without a reply,
// the handler is asked to stop and its late answer is dropped.
class LocalPort {
public:
    using Limits = LocalPortLimits;

    // The reply line for one request line (without line feeds), or none to close without a reply.
    // `stop` fires when the handler is out of time or the port closes.
    using Handler =
        std::function<std::optional<std::string>(const std::string& request, std::stop_token stop)>;

    // Throws LocalPortTakenError, InvalidSocketPathError or SystemError.
    static std::unique_ptr<LocalPort> open(const std::string& path, Handler handler, Limits limits = {});

    LocalPort(const LocalPort&) = delete;
    LocalPort& operator=(const LocalPort&) = delete;
    // Stops serving (waiting for the handlers it started), removes the socket, then the lock.
    ~LocalPort();

    const std::string& path() const;

    using ClientLimits = LocalPortClientLimits;
    using Exchange = LocalPortExchange;

    // One request line to the host at `path`, waiting on the calling thread. Never throws for
    // the transport: every failure is an outcome.
    static Exchange request(const std::string& path, std::string_view line, ClientLimits limits = {});

private:
    struct Serving;
    explicit LocalPort(std::unique_ptr<Serving> serving);

    std::unique_ptr<Serving> serving_;
};

}  // namespace glim::sys
