/*
 * Sends one command to the host over a local port and turns the answer into a typed result or an
 * exception. Each typed call wraps its arguments in a request, passes it to send, and lets expect
 * pick out the one kind of reply that fits. send finds the port, stamps the expiry, and raises
 * transport errors and failure replies itself.
 */
#include "GlimAdapters/WatchAssignment/WatchAssignmentClient.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "GlimAdapters/WatchAssignment/WatchPortName.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim::adapters {

namespace {

constexpr const char* notRunning =
    "Open Glimagents with this profile and wait for Watch to start, then try again.";
// Without a reply the requester cannot tell whether the command took effect, so the text asks for
// a status check before a retry.
constexpr const char* noReply = "Glimagents did not reply. Check glim supervise status before trying again.";

// Returns a copy of the expected alternative. A Failure does not get this far, because send has
// already thrown it; a reply of another wrong kind is reported with the notRunning text.
template <class Expected>
Expected expect(const AssignmentReply& reply) {
    if (const Expected* expected = std::get_if<Expected>(&reply.reply)) return *expected;
    throw AdapterError::io(notRunning);
}

}  // namespace

WatchAssignmentClient::WatchAssignmentClient(std::string stateDirectory, std::shared_ptr<const Clock> clock,
                                             sys::LocalPort::ClientLimits limits)
    : stateDirectory_(std::move(stateDirectory)), clock_(std::move(clock)), limits_(limits) {}

WatchAssignmentOffer WatchAssignmentClient::prepare(const SessionID& session,
                                                    const HarnessID& watcher) const {
    return expect<AssignmentReply::Offer>(
               send(AssignmentRequest{AssignmentRequest::Prepare{session, watcher}}))
        .offer;
}

void WatchAssignmentClient::assign(const WatchAssignmentOffer& offer, bool allowPair) const {
    // The returned Finished carries no data; expect is called so that a reply of another kind
    // throws.
    expect<AssignmentReply::Finished>(send(AssignmentRequest{AssignmentRequest::Assign{offer, allowPair}}));
}

void WatchAssignmentClient::stopWithLetter(const SessionID& session) const {
    expect<AssignmentReply::Finished>(send(AssignmentRequest{AssignmentRequest::StopWithLetter{session}}));
}

std::set<SessionID> WatchAssignmentClient::status() const {
    return expect<AssignmentReply::LiveAssignments>(send(AssignmentRequest{AssignmentRequest::Status{}}))
        .sessions;
}

AssignmentReply WatchAssignmentClient::send(const AssignmentRequest& command) const {
    using Outcome = sys::LocalPort::Exchange::Outcome;
    const std::optional<std::string> path = watchPortPath(stateDirectory_);
    if (!path) throw AdapterError::io(notRunning);
    const double uptime = std::chrono::duration<double>(clock_->monotonic()).count();
    // The expiry is an absolute uptime, not a duration, so time spent on the way counts against
    // it: a request made at 100.0 carries 143.0, and the handler accepts it only while its own
    // clock is below that.
    const std::string message =
        encodeRequest(TimedAssignmentRequest{command, uptime + requestLifetimeSeconds});
    const sys::LocalPort::Exchange exchange = sys::LocalPort::request(*path, message, limits_);
    if (exchange.outcome == Outcome::noListener) throw AdapterError::io(notRunning);
    if (exchange.outcome == Outcome::noReply) throw AdapterError::io(noReply);
    // Reached only when neither failure outcome applies, so missing replies are not reported as
    // decoding errors.
    AssignmentReply reply = decodeReply(exchange.reply);
    if (const auto* failure = std::get_if<AssignmentReply::Failure>(&reply.reply))
        throw AdapterError::io(failure->text);
    return reply;
}

}  // namespace glim::adapters
