/*
 * Stands in for a notification centre by holding requests in memory. Authorization and additions
 * are split in two: the call itself only records and queues a closure, and `settle` runs that
 * closure, which does the real work and reports the outcome. Removals, responses and closes act at
 * once on what has been settled so far. A settled request sits either in `pending_`, until its
 * timer moves it, or in `shown_`, and an identifier is never in both.
 */
#include "GlimDesktop/Notifications/MemoryNotifications.hpp"

#include <algorithm>

namespace glim::desktop {

void MemoryNotifications::requestAuthorization(
    std::function<void(bool granted, std::optional<std::string> error)> done) {
    // `grants` and `authorizationError` are read when `settle` runs this, so a test may still
    // change them after the call. An error forces the answer to not granted even while `grants` is
    // true.
    completions_.push_back(
        [this, done = std::move(done)] { done(grants && !authorizationError, authorizationError); });
}

void MemoryNotifications::setCategories(std::vector<NotificationCategory> given) {
    categories = std::move(given);
}

void MemoryNotifications::add(NotificationRequest request, Completion done) {
    // Recorded before the outcome is known, so `added` also lists requests that fail later.
    added.push_back(request);
    // Until this runs the request is in neither `pending_` nor `shown_`, so removing its
    // identifier before `settle` does not stop it from appearing.
    completions_.push_back([this, request = std::move(request), done = std::move(done)]() mutable {
        // A failed addition leaves an earlier request with the same identifier as it was.
        if (addFailure) {
            done(addFailure);
            return;
        }
        // The identifier, like the seconds below, is copied out first because the request is moved
        // from before its last use.
        const std::string identifier = request.identifier;
        std::erase_if(shown_, [&](const NotificationRequest& old) { return old.identifier == identifier; });
        if (request.triggerSeconds) {
            const double seconds = *request.triggerSeconds;
            pending_[identifier] = Waiting{
                std::move(request), timers_.deadline(seconds, [this, identifier] { show(identifier); })};
        } else {
            // Without this, adding "a" with a 5 second trigger and then "a" without one would show
            // it now and a second time when the timer fires.
            pending_.erase(identifier);
            shown_.push_back(std::move(request));
        }
        done(std::nullopt);
    });
}

void MemoryNotifications::show(const std::string& identifier) {
    const auto found = pending_.find(identifier);
    if (found == pending_.end()) return;
    shown_.push_back(std::move(found->second.request));
    pending_.erase(found);
}

void MemoryNotifications::removePending(const std::vector<std::string>& identifiers) {
    for (const std::string& identifier : identifiers) {
        // The call is recorded even when nothing waits under the identifier.
        removedPending.push_back(identifier);
        pending_.erase(identifier);
    }
}

void MemoryNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    for (const std::string& identifier : identifiers) {
        removedDelivered.push_back(identifier);
        // A removal by the application does not run the close handler; only `close` does.
        std::erase_if(shown_, [&](const NotificationRequest& old) { return old.identifier == identifier; });
    }
}

std::vector<NotificationRequest> MemoryNotifications::pendingRequests() const {
    std::vector<NotificationRequest> requests;
    // The map yields these sorted by identifier, not in the order of addition.
    for (const auto& [identifier, waiting] : pending_) requests.push_back(waiting.request);
    return requests;
}

std::vector<std::string> MemoryNotifications::deliveredIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const NotificationRequest& request : shown_) identifiers.push_back(request.identifier);
    return identifiers;
}

void MemoryNotifications::setResponseHandler(std::function<void(const NotificationResponse&)> handler) {
    handler_ = std::move(handler);
}

void MemoryNotifications::settle() {
    while (!completions_.empty()) {
        // Taken out of the queue before it runs, because it may queue further completions, and
        // growing the vector would move the closure being executed.
        auto next = std::move(completions_.front());
        completions_.erase(completions_.begin());
        next();
    }
}

void MemoryNotifications::setResponseHandler(const std::string& identifier,
                                             std::function<void(const NotificationResponse&)> handler) {
    responseHandlers_[identifier] = std::move(handler);
}

void MemoryNotifications::setCloseHandler(const std::string& identifier,
                                          std::function<void(NotificationCloseReason)> handler) {
    closeHandlers_[identifier] = std::move(handler);
}

void MemoryNotifications::respond(const std::string& identifier, const std::string& action) {
    const NotificationRequest* request = shown(identifier);
    if (request == nullptr) return;
    // Copies the approval out of the request, since the handler may remove the notification and
    // leave the pointer dangling.
    const NotificationResponse response{action, identifier, request->approvalID};
    // Registering a handler for the identifier silences the general one, even if the registered
    // function is empty. The notification stays shown after a response.
    if (const auto own = responseHandlers_.find(identifier); own != responseHandlers_.end()) {
        if (own->second) own->second(response);
        return;
    }
    if (handler_) handler_(response);
}

void MemoryNotifications::dismiss(const std::string& identifier) {
    close(identifier, NotificationCloseReason::dismissed);
}

void MemoryNotifications::close(const std::string& identifier, NotificationCloseReason reason) {
    // Erased before the handler is called, so the handler no longer finds it among the shown, and
    // closing it twice reports only once.
    if (std::erase_if(shown_, [&](const NotificationRequest& old) { return old.identifier == identifier; }) ==
        0)
        return;
    if (const auto own = closeHandlers_.find(identifier); own != closeHandlers_.end() && own->second)
        own->second(reason);
}

const NotificationRequest* MemoryNotifications::shown(const std::string& identifier) const {
    const auto found = std::find_if(shown_.begin(), shown_.end(), [&](const NotificationRequest& request) {
        return request.identifier == identifier;
    });
    // Points into `shown_`, so it holds only until the next change to that list.
    return found == shown_.end() ? nullptr : &*found;
}

std::vector<NotificationRequest> MemoryNotifications::shownRequests() const {
    return shown_;
}

}  // namespace glim::desktop
