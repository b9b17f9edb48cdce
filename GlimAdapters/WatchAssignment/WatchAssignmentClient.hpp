#pragma once

#include <memory>
#include <set>
#include <string>

#include "GlimAdapters/WatchAssignment/AssignmentReply.hpp"
#include "GlimAdapters/WatchAssignment/AssignmentRequest.hpp"
#include "GlimAdapters/WatchAssignment/WatchAssignmentOffer.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Net/LocalPort.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::adapters {

// The requesting side of the Watch assignment port, for another process (`glim supervise`):
// reaches the application that runs with the same state directory. Each call is one exchange that
// blocks its thread until the reply or the time limits; nothing is kept between calls.
//
// Failures: AdapterError::io with the sentence for the user; an undecodable reply's parser or
// DecodingError unchanged.
class WatchAssignmentClient {
public:
    static constexpr double requestLifetimeSeconds = 43.0;

    explicit WatchAssignmentClient(std::string stateDirectory,
                                   std::shared_ptr<const Clock> clock = Clock::system(),
                                   sys::LocalPort::ClientLimits limits = {});

    WatchAssignmentOffer prepare(const SessionID& session, const HarnessID& watcher) const;
    void assign(const WatchAssignmentOffer& offer, bool allowPair) const;
    void stopWithLetter(const SessionID& session) const;
    std::set<SessionID> status() const;

    // Any reply but a failure, which is thrown with its text.
    AssignmentReply send(const AssignmentRequest& command) const;

private:
    std::string stateDirectory_;
    std::shared_ptr<const Clock> clock_;
    sys::LocalPort::ClientLimits limits_;
};

}  // namespace glim::adapters
