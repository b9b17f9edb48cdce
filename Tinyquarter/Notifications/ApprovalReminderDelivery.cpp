/*
 * Posts one reminder at a time and remembers its identifier. Posting is asynchronous, so each
 * completion compares its own identifier with the remembered one and withdraws a notification that
 * is no longer current.
 */
#include "Tinyquarter/Notifications/ApprovalReminderDelivery.hpp"

#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationPlan.hpp"

namespace glim::app {
namespace {

const sys::Log log("notifications");

}  // namespace

void ApprovalReminderDelivery::cancel() {
    if (!identifier_) return;
    // A copy, since the reset destroys the string that the removal still needs.
    const std::string identifier = *identifier_;
    identifier_.reset();
    remove(identifier);
}

void ApprovalReminderDelivery::deliver(const std::string& title, const std::string& body) {
    cancel();
    const std::string identifier = std::string(identifierPrefix) + UUID::random().uuidString();
    // Stored before the add, so even a completion that runs at once finds its own identifier
    // current.
    identifier_ = identifier;
    desktop::NotificationRequest request{
        .identifier = identifier,
        .title = title,
        .body = body,
        .categoryIdentifier = std::string(categoryIdentifier(ApprovalNotificationPlan::Category::summary)),
    };
    // The centre keeps this completion while Notify is in flight; holding it weakly breaks the
    // cycle that would keep the centre from closing its notifications at quit.
    center_->add(std::move(request), [weak = weak_from_this(), weakCenter = std::weak_ptr(center_),
                                      identifier](std::optional<std::string> error) {
        if (error) log.warning("could not post approval reminder: {}", *error);
        const auto delivery = weak.lock();
        const auto center = weakCenter.lock();
        // If B is delivered while A is in flight, A's answer finds B's identifier and removes A.
        // The same happens when the delivery object is gone; without a centre there is nothing to
        // do.
        if ((delivery && delivery->identifier_ == identifier) || !center) return;
        center->removePending({identifier});
        center->removeDelivered({identifier});
    });
}

void ApprovalReminderDelivery::remove(const std::string& identifier) const {
    center_->removePending({identifier});
    center_->removeDelivered({identifier});
}

}  // namespace glim::app
