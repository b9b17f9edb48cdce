#pragma once

#include "GlimDesktop/Notifications/Notifications.hpp"

#include <memory>
#include <optional>
#include <string>

namespace glim::app {

// The one reminder notification: a new one replaces the one before, and one superseded or
// cancelled while its addition is in flight is taken back when the addition answers.
class ApprovalReminderDelivery : public std::enable_shared_from_this<ApprovalReminderDelivery> {
public:
    static constexpr std::string_view identifierPrefix = "glim.approval-reminder.";

    explicit ApprovalReminderDelivery(std::shared_ptr<desktop::Notifications> center)
        : center_(std::move(center)) {}

    void deliver(const std::string& title, const std::string& body);
    void cancel();
    const std::optional<std::string>& identifier() const { return identifier_; }

private:
    void remove(const std::string& identifier) const;

    const std::shared_ptr<desktop::Notifications> center_;
    std::optional<std::string> identifier_;
};

}  // namespace glim::app
