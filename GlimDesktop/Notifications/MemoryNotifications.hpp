#pragma once

#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"

#include <map>
#include <memory>

namespace glim::desktop {

// A notification centre in memory that records every call. Completions wait until `settle`, so
// a test decides what is in flight; a triggered request is shown when its timer fires.
class MemoryNotifications final : public Notifications {
public:
    explicit MemoryNotifications(UiTimers& timers) : timers_(timers) {}

    void requestAuthorization(
        std::function<void(bool granted, std::optional<std::string> error)> done) override;
    void setCategories(std::vector<NotificationCategory> categories) override;
    void add(NotificationRequest request, Completion done) override;
    void removePending(const std::vector<std::string>& identifiers) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;
    std::vector<NotificationRequest> pendingRequests() const override;
    std::vector<std::string> deliveredIdentifiers() const override;
    void setResponseHandler(std::function<void(const NotificationResponse&)> handler) override;
    void setResponseHandler(const std::string& identifier,
                            std::function<void(const NotificationResponse&)> handler) override;
    void setCloseHandler(const std::string& identifier,
                         std::function<void(NotificationCloseReason)> handler) override;
    std::optional<std::vector<std::string>> serverCapabilities() const override { return capabilities; }

    // Runs the waiting completions, and those they cause, in call order.
    void settle();
    // The user pressed `action` on the shown notification.
    void respond(const std::string& identifier, const std::string& action);
    // The user closed it.
    void dismiss(const std::string& identifier);
    // The server closed it for `reason`.
    void close(const std::string& identifier, NotificationCloseReason reason);
    const NotificationRequest* shown(const std::string& identifier) const;
    std::vector<NotificationRequest> shownRequests() const;

    bool grants = true;
    std::optional<std::string> authorizationError;
    // The error every following addition fails with.
    std::optional<std::string> addFailure;
    std::optional<std::vector<std::string>> capabilities = std::vector<std::string>{"actions", "body"};

    std::vector<NotificationCategory> categories;
    std::vector<NotificationRequest> added;
    std::vector<std::string> removedPending;
    std::vector<std::string> removedDelivered;

private:
    struct Waiting {
        NotificationRequest request;
        std::unique_ptr<UiTimer> trigger;
    };

    void show(const std::string& identifier);

    UiTimers& timers_;
    std::map<std::string, Waiting> pending_;
    std::vector<NotificationRequest> shown_;
    std::vector<std::function<void()>> completions_;
    std::function<void(const NotificationResponse&)> handler_;
    std::map<std::string, std::function<void(const NotificationResponse&)>> responseHandlers_;
    std::map<std::string, std::function<void(NotificationCloseReason)>> closeHandlers_;
};

}  // namespace glim::desktop
