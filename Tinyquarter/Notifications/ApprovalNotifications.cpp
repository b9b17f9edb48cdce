#include "Tinyquarter/Notifications/ApprovalNotifications.hpp"

#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"

namespace glim::app {

std::shared_ptr<NotificationsSurface> makeApprovalNotifications(const SurfaceContext& context, AppDelegate& shell,
                                                                std::shared_ptr<desktop::Notifications> center,
                                                                std::shared_ptr<const Clock> clock) {
    const adapters::Runtime* runtime = shell.runtime();
    if (runtime == nullptr || !shell.approvalQueue()) return nullptr;
    NotificationHarnesses harnesses;
    for (const auto& adapter : runtime->adapters()) {
        const AdapterCapabilities capabilities = adapter->capabilities();
        harnesses.emplace(adapter->identity().id,
                          NotificationHarness{adapter->identity().displayName, capabilities.resolvesApprovals,
                                              capabilities});
    }
    const Configuration& configuration = context.configuration;
    auto controller = std::make_shared<ApprovalNotificationController>(ApprovalNotificationController::Dependencies{
        .center = std::move(center),
        .queue = shell.approvalQueue(),
        .store = runtime->store(),
        .harnesses = std::move(harnesses),
        .classifier = configuration.riskClassifier(),
        .dwellSeconds = configuration.notificationDwellSeconds,
        .soundEnabled = configuration.soundEnabled,
        .reminderPreferences = configuration.approvalReminders,
        .clock = std::move(clock),
        .timers = &desktop::UiTimers::system(),
        .onView = [guard = QPointer<AppDelegate>(&shell)] {
            if (guard) guard->showQueue();
        },
    });
    controller->requestAuthorization();
    return controller;
}

}  // namespace glim::app
