// `glimagents`: the art check, or the desktop application.
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Appearance/PortalAppearanceSource.hpp"
#include "GlimDesktop/Sound/ArrivalSound.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "GlimSystem/Crash/CrashReportWriter.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/DescriptorLimit.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Art/OfficeArtLocation.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/IslandPanel/IslandSurfaceFactory.hpp"
#include "Tinyquarter/Notifications/ApprovalNotifications.hpp"
#include "Tinyquarter/Office/OfficeSurfaceFactories.hpp"
#include "Tinyquarter/QueuePopover/OutcomeMessage.hpp"
#include "Tinyquarter/QueuePopover/PopoverQueueSurface.hpp"
#include "Tinyquarter/QueuePopover/QueueIconRenderer.hpp"
#include "Tinyquarter/Reporting/ProblemReportWindowController.hpp"
#include "Tinyquarter/SessionCardView/SessionDetailCards.hpp"
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/PopoverIntegrationWatch.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Shell/FilePath.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"
#include "Tinyquarter/Shell/MainTask.hpp"
#include "Tinyquarter/Shell/SignalQuit.hpp"

#include <climits>
#include <functional>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDBusConnection>

using namespace glim;

namespace {

// The shipped art, whatever the user's configuration says; prints nothing when it cannot load.
int verifyBundledArt() {
    try {
        const Configuration defaults;
        const app::OfficeArtLocation location(defaults, app::OfficeArtLocation::resourceDirectory());
        const app::AgentIconRenderer renderer(location);
        char resolved[PATH_MAX];
        if (::realpath(location.manifestPath.c_str(), resolved) == nullptr) return 1;
        std::cout << resolved << '\n';
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

// Qt aborts without a display; the X11 platform is the one that needs one.
bool needsDisplay(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        for (const char* option : {"-platform", "--platform"}) {
            if (argument == option || argument.rfind(std::string(option) + "=", 0) == 0) return false;
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform == nullptr || *platform == '\0' || std::string(platform).rfind("xcb", 0) == 0;
}

std::string directoryOf(const sys::Url& file) {
    return std::filesystem::path(app::filePath(file)).parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto launch = app::LaunchArguments::parse(arguments);
    switch (launch.mode) {
    case app::LaunchArguments::Mode::artCheck: return verifyBundledArt();
    case app::LaunchArguments::Mode::unknownArgument:
        std::cerr << "glim: unknown argument " << launch.unknownArgument << '\n';
        return 2;
    case app::LaunchArguments::Mode::application: break;
    }
    if (launch.help) {
        std::cout << app::launchUsage();
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    if (needsDisplay(arguments) && (display == nullptr || *display == '\0')) {
        std::cerr << "glim: no X11 display (DISPLAY is not set); Glimagents needs an X11 session or XWayland\n";
        return 1;
    }
    sys::Log::setDestination(sys::LogDestination::syslog | sys::LogDestination::standardError);
    // Desktops start programs at a soft limit of 1,024 descriptors; every socket server sizes its
    // share of descriptors from the limit, so raise it before any of them starts.
    sys::raiseDescriptorLimit();
    // Writes only while reporting keeps the folder, that is while crash reports are on; a
    // simulation reports nothing.
    if (!launch.simulate) {
        sys::CrashReportWriter::install({.directory = app::filePath(defaultStateDirectory()) + "/crashes",
                                         .programName = "Glimagents",
                                         .appIdentifier = std::string(toString(currentAppEdition()))});
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glimagents"));
    QApplication::setQuitOnLastWindowClosed(false);
    desktop::PortalAppearanceSource::startForSessionBus();

    const AppEdition edition = currentAppEdition();
    const auto clock = Clock::system();
    const auto resources = app::OfficeArtLocation::resourceDirectory();
    const sys::Url configurationURL = defaultConfigurationFileURL();

    app::AppDelegate::Environment environment;
    environment.edition = edition;
    environment.arguments = launch;
    environment.clock = clock;
    environment.defaults = std::make_shared<desktop::UserDefaults>(directoryOf(configurationURL) + "/defaults.ini");
    if (desktop::StatusItem::trayAvailable()) environment.statusItem = desktop::StatusItem::tray();
    const desktop::StatusItem* trayItem = environment.statusItem.get();
    environment.resourceDirectory = resources;
    environment.configurationURL = configurationURL;
    environment.lockPlaces = app::AgentSession::places(edition);
    environment.sharedAgentLock = GLIM_SHARED_AGENT_LOCK != 0;
    if (QDBusConnection::systemBus().isConnected()) environment.sleepBus = QDBusConnection::systemBus();
    environment.temporaryDirectory = sys::userTemporaryDirectory();
    environment.updateLaunch = app::currentUpdateLaunch();
    std::unique_ptr<desktop::ArrivalSound> arrivalSound;
    if (resources) arrivalSound = std::make_unique<desktop::ArrivalSound>(*resources + "/sounds/arrival.wav");
    std::function<void()> playArrival;
    if (arrivalSound) playArrival = [sound = arrivalSound.get()] { sound->play(); };
    app::AppDelegate* shell = nullptr;
    app::OfficeSessionViews officeViews;
    officeViews.pane = [&shell](const app::SurfaceContext& context) -> std::shared_ptr<app::OfficeSessionPane> {
        // The pane draws with the renderer for as long as it lives.
        std::shared_ptr<app::AgentIconRenderer> icons = app::queueIconRenderer(context);
        auto pane = std::shared_ptr<app::SessionPaneView>(new app::SessionPaneView(icons.get()),
                                                          [icons](app::SessionPaneView* shown) { delete shown; });
        pane->logProvider = [&shell](const SessionID& session) -> std::optional<app::SessionLog> {
            if (!shell || !shell->latestSnapshot()) return std::nullopt;
            for (const auto& agent : shell->latestSnapshot()->agents)
                if (agent->id == session) return app::sessionLog(*agent, std::nullopt);
            return std::nullopt;
        };
        return pane;
    };
    officeViews.hoverCard = [] { return std::make_shared<app::SessionHoverCardView>(); };
    app::installOfficeSurfaces(environment.surfaces, edition, clock, environment.defaults, playArrival,
                               std::move(officeViews));
    // Outlives the notification centre that plays it.
    std::unique_ptr<desktop::ArrivalSound> notificationSound;
    std::optional<desktop::FreedesktopNotifications::Options::OwnSound> ownNotificationSound;
    if (resources) {
        const std::string file = *resources + "/sounds/notification.wav";
        notificationSound = std::make_unique<desktop::ArrivalSound>(file);
        ownNotificationSound = {file, [sound = notificationSound.get()] { sound->play(); }};
    }
    // One for the process, made with the first controller: it outlives the controller a pause drops.
    std::shared_ptr<desktop::Notifications> notificationCenter;
    environment.surfaces.notifications = [&shell, &notificationCenter, edition, clock,
                                          ownNotificationSound](const app::SurfaceContext& context) {
        if (!notificationCenter)
            notificationCenter = app::makeNotificationCenter(context.configuration, edition, ownNotificationSound);
        return app::makeApprovalNotifications(context, *shell, notificationCenter, clock);
    };

    environment.surfaces.outcomeWording = app::resolutionOutcomeMessage;
    const hooks::RelayExecutable relayLaunch = hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    // The popover's warnings of harnesses whose sessions run unseen; a simulation watches none.
    std::unique_ptr<app::IntegrationWatchMonitor> integrationWatch;
    std::weak_ptr<app::PopoverQueueSurface> shownPopover;
    if (!launch.simulate) {
        integrationWatch = std::make_unique<app::IntegrationWatchMonitor>(
            app::IntegrationWatchMonitor::standardGather(app::SettingsConfigStore{configurationURL}, relayLaunch),
            desktop::UiTimers::system());
        integrationWatch->onChange = [&shownPopover, &shell](const app::integration::IntegrationWatchSummary& summary) {
            if (shell) {
                shell->setUnwatched(app::integration::unwatchedHarnesses(summary.blind));
                shell->setUntrustedHarnesses(app::integration::untrustedHarnesses(summary.blind));
            }
            if (const auto popover = shownPopover.lock())
                popover->controller().setIntegrationWatch(app::popoverIntegrationWatch(summary));
        };
        environment.surfaces.refreshIntegrationWatch = [watch = integrationWatch.get()] { watch->refresh(); };
    }
    environment.surfaces.settings = [relayLaunch, watch = integrationWatch.get()](app::SettingsContext context) {
        auto window = std::make_shared<app::SettingsWindow>(std::move(context), desktop::Dialogs::system(),
                                                            app::HarnessesPage::Diagnostics::standard(relayLaunch));
        if (watch) {
            window->harnessesPage()->onIntegrationFacts = [watch](const app::SettingsDiagnostics::Facts& facts) {
                watch->apply(facts);
            };
        }
        return window;
    };
    environment.surfaces.popover = [&shell, &shownPopover, watch = integrationWatch.get(), edition, clock, trayItem,
                                    defaults = environment.defaults](
                                       const app::SurfaceContext& context) -> std::shared_ptr<app::PopoverSurface> {
        // The queue and the runtime's hand-off store, a simulation's own in a simulation, come together.
        if (!shell->approvalQueue() || !shell->runtime()) return nullptr;
        app::UnwatchedWarningViewFactory card;
        if (watch) card = app::unwatchedWarningCards(*watch);
        const std::shared_ptr<app::AgentIconRenderer> icons = app::queueIconRenderer(context);
        auto popover = std::make_shared<app::PopoverQueueSurface>(
            app::QueueSurfaceController::Setup{.queue = shell->approvalQueue(),
                                               .awayHandoffStore = shell->runtime()->awayHandoffs(),
                                               .presentation = app::SurfacePresentation::popover,
                                               .width = 300,
                                               .clock = clock,
                                               .defaults = defaults.get(),
                                               .iconRenderer = icons,
                                               .detailViews = app::sessionDetailViews(
                                                   icons, app::SessionActivityWidget::Presentation::inspector),
                                               .unwatchedWarning = std::move(card),
                                               .detailTitle = std::string(displayName(edition)) + " Queue Detail"},
            std::string(displayName(edition)) + " Queue",
            [trayItem] { return trayItem ? trayItem->iconGeometry() : QRect(); });
        shownPopover = popover;
        if (watch) popover->controller().setIntegrationWatch(app::popoverIntegrationWatch(watch->summary()));
        return popover;
    };
    environment.surfaces.hud = [&shell, edition, clock, defaults = environment.defaults](
                                   const app::SurfaceContext& context) -> std::shared_ptr<app::HudSurface> {
        // The queue and the runtime's hand-off store, a simulation's own in a simulation, come together.
        if (!shell->approvalQueue() || !shell->runtime()) return nullptr;
        const std::shared_ptr<app::AgentIconRenderer> icons = app::queueIconRenderer(context);
        return std::make_shared<app::HudController>(
            std::make_shared<app::HudQueueSurface>(
                app::QueueSurfaceController::Setup{.queue = shell->approvalQueue(),
                                                   .awayHandoffStore = shell->runtime()->awayHandoffs(),
                                                   .presentation = app::SurfacePresentation::hud,
                                                   .width = 360,
                                                   .clock = clock,
                                                   .defaults = defaults.get(),
                                                   .iconRenderer = icons,
                                                   .detailViews = app::sessionDetailViews(
                                                       icons, app::SessionActivityWidget::Presentation::hud),
                                                   .detailTitle = std::string(displayName(edition)) + " Queue Detail",
                                                   .teamRosters = shell->teamRosterSource()}),
            nullptr, std::string(displayName(edition)) + " HUD");
    };
    environment.surfaces.problemReport = [edition](reporting::ReportingController& reporting,
                                                   const std::optional<std::string>& helper)
        -> std::shared_ptr<app::ProblemReportSurface> {
        return std::make_shared<app::ProblemReportWindowController>(
            reporting, helper,
            app::ProblemReportWindowController::Setup{
                .destination = reporting::ReportingConsent::destination(edition).value_or(""),
                .home = homeDirectoryPath()});
    };

    environment.surfaces.island = [&shell, &notificationCenter, edition, clock, ownNotificationSound,
                                   defaults = environment.defaults](const app::SurfaceContext& context) {
        if (!notificationCenter)
            notificationCenter = app::makeNotificationCenter(context.configuration, edition, ownNotificationSound);
        return app::makeIsland(context, *shell, edition, clock, *defaults, notificationCenter);
    };
    environment.supportsLiveActivities = [&notificationCenter] {
        return app::supportsLiveActivities(notificationCenter.get());
    };

    int status = 0;
    app::AppDelegate delegate(std::move(environment));
    shell = &delegate;
    delegate.onExit = [&status](int code) {
        status = code;
        QApplication::quit();
    };
    const app::SignalQuit quitOnSignal([&delegate] { delegate.onExit(0); });
    delegate.launch();
    if (integrationWatch) integrationWatch->start();
    QApplication::exec();
    delegate.shutdown();
    app::finishWorkers();
    return status;
}
