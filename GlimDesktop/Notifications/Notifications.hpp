#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glim::desktop {

struct NotificationAction {
    std::string identifier;
    std::string title;

    bool operator==(const NotificationAction&) const = default;
};

// The buttons a notification of this category carries, in order.
struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;

    bool operator==(const NotificationCategory&) const = default;
};

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    std::string categoryIdentifier;
    bool sound = false;
    // The approval a per-approval notification is about.
    std::optional<std::string> approvalID{};
    // Seconds from the addition until it is shown; none shows it at once.
    std::optional<double> triggerSeconds{};

    bool operator==(const NotificationRequest&) const = default;
};

// What the user pressed: an action identifier, or `defaultAction` for the body.
struct NotificationResponse {
    static constexpr const char* defaultAction = "default";

    std::string actionIdentifier;
    std::string requestIdentifier;
    std::optional<std::string> approvalID{};

    bool operator==(const NotificationResponse&) const = default;
};

// The desktop's notification centre, reduced to what the application asks of it. GUI thread
// only; every completion runs on the GUI thread, later than the call.
class Notifications {
public:
    // None on success, else the sentence saying why.
    using Completion = std::function<void(std::optional<std::string> error)>;

    virtual ~Notifications() = default;

    // Answers whether notifications can be shown, or the error that kept it from knowing.
    virtual void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) = 0;
    // Replaces the earlier set.
    virtual void setCategories(std::vector<NotificationCategory> categories) = 0;
    // Replaces a request with the same identifier.
    virtual void add(NotificationRequest request, Completion done) = 0;
    virtual void removePending(const std::vector<std::string>& identifiers) = 0;
    virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;
    // Added and not yet shown.
    virtual std::vector<NotificationRequest> pendingRequests() const = 0;
    // Shown and not yet closed.
    virtual std::vector<std::string> deliveredIdentifiers() const = 0;
    virtual void setResponseHandler(std::function<void(const NotificationResponse&)> handler) = 0;
};

}  // namespace glim::desktop
