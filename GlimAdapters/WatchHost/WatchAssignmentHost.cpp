/*
 * Opens the local port of a state directory and passes each request line through decoding, the
 * assignment handler and encoding. The host and the port's callback share one handler, so
 * deactivating it through the host also reaches a request already running in the callback. A path
 * that does not fit or a port that will not open gives a null host and a warning in the log.
 */
#include "GlimAdapters/WatchHost/WatchAssignmentHost.hpp"

#include <exception>
#include <utility>

#include "GlimAdapters/WatchAssignment/WatchPortName.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::adapters {

namespace {

const sys::Log log("runtime");

}  // namespace

std::optional<std::string> answerAssignmentRequest(const AssignmentHandler& handler, const std::string& line,
                                                   std::stop_token stop) {
    TimedAssignmentRequest request;
    try {
        request = decodeRequest(line);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    try {
        return encodeReply(handler.handle(request, std::move(stop)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<WatchAssignmentHost> WatchAssignmentHost::create(Parts parts) {
    const std::optional<std::string> path = watchPortPath(parts.stateDirectory);
    if (!path) {
        log.warning(
            "glim: Watch assignment port unavailable: no private endpoint folder fits a socket for {}",
            parts.stateDirectory);
        return nullptr;
    }
    auto handler = std::make_shared<AssignmentHandler>(
        std::move(parts.store), std::move(parts.adapters), std::move(parts.preferences),
        WatchLedger(WatchLedger::filePath(parts.stateDirectory)), std::move(parts.clock));
    // The constructor is private, so make_unique cannot reach it. port_ stays null until the open
    // below succeeds, and the destructor accepts that.
    std::unique_ptr<WatchAssignmentHost> host(new WatchAssignmentHost(handler));
    try {
        // The callback copies the shared pointer, so the handler lives as long as the port can
        // still call it.
        host->port_ = sys::LocalPort::open(
            *path,
            [handler](const std::string& line, std::stop_token stop) {
                return answerAssignmentRequest(*handler, line, std::move(stop));
            },
            parts.limits);
    } catch (const std::exception& error) {
        log.warning("glim: Watch assignment port unavailable: {}", error.what());
        return nullptr;
    }
    return host;
}

WatchAssignmentHost::WatchAssignmentHost(std::shared_ptr<AssignmentHandler> handler)
    : handler_(std::move(handler)) {}

WatchAssignmentHost::~WatchAssignmentHost() {
    handler_->deactivate();
    port_.reset();
}

}  // namespace glim::adapters
