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

// A picture shown with a notification: 8-bit RGBA rows, not premultiplied.
struct NotificationImage {
    int width = 0;
    int height = 0;
    std::string rgba;

    bool operator==(const NotificationImage&) const = default;
};

// Why the server closed a notification; `serverLost` when the server went away.
enum class NotificationCloseReason { serverLost, expired, dismissed, closedByCall, undefined };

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
    // Its own buttons, in place of the category's and the body's "View".
    std::optional<std::vector<NotificationAction>> actions{};
    std::optional<NotificationImage> image{};
    // Stays until closed: no expiry, and kept by the server where it can.
    bool resident = false;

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
    virtual void requestAuthorization(
        std::function<void(bool granted, std::optional<std::string> error)> done) = 0;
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
    // The handlers of one identifier's notification, which the general handler no longer hears.
    virtual void setResponseHandler(const std::string& identifier,
                                    std::function<void(const NotificationResponse&)> handler) = 0;
    virtual void setCloseHandler(const std::string& identifier,
                                 std::function<void(NotificationCloseReason)> handler) = 0;
    // What the server offers ("actions", "persistence", …); none while no server is known.
    virtual std::optional<std::vector<std::string>> serverCapabilities() const = 0;
};

}  // namespace glim::desktop
