/*
 * Builds the program as one ProgramComposition: an environment of values and surface factories is
 * filled step by step, then moved into an AppDelegate. No factory runs while the steps fill them
 * in, so the factories reach the shell, the notification centre and the shown popover through
 * references to the composition's members and see what those hold at the time of the call. The
 * composition must therefore outlive the factories. The steps depend on order: the defaults come
 * first, the Watch wraps the office factory, and settings and popover pick up the integration
 * watch made before them.
 */
#include "Tinyquarter/App/ProgramComposition.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "GlimDesktop/Sound/ArrivalSound.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/App/OfficeSurfaceFactories.hpp"
#include "Tinyquarter/AppIcon/MenuEntryOverride.hpp"
#include "Tinyquarter/Diagnostics/UntrustedHarnesses.hpp"
#include "Tinyquarter/ExplainController/ExplainController.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeOfficeView.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/IslandPanel/IslandSurfaceFactory.hpp"
#include "Tinyquarter/Notifications/ApprovalNotifications.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"
#include "Tinyquarter/QueuePopover/AnsweredHistoryView.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/QueuePopover/QueueIconRenderer.hpp"
#include "Tinyquarter/Reporting/ProblemReportWindowController.hpp"
#include "Tinyquarter/SessionCardView/SessionDetailCards.hpp"
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Settings/General/SettingsLayoutPreview.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/PopoverIntegrationWatch.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Tour/OfficeTourFactory.hpp"
#include "Tinyquarter/Watch/WatchController.hpp"
#include "Tinyquarter/Watch/WatchLetterView.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

namespace glim::app {
namespace {

// The first-run window's welcome office, standing in the layout preview without its idle motion.
class WelcomePreviewRoom final : public app::PreviewRoom {
public:
    // The view takes its time as seconds in a double, so a monotonic reading of 1500 ms reaches it
    // as 1.5. The lambda holds the clock by shared pointer and keeps it alive as long as the view
    // keeps the function.
    WelcomePreviewRoom(std::shared_ptr<app::AgentIconRenderer> renderer, std::shared_ptr<Clock> clock)
        : view_(new app::WelcomeOfficeView(std::move(renderer), desktop::UiTimers::system(), [clock] {
              return std::chrono::duration<double>(clock->monotonic()).count();
          })) {
        // One art pixel to the point: the preview's room is the canvas itself.
        view_->setFixedSize(app::WelcomeOfficeView::canvasWidth, app::WelcomeOfficeView::canvasHeight);
        view_->setAnimatesWhileIdle(false);
        view_->update({SpriteVariantID{"codex"}, SpriteVariantID{"claude"}, SpriteVariantID{"pi"}},
                      app::WelcomeOfficeView::Mood::heart, false);
    }
    // The preview takes the view as its child and deletes it.
    QWidget& view() override { return *view_; }
    void startArrival() override { view_->startArrival(); }

private:
    // Dangles once the preview has deleted the view, so neither view() nor startArrival() may be
    // called after that.
    app::WelcomeOfficeView* view_;
};

// The icons beside the art, applied to every window; the saved choice is shown, and written into
// the user's menu entry again when an update replaced it.
std::shared_ptr<app::AppIconSelection> appIconSelection(std::shared_ptr<desktop::UserDefaults> defaults,
                                                        const std::optional<std::string>& resources) {
    // The icons lie under the resource directory, so without one there is nothing to choose from
    // and the window icon is left as it is.
    if (!resources) return nullptr;
    const auto bundle = hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application).bundle;
    // A program that runs from no bundle passes none for the prefix and leaves forInstall to work
    // from the environment alone.
    const auto entry = std::make_shared<app::MenuEntryOverride>(
        app::MenuEntryOverride::forInstall(bundle ? std::optional(glim::filePath(*bundle)) : std::nullopt,
                                           adapters::AdapterCatalogue::processEnvironment()));
    const std::string folder = *resources + "/AppIcons";
    const QIcon own(QString::fromStdString(folder + "/codex.png"));
    // Two callbacks carry out a choice: the first writes the icon into the menu entry and shares
    // ownership of it, the second changes the window icon. A null image in the second means the
    // program's own icon, which is why that one is captured too.
    std::shared_ptr<app::AppIconSelection> selection = app::AppIconSelection::make(
        std::move(defaults), folder,
        [entry](const std::optional<std::string>& icon) { return entry->write(icon); },
        [own](const QImage* image) {
            QApplication::setWindowIcon(image ? QIcon(QPixmap::fromImage(*image)) : own);
        });
    if (!selection) return nullptr;
    // The own icon goes on before the saved choice is applied; the other way round it would cover
    // an icon that applySaved had just shown.
    QApplication::setWindowIcon(own);
    // Looks up the saved choice's icon path and tells the selection whether the menu entry still
    // names it.
    selection->applySaved(entry->names(selection->icon(selection->saved()).path));
    return selection;
}

// Gives the folder that holds a file: for the path /home/me/app/config.json it returns
// /home/me/app.
std::string directoryOf(const sys::Url& file) {
    return std::filesystem::path(glim::filePath(file)).parent_path().string();
}

// What the shell is given before any surface: the edition, the flags, the files and places, the
// user defaults and icons, and the tray when the desktop has one.
app::AppDelegate::Environment shellEnvironment(ProgramInputs& inputs) {
    app::AppDelegate::Environment environment;
    environment.edition = inputs.edition;
    environment.arguments = inputs.launch;
    environment.clock = inputs.clock;
    // The defaults live beside the configuration file, so another configuration URL also brings
    // its own defaults. This has to come before the icons, which read the saved choice from them.
    environment.defaults =
        std::make_shared<desktop::UserDefaults>(directoryOf(inputs.configurationURL) + "/defaults.ini");
    environment.appIcons = appIconSelection(environment.defaults, inputs.resources);
    // Without a tray the pointer stays null, and the popover's anchor function tests for that.
    if (desktop::StatusItem::trayAvailable()) environment.statusItem = desktop::StatusItem::tray();
    environment.resourceDirectory = inputs.resources;
    environment.configurationURL = inputs.configurationURL;
    environment.lockPlaces = app::AgentSession::places(inputs.edition);
    // The macro is a build setting; any value other than 0 turns the shared lock on.
    environment.sharedAgentLock = GLIM_SHARED_AGENT_LOCK != 0;
    // Set only when the system bus answers; otherwise the field keeps its default and no dead
    // connection is handed on.
    if (QDBusConnection::systemBus().isConnected()) environment.sleepBus = QDBusConnection::systemBus();
    environment.temporaryDirectory = sys::userTemporaryDirectory();
    environment.updateLaunch = app::currentUpdateLaunch();
    // The registry is moved out, which is why the inputs come by non-const reference. No later
    // step may read inputs.registry; the other fields are copied and stay usable.
    environment.registry = std::move(inputs.registry);
    environment.reportingEndpoint = inputs.reportingEndpoint;
    environment.reportingOverLoopback = inputs.reportingOverLoopback;
    return environment;
}

// The office, its bar and its window, with the session pane and the hover card the office shows and
// the chime of an arrival.
void composeOffice(ProgramComposition& composition, app::AppDelegate::Environment& environment,
                   const ProgramInputs& inputs) {
    // Names the composition's own member, not a local, so the lambdas below that capture it by
    // reference stay valid after this function returns. It is not set yet while this step runs.
    auto& shell = composition.shell;
    auto& arrivalSound = composition.arrivalSound;
    if (inputs.resources)
        arrivalSound = std::make_unique<desktop::ArrivalSound>(*inputs.resources + "/sounds/arrival.wav");
    std::function<void()> playArrival;
    // The callback borrows the sound from the composition, which must keep it for as long as an
    // office can chime. With no resources both the sound and the callback stay empty.
    if (arrivalSound) playArrival = [sound = arrivalSound.get()] { sound->play(); };
    app::OfficeSessionViews officeViews;
    officeViews.pane =
        [&shell](const app::SurfaceContext& context) -> std::shared_ptr<app::OfficeSessionPane> {
        // The pane draws with the renderer for as long as it lives.
        std::shared_ptr<app::AgentIconRenderer> icons = app::queueIconRenderer(context);
        // The pane receives a bare renderer pointer, so the deleter holds the shared one. The pane
        // is deleted first, and the deleter's own share goes only afterwards, so the pane's
        // destructor can still reach the renderer.
        auto pane = std::shared_ptr<app::SessionPaneView>(
            new app::SessionPaneView(icons.get()), [icons](app::SessionPaneView* shown) { delete shown; });
        // Each request searches the shell's latest snapshot afresh. It answers none before the
        // first snapshot and for a session that the snapshot no longer lists.
        pane->logProvider = [&shell](const SessionID& session) -> std::optional<app::SessionLog> {
            if (!shell || !shell->latestSnapshot()) return std::nullopt;
            for (const auto& agent : shell->latestSnapshot()->agents)
                if (agent->id == session) return app::sessionLog(*agent, std::nullopt);
            return std::nullopt;
        };
        return pane;
    };
    officeViews.hoverCard = [&shell] {
        auto card = std::make_shared<app::SessionHoverCardView>();
        // The running Watch, none while paused, says who watches the hovered session.
        card->watchInfo = [&shell](const SessionID& session) -> std::optional<app::WatchSessionInfo> {
            // The cast gives null when there is no Watch or when it is not a session source, and
            // the card is then told none.
            const auto source =
                shell ? std::dynamic_pointer_cast<const app::WatchSessionSource>(shell->watch()) : nullptr;
            return source ? source->sessionInfo(session, nullptr) : std::nullopt;
        };
        return card;
    };
    // Copies the surfaces' shared needs out of the environment, so the defaults must already be
    // set. An empty playArrival is passed on as it is.
    app::installOfficeSurfaces(environment.surfaces, inputs.edition, inputs.clock, environment.defaults,
                               playArrival, std::move(officeViews));
}

// The notifications and the island: one notification centre for the process, made by whichever
// comes first, with the program's own sound.
void composeNotificationsAndIsland(ProgramComposition& composition,
                                   app::AppDelegate::Environment& environment, const ProgramInputs& inputs) {
    auto& shell = composition.shell;
    auto& notificationCenter = composition.notificationCenter;
    const AppEdition edition = inputs.edition;
    const auto clock = inputs.clock;
    // Pairs the sound file with a function that plays it; without a resource directory it stays
    // none, and the centre is made without a sound of the program's own.
    std::optional<desktop::FreedesktopNotifications::Options::OwnSound> ownNotificationSound;
    if (inputs.resources) {
        const std::string file = *inputs.resources + "/sounds/notification.wav";
        composition.notificationSound = std::make_unique<desktop::ArrivalSound>(file);
        // The player is borrowed from the composition, which has to outlive the notification
        // centre's use of it.
        ownNotificationSound = {file, [sound = composition.notificationSound.get()] { sound->play(); }};
    }
    environment.surfaces.notifications = [&shell, &notificationCenter, edition, clock,
                                          ownNotificationSound](const app::SurfaceContext& context) {
        // The centre is kept in the composition and made once. The island's factory does the same
        // test, so the second of the two to run reuses the first one's centre, and with it the
        // configuration that one was made from.
        if (!notificationCenter)
            notificationCenter =
                app::makeNotificationCenter(context.configuration, edition, ownNotificationSound);
        return app::makeApprovalNotifications(context,
                                              {.runtime = shell->runtime(),
                                               .queue = shell->approvalQueue(),
                                               .showQueue =
                                                   [guard = QPointer<app::AppDelegate>(shell)] {
                                                       // The guard turns null when the delegate is
                                                       // destroyed, so a notification answered late does
                                                       // nothing instead of calling a dead shell.
                                                       if (guard) guard->showQueue();
                                                   }},
                                              notificationCenter, clock);
    };
    environment.surfaces.island = [&shell, &notificationCenter, edition, clock, ownNotificationSound,
                                   defaults = environment.defaults](const app::SurfaceContext& context) {
        if (!notificationCenter)
            notificationCenter =
                app::makeNotificationCenter(context.configuration, edition, ownNotificationSound);
        // Counts as the running copy when it holds the lock or was started in a mode other than
        // normal. A normal launch without the lock gives false, while a special mode gives true
        // whether or not the lock is held.
        const bool runningCopy =
            shell->holdsLock() || shell->launchMode() != app::AppDelegate::LaunchMode::normal;
        return app::makeIsland(context,
                               {.runningCopy = runningCopy,
                                .officeInView = [guard = QPointer<app::AppDelegate>(
                                                     shell)] { return guard && guard->officeInView(); }},
                               edition, clock, *defaults, notificationCenter);
    };
    // The centre is looked up at each call because it may be made later; until then the pointer
    // passed on is null.
    environment.supportsLiveActivities = [&notificationCenter] {
        return app::supportsLiveActivities(notificationCenter.get());
    };
}

// Explain and Watch over the running adapters, and the office following the Watch; comes after the
// office's own factory, which it wraps.
void composeExplainAndWatch(ProgramComposition& composition, app::AppDelegate::Environment& environment,
                            const ProgramInputs& inputs) {
    auto& shell = composition.shell;
    const auto clock = inputs.clock;
    const sys::Url configurationURL = inputs.configurationURL;
    // Explanations go to the runtime's adapters; a reading holds the runtime it started with.
    environment.surfaces.explain =
        [&shell, clock, configurationURL, defaults = environment.defaults, timers = environment.timers](
            const app::SurfaceContext& context) -> std::shared_ptr<app::ExplainSurface> {
        // A shared pointer, not the plain one the Watch uses, because the run function below keeps
        // the runtime after this factory has returned.
        const auto runtime = shell->sharedRuntime();
        if (!runtime) return nullptr;
        std::vector<ExplainProvider> providers;
        std::vector<HarnessIdentity> identities;
        for (const auto& adapter : runtime->adapters()) {
            // An adapter may offer no provider yet still adds its identity, so the two lists can
            // differ in length and must not be matched by index. Three adapters of which one has
            // no provider give two providers and three identities.
            if (auto provider = adapter->explainProvider()) providers.push_back(std::move(*provider));
            identities.push_back(adapter->identity());
        }
        return std::make_shared<app::ExplainController>(app::ExplainController::Setup{
            .providers = std::move(providers),
            .identities = std::move(identities),
            .run =
                [runtime](const ScriptSource& source, const HarnessID& harness, std::stop_token stop) {
                    return runtime->explainScript(source, harness, std::move(stop));
                },
            // Reread for each Explain, since the settings may have changed the overrides.
            .configuration =
                [configurationURL, started = context.configuration] {
                    // A file that cannot be loaded does not stop the reading: the failure is
                    // logged and the configuration from when this surface was made is used
                    // instead.
                    try {
                        return ConfigurationLoader::load(configurationURL).configuration;
                    } catch (const std::exception& error) {
                        sys::Log("explain").warning("explain choices kept from the start: {}", error.what());
                        return started;
                    }
                },
            .placement = app::ScriptReaderController::Placement::standard(defaults.get()),
            .clock = clock,
            .timers = timers});
    };
    // The Watch's changes reach the shell's badges and menu, and the office when there is one.
    const auto linkWatch = [&shell](const std::shared_ptr<app::WatchController>& watch,
                                    const std::shared_ptr<app::OfficePanelController>& office) {
        // Linking again replaces onChange, so the Watch refreshes only the office it was linked to
        // last. With no office the Watch is still linked to the shell, and the office part of the
        // callback finds nothing to lock.
        if (office) office->setWatch(watch);
        // The office is held weakly because the office is itself given the Watch; a strong pointer
        // here could keep the two alive through each other.
        watch->onChange = [&shell, shown = std::weak_ptr<app::OfficePanelController>(office)] {
            if (shell) shell->watchChanged();
            if (const auto office = shown.lock()) office->refreshWatch();
        };
    };
    environment.surfaces.watch =
        [&shell, clock, linkWatch,
         configurationURL](const app::SurfaceContext& context) -> std::shared_ptr<app::WatchSurface> {
        // With no runtime there are no adapters, ledger or store to watch over, so the shell gets
        // no Watch.
        if (!shell->runtime()) return nullptr;
        const adapters::Runtime& runtime = *shell->runtime();
        // The file the shell's configuration came from: the demonstration keeps its own profile.
        std::optional<sys::Url> preferencesFile = configurationURL;
        // In a demonstration the preferences come from config.json inside its directory, so
        // /tmp/demo is read as /tmp/demo/config.json and the user's own file is not consulted. A
        // URL that does not parse leaves none, which readPreferences reports by throwing.
        if (const std::optional<std::string> demo = shell->watchDemoDirectory())
            preferencesFile = sys::parseUrl(sys::fileURL(*demo + "/config.json").value_or(""));
        // The preferences passed here are the ones from the surface's context; readPreferences
        // supplies later values from the file.
        auto watch = std::make_shared<app::WatchController>(app::WatchController::Setup{
            .adapters = runtime.adapters(),
            // The ledger the runtime's assignment host and letters keep, a simulation's own included.
            .stateDirectory = runtime.stateDirectory(),
            .store = runtime.store(),
            .inbox = runtime.awayHandoffs(),
            .preferences = context.configuration.watch,
            .iconRenderer = shell->iconRenderer(),
            // Read afresh for every step of a flow: a file that cannot be read ends it with why.
            .readPreferences =
                [preferencesFile] {
                    if (!preferencesFile)
                        throw std::runtime_error("The Watch preferences could not be found.");
                    return ConfigurationLoader::load(*preferencesFile).configuration.watch;
                },
            .clock = clock,
            .timers = &desktop::UiTimers::system(),
            .alerts = &desktop::Dialogs::system(),
            .copyText = [](const std::string& text) { desktop::Pasteboard::general().setString(text); }});
        // The office is kept across a pause; each start's Watch takes it over.
        linkWatch(watch, std::dynamic_pointer_cast<app::OfficePanelController>(shell->office()));
        return watch;
    };
    // An office made after the Watch follows it from the start.
    environment.surfaces.office =
        [&shell, linkWatch, makeOffice = environment.surfaces.office](const app::SurfaceContext& context) {
            // makeOffice is a copy of the factory composeOffice installed, taken before this
            // wrapper replaced it. Were the steps swapped, the copy would hold no factory and
            // composeOffice would then overwrite the wrapper.
            std::shared_ptr<app::OfficeSurface> office = makeOffice(context);
            // With no Watch the office is returned unlinked, and the watch factory links it when a
            // Watch is made.
            if (const auto watch = std::dynamic_pointer_cast<app::WatchController>(shell->watch()))
                linkWatch(watch, std::dynamic_pointer_cast<app::OfficePanelController>(office));
            return office;
        };
}

// The integration watch: which harnesses' sessions run unseen, for the shell, its bars and the
// popover, and the facts first run gathers; a simulation watches none.
void composeIntegrationWatch(ProgramComposition& composition, app::AppDelegate::Environment& environment,
                             const ProgramInputs& inputs, const hooks::RelayExecutable& relayLaunch) {
    // In a simulation the monitor stays null and the refresh and facts functions are left unset.
    // Later steps that take the monitor must test the pointer.
    if (inputs.launch.simulate) return;
    auto& shell = composition.shell;
    auto& shownPopover = composition.shownPopover;
    auto& integrationWatch = composition.integrationWatch;
    integrationWatch = std::make_unique<app::IntegrationWatchMonitor>(
        app::IntegrationWatchMonitor::standardGather(app::SettingsConfigStore{inputs.configurationURL},
                                                     relayLaunch),
        desktop::UiTimers::system());
    integrationWatch->onChange = [&shownPopover,
                                  &shell](const app::integration::IntegrationWatchSummary& summary) {
        // The summary can arrive before the shell is set, so the shell is tested. Both setters are
        // fed from the same blind list and so describe the same moment.
        if (shell) {
            shell->setUnwatched(app::integration::unwatchedHarnesses(summary.blind));
            shell->setUntrustedHarnesses(app::untrustedHarnesses(summary.blind));
        }
        // The popover is held weakly: one that is gone is skipped, and one made later reads the
        // current summary for itself when it is built.
        if (const auto popover = shownPopover.lock())
            popover->controller().setIntegrationWatch(app::popoverIntegrationWatch(summary));
    };
    // This and the facts function below borrow the monitor from the composition, so they may be
    // called only while the composition lives.
    environment.surfaces.refreshIntegrationWatch = [watch = integrationWatch.get()] { watch->refresh(); };
    environment.surfaces.integrationFacts =
        [watch = integrationWatch.get()](const app::SettingsDiagnostics::Facts& facts) {
            watch->apply(facts);
        };
    // Facts go both ways: integrationFacts hands the monitor facts gathered elsewhere, and onFacts
    // passes the monitor's facts on to the shell.
    integrationWatch->onFacts = [&shell](const app::SettingsDiagnostics::Facts& facts) {
        if (shell) shell->integrationFactsChanged(facts);
    };
}

// The windows beside the office: settings, first run with the facts it gathers, and the problem
// report. Comes after the integration watch, which the settings feed.
void composeSettingsAndFirstRun(ProgramComposition& composition, app::AppDelegate::Environment& environment,
                                const ProgramInputs& inputs, const hooks::RelayExecutable& relayLaunch) {
    const AppEdition edition = inputs.edition;
    const auto clock = inputs.clock;
    const auto resources = inputs.resources;
    environment.surfaces.gatherSetupFacts = [relayLaunch](
                                                const Configuration& configuration,
                                                std::function<void(app::SettingsDiagnostics::Facts)> done) {
        // The worker gets its own copies of the configuration and the relay launch, since the
        // caller's reference may be gone by the time it runs.
        app::runOnWorker([relayLaunch, configuration, done = std::move(done)] {
            auto facts = app::FirstRunWindow::Operations::standard(relayLaunch).gather(configuration);
            // The result is posted back so that done runs on the main thread, where it may touch
            // widgets. The facts are moved into the posted call and the callback is copied.
            app::postToMain([done, facts = std::move(facts)] { done(facts); });
        });
    };
    // Deleted through the event loop: the shell lets go of it from inside its own close.
    environment.surfaces.firstRun =
        [relayLaunch, clock, resources, edition, defaults = environment.defaults](
            const app::FirstRunRequest& request) -> std::shared_ptr<app::FirstRunSurface> {
        // Stays null when the art manifest cannot be read. First run opens all the same, and both
        // the window and the tour factory are handed the null renderer.
        std::shared_ptr<app::AgentIconRenderer> renderer;
        try {
            renderer = std::make_shared<app::AgentIconRenderer>(
                app::OfficeArtLocation(request.configuration, resources));
        } catch (const std::exception& error) {
            sys::Log("first-run").warning("the welcome office has no characters: {}", error.what());
        }
        auto window = std::shared_ptr<app::FirstRunWindow>(
            new app::FirstRunWindow(
                request, app::FirstRunWindow::Operations::standard(relayLaunch), renderer,
                desktop::UiTimers::system(),
                [clock] { return std::chrono::duration<double>(clock->monotonic()).count(); }),
            [](app::FirstRunWindow* window) { window->deleteLater(); });
        // The tour gets the folder that holds the defaults file, which is the configuration file's
        // folder as well.
        window->setTourFactory(
            app::officeTourFactory(renderer, std::filesystem::path(defaults->path()).parent_path().string(),
                                   std::string(displayName(edition))));
        return window;
    };
    // The monitor's pointer is taken now, not when settings open, so composeIntegrationWatch must
    // already have run; otherwise it would stay null here for good.
    environment.surfaces.settings =
        [relayLaunch, clock, watch = composition.integrationWatch.get()](app::SettingsContext context) {
            if (context.iconRenderer) {
                // Has to be set before the context is moved into the window below. The function
                // shares the renderer and makes a new room at each call; without a renderer the
                // field is left as it came.
                context.previewRoom = [renderer = context.iconRenderer,
                                       clock]() -> std::unique_ptr<app::PreviewRoom> {
                    return std::make_unique<WelcomePreviewRoom>(renderer, clock);
                };
            }
            auto window =
                std::make_shared<app::SettingsWindow>(std::move(context), desktop::Dialogs::system(),
                                                      app::HarnessesPage::Diagnostics::standard(relayLaunch));
            // Facts that the harnesses page gathers go to the same monitor that the shell feeds.
            // In a simulation there is no monitor and the page's callback is not set.
            if (watch) {
                window->harnessesPage()->onIntegrationFacts =
                    [watch](const app::SettingsDiagnostics::Facts& facts) { watch->apply(facts); };
            }
            return window;
        };
    environment.surfaces.problemReport =
        [edition](reporting::ReportingController& reporting,
                  const std::optional<std::string>& helper) -> std::shared_ptr<app::ProblemReportSurface> {
        return std::make_shared<app::ProblemReportWindowController>(
            reporting, helper,
            app::ProblemReportWindowController::Setup{
                .destination = reporting::ReportingConsent::destination(edition).value_or(""),
                .home = homeDirectoryPath()});
    };
}

// The queue popover and the HUD over the shell's queue and the runtime's hand-off store, and the
// sentences the office's decisions are worded with. Comes after the integration watch, which the
// popover's warnings follow.
void composeQueueSurfaces(ProgramComposition& composition, app::AppDelegate::Environment& environment,
                          const ProgramInputs& inputs) {
    auto& shell = composition.shell;
    auto& shownPopover = composition.shownPopover;
    const AppEdition edition = inputs.edition;
    const auto clock = inputs.clock;
    // Taken now because the environment is later moved into the delegate. Only the owning pointer
    // moves, not the item it points to, so this one still finds the icon's place when the popover
    // asks for it.
    const desktop::StatusItem* trayItem = environment.statusItem.get();
    environment.surfaces.outcomeWording = app::resolutionOutcomeMessage;
    environment.surfaces.popover =
        [&shell, &shownPopover, watch = composition.integrationWatch.get(), edition, clock, trayItem,
         defaults = environment.defaults](
            const app::SurfaceContext& context) -> std::shared_ptr<app::PopoverSurface> {
        // The queue and the runtime's hand-off store, a simulation's own in a simulation, come together.
        if (!shell->approvalQueue() || !shell->runtime()) return nullptr;
        app::UnwatchedWarningViewFactory card;
        // Without a monitor the factory stays empty and is passed on that way, so the popover gets
        // no maker for warning cards.
        if (watch) card = app::unwatchedWarningCards(*watch);
        const std::shared_ptr<app::AgentIconRenderer> icons = app::queueIconRenderer(context);
        // The queue, store and Watch are those the shell has at this moment. A Watch started later
        // does not reach this popover through this setup, unlike the office, which linkWatch
        // connects again.
        auto popover = std::make_shared<app::PopoverController>(
            app::QueueSurfaceController::Setup{
                .queue = shell->approvalQueue(),
                .awayHandoffStore = shell->runtime()->awayHandoffs(),
                .presentation = app::SurfacePresentation::popover,
                .width = 300,
                .clock = clock,
                .defaults = defaults.get(),
                .iconRenderer = icons,
                .detailViews =
                    app::sessionDetailViews(icons, app::SessionActivityWidget::Presentation::inspector),
                .answeredHistory = [] { return std::make_unique<app::AnsweredHistoryView>(); },
                .unwatchedWarning = std::move(card),
                .watch = std::dynamic_pointer_cast<const app::WatchSessionSource>(shell->watch()),
                .letterView = app::handoffLetterViews(),
                .detailTitle = std::string(displayName(edition)) + " Queue Detail"},
            std::string(displayName(edition)) + " Queue",
            [trayItem] { return trayItem ? trayItem->iconGeometry() : QRect(); });
        // Stored weakly, so the monitor can find the popover without keeping it open; the caller
        // owns it.
        shownPopover = popover;
        // The monitor may have reported before this popover existed, so the current summary is
        // given at once and later ones come through onChange.
        if (watch) popover->controller().setIntegrationWatch(app::popoverIntegrationWatch(watch->summary()));
        return popover;
    };
    environment.surfaces.hud = [&shell, edition, clock, defaults = environment.defaults](
                                   const app::SurfaceContext& context) -> std::shared_ptr<app::HudSurface> {
        // The queue and the runtime's hand-off store, a simulation's own in a simulation, come together.
        if (!shell->approvalQueue() || !shell->runtime()) return nullptr;
        // The HUD shares the popover's queue and store but takes no integration warnings or
        // answered history. It has the Watch in two roles, as session source and as pane watch,
        // and each cast is null while there is no Watch.
        const std::shared_ptr<app::AgentIconRenderer> icons = app::queueIconRenderer(context);
        return std::make_shared<app::HudController>(
            std::make_shared<app::HudQueueSurface>(app::QueueSurfaceController::Setup{
                .queue = shell->approvalQueue(),
                .awayHandoffStore = shell->runtime()->awayHandoffs(),
                .presentation = app::SurfacePresentation::hud,
                .width = 360,
                .clock = clock,
                .defaults = defaults.get(),
                .iconRenderer = icons,
                .detailViews = app::sessionDetailViews(icons, app::SessionActivityWidget::Presentation::hud),
                .watch = std::dynamic_pointer_cast<const app::WatchSessionSource>(shell->watch()),
                .paneWatch = std::dynamic_pointer_cast<app::PaneWatch>(shell->watch()),
                .letterView = app::handoffLetterViews(),
                .detailTitle = std::string(displayName(edition)) + " Queue Detail",
                .teamRosters = shell->teamRosterSource()}),
            nullptr, std::string(displayName(edition)) + " HUD");
    };
}

}  // namespace

std::unique_ptr<ProgramComposition> composeProgram(ProgramInputs inputs) {
    // Made on the heap before anything else, because the steps store references to its members and
    // returning the pointer leaves those members where they are.
    auto composition = std::make_unique<ProgramComposition>();
    followToolTipPalette();
    app::AppDelegate::Environment environment = shellEnvironment(inputs);
    const hooks::RelayExecutable relayLaunch =
        hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    // These two steps must stay in this order with composeExplainAndWatch after them, since the
    // Watch wraps the factory installed here; settings and queue surfaces must likewise follow the
    // integration watch.
    composeOffice(*composition, environment, inputs);
    composeNotificationsAndIsland(*composition, environment, inputs);
    composeExplainAndWatch(*composition, environment, inputs);
    composeIntegrationWatch(*composition, environment, inputs, relayLaunch);
    composeSettingsAndFirstRun(*composition, environment, inputs, relayLaunch);
    composeQueueSurfaces(*composition, environment, inputs);
    // The environment is empty of its factories after this move, so any further surface must be
    // added above.
    composition->delegate = std::make_unique<app::AppDelegate>(std::move(environment));
    // The shell becomes reachable only once the delegate's constructor has returned. Several
    // factories use it without a test, so the constructor must not call them.
    composition->shell = composition->delegate.get();
    return composition;
}

}  // namespace glim::app
