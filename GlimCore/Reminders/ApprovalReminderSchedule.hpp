#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// What the reminder schedule reads of a published snapshot. It refers to the snapshot's own
// data and is used only while that snapshot is at hand.
struct ApprovalReminderView {
    OwnerStatus ownerStatus = OwnerStatus::available;
    Date generatedAt{};
    std::span<const ApprovalRequest> approvals{};  // pending, in arrival order
    // The info of the snapshot's agent with this id; nullptr, or an empty function, when none.
    std::function<const SessionInfo*(const SessionID&)> sessionInfo{};
};

// When the owner is reminded again of permission requests that still wait, and what the
// reminder says. The notification controller keeps one, feeds it every snapshot, sleeps until
// nextReminderDate and posts what dueReminder returns.
class ApprovalReminderSchedule {
public:
    // Lets a reminder instant that the controller wakes for be past by the time it looks.
    static constexpr double wakeSlackSeconds = 2;

    struct Reminder {
        std::string title{};
        std::string body{};  // lines separated by LF

        bool operator==(const Reminder&) const = default;
    };

    // A negative or not-a-number dwell counts as none.
    explicit ApprovalReminderSchedule(double initialDwellSeconds = 0);

    // Follows the owner's minutes while the owner is available and reminders are on with a
    // valid list; otherwise drops every deadline. Deadlines of a newly seen approval are its
    // request time plus each minute, keeping those later than both its quiet time and `now`
    // (the snapshot's time when absent); they are never recomputed while the approval waits
    // and the minutes stay the same.
    void update(const ApprovalReminderView& snapshot, const ApprovalReminderPreferences& preferences,
                std::optional<Date> now = std::nullopt);

    // The earliest remaining deadline plus the wake slack; none when no deadline remains.
    std::optional<Date> nextReminderDate() const;

    // The reminder due at the snapshot's time, consuming every deadline passed by then; none
    // while nothing is due or nothing waits.
    std::optional<Reminder> dueReminder(const ApprovalReminderView& snapshot,
                                        const ApprovalReminderPreferences& preferences);

    double initialDwellSeconds() const { return initialDwellSeconds_; }
    // The remaining reminder instants of each pending approval, ascending.
    const std::map<ApprovalID, std::vector<Date>>& deadlines() const { return deadlines_; }
    // The minutes the deadlines follow; empty while reminders are off.
    const std::vector<std::int64_t>& currentMinutes() const { return currentMinutes_; }

    bool operator==(const ApprovalReminderSchedule&) const = default;

private:
    double initialDwellSeconds_;
    std::map<ApprovalID, std::vector<Date>> deadlines_;
    std::vector<std::int64_t> currentMinutes_;
};

}  // namespace glim
