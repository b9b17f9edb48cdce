#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GlimAdapters/WatchHost/AssignmentHandler.hpp"
#include "GlimSystem/Net/LocalPort.hpp"

namespace glim::adapters {

// The running application's end of the Watch assignment port for one state directory. Requests
// are served one at a time on the port's thread. Destroying the host deactivates the handler
// first, so a request still being handled writes nothing, then closes the port.
class WatchAssignmentHost {
public:
    struct Parts {
        std::string stateDirectory{};
        std::shared_ptr<AgentStore> store{};
        std::vector<std::shared_ptr<HarnessAdapter>> adapters{};
        AssignmentHandler::Preferences preferences{};
        std::shared_ptr<const Clock> clock = Clock::system();
        sys::LocalPort::Limits limits{};
    };

    // None when the port cannot be had (another host serves the directory, no endpoint folder,
    // a path too long); the reason goes to the log.
    static std::unique_ptr<WatchAssignmentHost> create(Parts parts);

    WatchAssignmentHost(const WatchAssignmentHost&) = delete;
    WatchAssignmentHost& operator=(const WatchAssignmentHost&) = delete;
    ~WatchAssignmentHost();

    const std::string& path() const { return port_->path(); }

private:
    explicit WatchAssignmentHost(std::shared_ptr<AssignmentHandler> handler);

    std::shared_ptr<AssignmentHandler> handler_;
    std::unique_ptr<sys::LocalPort> port_;
};

// The port's answer to one request line: none for a request that cannot be read.
std::optional<std::string> answerAssignmentRequest(const AssignmentHandler& handler, const std::string& line,
                                                   std::stop_token stop);

}  // namespace glim::adapters
