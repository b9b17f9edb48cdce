/*
 * Wires up approval notifications in two steps. The first factory makes a session-bus notification
 * centre that has a record file in the state directory. The second takes a centre as a parameter
 * and joins it with the shell's queue, the runtime's store, a table of adapter capabilities and
 * the configured settings in one controller. Trouble with the state directory costs only the
 * record and a warning, while a shell without a runtime or queue gets a null result.
 */
#include "Tinyquarter/Notifications/ApprovalNotifications.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"

#include <filesystem>

#include <QDBusConnection>

namespace glim::app {
namespace {

const sys::Log log("notifications");

// Both ways of failing end in a logged warning and an empty path instead of an exception, so
// makeNotificationCenter still gets its centre.
std::string recordFile(const Configuration& configuration) {
    if (const std::optional<std::string> withoutHome = configuration.stateFolderWithoutHome()) {
        log.warning("the shown notifications are not kept for the next start: {}", *withoutHome);
        return {};
    }
    try {
        const sys::Url directory = configuration.stateDirectory();
        const std::string path = filePath(directory);
        // Creates missing parents too and accepts a directory that already exists; a filesystem
        // error lands in the catch below.
        std::filesystem::create_directories(path);
        return path + "/notifications.json";
    } catch (const std::exception& error) {
        log.warning("the shown notifications are not kept for the next start: {}", error.what());
        return {};
    }
}

}  // namespace

std::shared_ptr<desktop::Notifications> makeNotificationCenter(
    const Configuration& configuration, AppEdition edition,
    std::optional<desktop::FreedesktopNotifications::Options::OwnSound> ownSound) {
    return std::make_shared<desktop::FreedesktopNotifications>(
        QDBusConnection::sessionBus(),
        desktop::FreedesktopNotifications::Options{.applicationName = std::string(displayName(edition)),
                                                   .desktopEntry = std::string(directoryName(edition)),
                                                   .timers = &desktop::UiTimers::system(),
                                                   .recordFile = recordFile(configuration),
                                                   .ownSound = std::move(ownSound)});
}

std::shared_ptr<NotificationsSurface> makeApprovalNotifications(
    const SurfaceContext& context, NotificationShell shell, std::shared_ptr<desktop::Notifications> center,
    std::shared_ptr<const Clock> clock) {
    const adapters::Runtime* runtime = shell.runtime;
    // The runtime is dereferenced just below, so this test has to come first. Callers must be
    // ready for null.
    if (runtime == nullptr || !shell.queue) return nullptr;
    NotificationHarnesses harnesses;
    // The table is filled once from the adapters present now; one that joins the runtime later is
    // not in it.
    for (const auto& adapter : runtime->adapters()) {
        const AdapterCapabilities capabilities = adapter->capabilities();
        harnesses.emplace(adapter->identity().id,
                          NotificationHarness{adapter->identity().displayName, capabilities.resolvesApprovals,
                                              capabilities});
    }
    const Configuration& configuration = context.configuration;
    // The raw runtime pointer is not handed on: the controller gets the store and the finished
    // table. The queue and callback are moved out of `shell`, which must not be used for them
    // afterwards.
    auto controller =
        std::make_shared<ApprovalNotificationController>(ApprovalNotificationController::Dependencies{
            .center = std::move(center),
            .queue = std::move(shell.queue),
            .store = runtime->store(),
            .harnesses = std::move(harnesses),
            .classifier = configuration.riskClassifier(),
            .dwellSeconds = configuration.notificationDwellSeconds,
            .soundEnabled = configuration.soundEnabled,
            .reminderPreferences = configuration.approvalReminders,
            .clock = std::move(clock),
            .timers = &desktop::UiTimers::system(),
            .onView = std::move(shell.showQueue),
        });
    controller->requestAuthorization();
    return controller;
}

}  // namespace glim::app
