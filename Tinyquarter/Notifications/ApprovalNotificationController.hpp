#pragma once

#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimCore/Reminders/ApprovalReminderSchedule.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationPlan.hpp"
#include "Tinyquarter/Notifications/ApprovalReminderDelivery.hpp"
#include "Tinyquarter/Notifications/VisibleSnapshot.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

namespace glim::app {

// Owns every notification the application posts: the plan's per-approval and summary
// notifications, the reminders and the welcome-back notice; turns their buttons into decisions
// through the queue. GUI thread only; the queue, the store and the classifier are used off it.
class ApprovalNotificationController final : public QObject, public NotificationsSurface {
public:
    struct Dependencies {
        std::shared_ptr<desktop::Notifications> center;
        std::shared_ptr<ApprovalQueue> queue;
        std::shared_ptr<AgentStore> store;
        NotificationHarnesses harnesses{};
        RiskClassifier classifier{};
        double dwellSeconds = 0;
        bool soundEnabled = false;
        ApprovalReminderPreferences reminderPreferences{};
        std::shared_ptr<const Clock> clock = Clock::system();
        desktop::UiTimers* timers = &desktop::UiTimers::system();
        // Brings up the queue popover.
        std::function<void()> onView{};
    };

    static constexpr std::string_view approveAction = "glim.action.approve";
    static constexpr std::string_view denyAction = "glim.action.deny";
    static constexpr std::string_view viewAction = "glim.action.view";
    static constexpr std::string_view welcomeBackPrefix = "glim.welcome-back.";
    static constexpr std::string_view refusalPrefix = "glim.approval-refused.";

    explicit ApprovalNotificationController(Dependencies dependencies);

    // Asked once, after creation; until it answers snapshots are only remembered.
    void requestAuthorization();
    void applySnapshot(const Snapshot& snapshot) override;
    void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) override;
    void reset() override;
    void updateLiveCoverage(std::set<PendingRequestID> covered) override;
    void forgetAlert(const ApprovalID& approval) override;
    void updateReminderPreferences(const ApprovalReminderPreferences& preferences) override;

    bool authorised() const { return authorised_; }
    const std::set<std::string>& submittedIdentifiers() const { return submitted_; }
    // How many requests the classifier has judged so far.
    std::size_t assessments() const { return assessmentCount_; }

private:
    struct Assessed {
        ApprovalRequest request;
        std::optional<sys::Url> workingDirectory;
        std::optional<sys::Url> repositoryRoot;
        RiskClassifier::Assessment assessment;
    };
    struct PendingReturn {
        OwnerStatus previous;
        Snapshot current;
        std::optional<UUID> episodeID;
    };

    void plan(const Snapshot& snapshot, std::uint64_t generation);
    void finishPlan(const Snapshot& visible, std::uint64_t generation);
    void postEntries(std::vector<ApprovalNotificationPlan::Entry> entries, std::uint64_t generation);
    void postNext(std::shared_ptr<std::vector<ApprovalNotificationPlan::Entry>> entries, std::size_t index,
                  std::uint64_t generation);
    void withdrawPendingApprovalNotifications();
    desktop::NotificationRequest notificationRequest(const ApprovalNotificationPlan::Entry& entry) const;
    void remove(const std::vector<std::string>& identifiers);
    bool keepFirstCovered() const;

    void registerCategories();
    void handleResponse(const desktop::NotificationResponse& response);
    MainTask decide(ApprovalID approval, bool approve);
    MainTask view(std::optional<ApprovalID> approval);
    // Says why a decision from a notification left its request waiting; where no notification
    // can say it, the queue opens on the request.
    void tellRefusal(const ApprovalID& approval, const ResolutionOutcome& outcome, bool approving);
    // The refusal notices of requests that no longer wait go.
    void withdrawSettledRefusals(const Snapshot& snapshot);

    void refreshReminders(const Snapshot& snapshot);
    void scheduleReminderWake();
    MainTask wake();

    void trackOwnerStatus(const Snapshot& snapshot);
    void postWelcomeBackIfDue();
    void postWelcomeBack(const std::string& title, const std::string& body);

    Dependencies d_;
    std::optional<Snapshot> latestSnapshot_;
    LiveApprovalAlerts liveAlerts_;
    ApprovalReminderSchedule reminders_;
    std::unique_ptr<desktop::UiTimer> reminderTimer_;
    std::optional<Date> reminderWake_;
    std::shared_ptr<ApprovalReminderDelivery> reminderDelivery_;
    std::set<ApprovalID> remindedApprovals_;
    AwayHandoffSnapshot latestHandoffs_;
    bool authorised_ = false;
    std::uint64_t generation_ = 0;
    std::set<std::string> submitted_;
    std::map<ApprovalID, Assessed> assessed_;
    std::size_t assessmentCount_ = 0;
    OwnerStatus previousOwnerStatus_ = OwnerStatus::available;
    bool welcomeBackPosted_ = false;
    std::optional<PendingReturn> pendingReturn_;
    std::optional<UUID> currentAwayEpisodeID_;
    // The refusal notice shown for each request still waiting.
    std::map<ApprovalID, std::string> refusals_;
};

}  // namespace glim::app
