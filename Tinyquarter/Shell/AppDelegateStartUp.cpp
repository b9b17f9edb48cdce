// Before any Qt header: the adapter has a member named like Qt's `emit` keyword.
#include "GlimSimulation/WatchDemo/WatchDemoAdapter.hpp"

#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSimulation/Launch/SimulatedWatch.hpp"
#include "GlimSimulation/Launch/Simulation.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/AgentIconPresentation.hpp"

namespace glim::app {
namespace {

const sys::Log log("shell");

// The defaults with Watch on and the state in `folder`, saved there as config.json; a save that
// fails is logged and the profile used anyway.
Configuration watchDemoProfile(const std::string& folder) {
    Configuration configuration;
    configuration.stateDirectoryPath = folder;
    configuration.watch.enabled = true;
    try {
        const auto file = sys::parseUrl(sys::fileURL(folder + "/config.json").value_or(""));
        // A path that gives no usable URL skips the save without a log line; the profile is still
        // returned.
        if (file) ConfigurationLoader::save(configuration, *file);
    } catch (const std::exception& error) {
        log.warning("cannot save the Watch demonstration's configuration: {}", error.what());
    }
    return configuration;
}

}  // namespace

// What one start carries from step to step. It lives in the frame of startAgents, so it survives
// each wait, and a second start has its own.
struct AppDelegate::StartUp {
    LaunchMode mode;
    Configuration configuration{};
    // The runtime this start made; a pause or a later start may replace the shell's meanwhile.
    adapters::Runtime* runtime = nullptr;
    std::unique_ptr<AdapterRegistry> registry{};
    std::vector<std::shared_ptr<HarnessAdapter>> running{};
    // Every hook would fall back to its harness while the office looked normal: said once started.
    std::optional<hooks::StateFolderProblem> stateFolderProblem{};

    bool simulation() const { return mode == LaunchMode::simulation; }
    bool demonstration() const { return mode == LaunchMode::watchDemonstration; }
};

// The outcome of a read as a plain value. A failed load gives the defaults with loaded false and
// the reason in problem, so the start goes on and the shell can still tell defaults from a real
// file.
struct AppDelegate::ConfigurationReading {
    Configuration configuration;
    bool loaded = false;
    std::optional<std::string> problem;

    static ConfigurationReading of(const sys::Url& url) {
        try {
            return {ConfigurationLoader::load(url).configuration, true, std::nullopt};
        } catch (const std::exception& error) {
            log.warning("cannot read the configuration, using the defaults: {}", error.what());
            return {Configuration{}, false, error.what()};
        }
    }
};

// Runs one start in a fixed order, since later steps use what earlier ones made: the configuration
// shapes the runtime, the runtime makes the queue, and the queue is needed for the owner status.
// Slow work runs off the main thread. While it does, a pause or another start may replace the
// runtime, so the superseded tests end this start before it can install its own objects over the
// newer state.
MainTask AppDelegate::startAgents() {
    StartUp start{.mode = launchMode()};

    // 1. Configuration; Watch stays as it was when launching finished.
    auto reading =
        offMain(this, [url = environment_.configurationURL] { return ConfigurationReading::of(url); });
    ConfigurationReading read = co_await reading;
    takeConfiguration(start, std::move(read));
    // 2. The Watch demonstration's own profile, in a private folder removed at quit.
    if (start.demonstration()) useWatchDemoProfile(start);
    // 3. and 4. The configuration in force and the art.
    putConfigurationInForce(start);
    loadArt(start);
    // 5. The runtime.
    makeRuntime(start);

    // 6. The registry, started.
    if (start.demonstration() && watchDemoDirectory_) {
        auto preparing = offMain(this, [directory = watchDemoDirectory_->path()] {
            return sim::WatchDemoAdapter::makeDemoRepository(directory);
        });
        auto demo = co_await preparing;
        start.registry = std::move(demo.registry);
        // Kept for startDemonstrations, which begins the demonstration on the same worker that the
        // registry was made with.
        watchDemoWorker_ = demo.worker;
    } else {
        // A Watch demonstration whose folder could not be made also comes here, and makeRegistry
        // gives it the simulation's registry.
        start.registry = makeRegistry(start);
    }
    auto starting = offMain(this, startingRuntime(start));
    co_await starting;
    // From here on the steps write to the shell's members, which now belong to another start or to
    // a pause.
    if (superseded(start)) co_return;

    // 7. to 9. What runs, Watch and explanations.
    readWhatRuns(start);
    makeWatch(start);
    makeExplanations();

    // 10. Demonstrations.
    if (startDemonstrations(start)) {
        auto watching = offMain(this, playingScenarioWatch(start));
        co_await watching;
        if (superseded(start)) co_return;
    }

    // 11. to 13. The queue and the owner status.
    makeApprovalQueue(start);
    // Passes on approvalQueue_, so the queue must have been made just before.
    makeOwnerStatus(start);
    auto restoring = offMain(this, [controller = ownerStatusController_] { controller->restore(); });
    co_await restoring;
    if (superseded(start)) co_return;
    if (start.simulation()) sim::Simulation::setOwnerStatusProvider(start.running, start.runtime->store());

    // 14. The queue popover.
    makePopover();
    // 15. First run, once per process and never in a simulation.
    checkFirstRunOnce();
    // 16. The HUD.
    makeHud();
    // 17. and 18. What the HUD's queue surface leaves to the shell, and where teams come from.
    if (live_.hud) routing_.wireQueueSurface(live_.hud->queue(), false);
    provideTeamTrees(start.running);
    // 19. Notifications, outside the Watch demonstration.
    makeNotifications(start);
    // 20. The office: the one kept by a windowed pause, else a new one.
    makeOffice();
    // Must follow the popover, the HUD and the office, as it reaches only the views that exist by
    // now.
    shareExplanations();

    // 21. and 22. The presentation, then the observations.
    present(start);
    // Comes after the presentation so that the first snapshot delivered finds its views in place.
    observe(start);

    // 23. The Watch demonstration opens on its session.
    if (start.demonstration()) {
        // Asks the store directly, because the observation started above delivers at a time of its
        // own and the session to open is needed now.
        auto taking = offMain(this, [store = start.runtime->store()] { return store->snapshot(); });
        Snapshot first = co_await taking;
        if (superseded(start)) co_return;
        openOnFirstSession(first);
    }
    finishStart(start);
}

// Compares addresses and dereferences neither. After a pause that clears runtime_, null differs
// from this start's pointer and the start ends.
bool AppDelegate::superseded(const StartUp& start) const {
    return runtime_.get() != start.runtime;
}

void AppDelegate::takeConfiguration(StartUp& start, ConfigurationReading reading) {
    configurationLoaded_ = reading.loaded;
    configurationProblem_ = reading.problem;
    start.configuration = std::move(reading.configuration);
    // The file does not decide this one. If Watch was off at launch and the file has since turned
    // it on, a later start reads true and sets it back to false here.
    start.configuration.watch.enabled = launchWatchEnabled_;
}

// Must run after takeConfiguration, because the profile replaces the whole configuration and turns
// Watch on again. If the folder cannot be made, the configuration already read stays, but the mode
// is windowed all the same.
void AppDelegate::useWatchDemoProfile(StartUp& start) {
    presentationMode_ = PresentationMode::windowed;
    try {
        watchDemoDirectory_.emplace(
            sys::PrivateDirectory::create(environment_.temporaryDirectory, "glim-watch-demo-"));
        start.configuration = watchDemoProfile(watchDemoDirectory_->path());
    } catch (const Error& error) {
        log.error("cannot make the Watch demonstration's folder: {}", error.description());
    }
}

void AppDelegate::putConfigurationInForce(StartUp& start) {
    // The simulated harnesses would be hidden by the user's harness choices.
    if (start.simulation()) {
        start.configuration.enabledAdapters.clear();
        start.configuration.disabledAdapters.clear();
    }
    // Copied after the simulation's changes, so the shell and this start hold the same choices.
    configuration_ = start.configuration;
}

void AppDelegate::loadArt(const StartUp& start) {
    // Cleared first, so that a failed load leaves no renderer instead of the one for an earlier
    // configuration. The status image is refreshed in both cases.
    iconRenderer_.reset();
    try {
        iconRenderer_ = std::make_shared<AgentIconRenderer>(
            OfficeArtLocation(start.configuration, environment_.resourceDirectory));
    } catch (const std::exception& error) {
        log.warning("the office art could not be loaded: {}", error.what());
    }
    fanOut_.refreshStatusImage();
}

void AppDelegate::makeRuntime(StartUp& start) {
    const Configuration& configuration = start.configuration;
    adapters::Runtime::Options options;
    options.configuration = configuration;
    // With a state directory of /state, the simulation keeps its state in /state/simulate and
    // leaves the real state alone.
    if (start.simulation()) options.stateDirectory = filePath(configuration.stateDirectory()) + "/simulate";
    // A simulation's Watch keeps its ledger in the simulation's own folder, never the owner's.
    options.watchEnabled = configuration.watch.enabled;
    options.clock = environment_.clock;
    // Simulated events must not count in the reporting or pass as proof that real hooks work, so
    // no observer is set for them.
    if (!arguments_.simulate) {
        // The observer lives in the runtime and may outlast the shell, so it shares ownership of
        // the tap and the witness and holds the shell only through a guard.
        options.eventObserver = [tap = reportingTap_, witness = hookWitness_,
                                 shell = QPointer<AppDelegate>(this)](const AgentEvent& event) {
            // Comes before the witness test, so the tap sees each event and not just those that
            // prove a hook.
            tap->observe(event);
            // Hooks that deliver are wired, whatever the integration watch last read of them.
            if (!witness->proves(event)) return;
            // The guard is read inside the posted call, on the main thread, since the shell must
            // not be touched from where the event arrives.
            postToMain([shell] {
                if (shell && shell->environment_.surfaces.refreshIntegrationWatch)
                    shell->environment_.surfaces.refreshIntegrationWatch();
            });
        };
        // Events were dropped, so the day's count can no longer be complete.
        options.eventObserverOverflow = [tap = reportingTap_] { tap->markDayIncomplete(); };
    }
    runtime_ = std::make_shared<adapters::Runtime>(std::move(options));
    start.runtime = runtime_.get();
}

// The simulated registry comes first, then one supplied by the environment, then the catalogue.
// The simulated watcher is added only for a simulation with Watch on, not for the Watch
// demonstration.
std::unique_ptr<AdapterRegistry> AppDelegate::makeRegistry(const StartUp& start) const {
    if (start.simulation() || start.demonstration()) {
        auto registry = sim::Simulation::makeRegistry();
        if (start.simulation() && start.configuration.watch.enabled)
            sim::SimulatedWatch::registerWatcher(*registry);
        return registry;
    }
    if (environment_.registry) return environment_.registry();
    return adapters::AdapterCatalogue::registry();
}

std::function<void()> AppDelegate::startingRuntime(const StartUp& start) {
    // A promise cannot be copied but a std::function must be, so the lambda holds it through a
    // shared pointer.
    auto started = std::make_shared<std::promise<void>>();
    // Set as soon as this function is called, before the work runs, so anyone who reads it from
    // then on waits for this start. Sharing the future lets several wait.
    runtimeStarted_ = started->get_future().share();
    // The bare registry pointer stays valid because start owns the registry and startAgents keeps
    // start while it waits.
    return [runtime = start.runtime, registry = start.registry.get(), started] {
        try {
            runtime->start(*registry);
        } catch (...) {
            // Whoever waits on the future learns that the start has ended, not that it succeeded.
            // The exception itself goes on to the awaiting start.
            started->set_value();
            throw;
        }
        started->set_value();
    };
}

void AppDelegate::readWhatRuns(StartUp& start) {
    start.running = start.runtime->adapters();
    // Asked only when real harnesses run; the simulated ones have no hooks that depend on that
    // folder.
    if (!start.simulation() && !start.demonstration())
        start.stateFolderProblem = start.runtime->stateFolderProblem();
}

void AppDelegate::makeWatch(const StartUp& start) {
    // The earlier Watch goes first, so with Watch off or no factory none is left over from a
    // previous start.
    live_.watch.reset();
    if (start.configuration.watch.enabled && environment_.surfaces.watch) {
        live_.watch = environment_.surfaces.watch(surfaceContext());
    }
}

void AppDelegate::makeExplanations() {
    // Requests still open belong to the earlier start and are cancelled before their owner is
    // replaced.
    if (live_.explanation) live_.explanation->cancelAll();
    live_.explanation =
        environment_.surfaces.explain ? environment_.surfaces.explain(surfaceContext()) : nullptr;
}

// Returns true only if a simulation started its scenarios and there is a Watch to show their
// states; startAgents then plays them. The Watch demonstration returns false because its worker
// runs the show itself.
bool AppDelegate::startDemonstrations(const StartUp& start) {
    if (start.demonstration() && watchDemoWorker_) {
        if (live_.watch) {
            // The worker's approval follows two seconds after the assignment; that wait is a worker's.
            live_.watch->setAssignmentHandler([worker = watchDemoWorker_](const SessionID& session) {
                runOnWorker([worker, session] { worker->watchAssigned(session, {}); });
            });
        }
        // Begun after the handler is set, so that no assignment can come before there is someone
        // to hear it.
        watchDemoWorker_->beginDemo();
        return false;
    }
    if (!start.simulation()) return false;
    const bool scenarios = sim::Simulation::startDemonstration(
        start.running, start.runtime->store(),
        {arguments_.circle, arguments_.reminders, arguments_.explain, arguments_.interrupt});
    return scenarios && live_.watch;
}

// The parts are gathered here, on the caller's thread, and copied into the function, so the worker
// reads no members of the shell. A failure is logged and the start goes on without these states.
std::function<void()> AppDelegate::playingScenarioWatch(const StartUp& start) const {
    // The scenarios' Watch states, which the Watch finds at its next look at the ledger.
    return [parts = sim::SimulatedWatch::Parts{.stateDirectory = start.runtime->stateDirectory(),
                                               .handoffs = start.runtime->awayHandoffs(),
                                               .adapters = start.running,
                                               .preferences = start.configuration.watch,
                                               .clock = environment_.clock}] {
        try {
            sim::SimulatedWatch::play(parts);
        } catch (const std::exception& error) {
            log.error("the simulation's Watch could not be set up: {}", error.what());
        }
    };
}

void AppDelegate::makeApprovalQueue(const StartUp& start) {
    approvalQueue_ = start.runtime->makeApprovalQueue();
}

void AppDelegate::makeOwnerStatus(const StartUp& start) {
    ownerStatusController_ = start.runtime->makeOwnerStatusController(approvalQueue_);
}

void AppDelegate::makePopover() {
    live_.popover = environment_.surfaces.popover ? environment_.surfaces.popover(surfaceContext()) : nullptr;
    if (!live_.popover) return;
    live_.popover->onDidClose = [this, guard = QPointer<AppDelegate>(this)] {
        // Monotonic time, so that a change of the system clock does not distort how long ago the
        // popover closed.
        if (guard) popoverClosedAt_ = environment_.clock->monotonic();
    };
    routing_.wireQueueSurface(*live_.popover, true);
}

void AppDelegate::checkFirstRunOnce() {
    if (arguments_.simulate || firstRunChecked_) return;
    // Set before the check, so a start after a pause does not repeat it, whatever the check finds.
    firstRunChecked_ = true;
    checkFirstRun();
}

void AppDelegate::makeHud() {
    live_.hud = environment_.surfaces.hud ? environment_.surfaces.hud(surfaceContext()) : nullptr;
}

void AppDelegate::makeNotifications(const StartUp& start) {
    live_.notifications = !start.demonstration() && environment_.surfaces.notifications
                              ? environment_.surfaces.notifications(surfaceContext())
                              : nullptr;
}

void AppDelegate::makeOffice() {
    // An office already there is kept, and with it its state; the wiring below runs for it too,
    // because the start has replaced what it is wired to.
    if (!live_.office && environment_.surfaces.office)
        live_.office = environment_.surfaces.office(surfaceContext());
    routing_.wireOffice();
}

void AppDelegate::shareExplanations() {
    // Every view that shows waiting requests asks this start's explanations.
    const auto explanations = live_.explanation ? live_.explanation->explanations() : nullptr;
    if (live_.popover) live_.popover->setExplanations(explanations);
    if (live_.hud) live_.hud->queue().setExplanations(explanations);
    // An office kept from an earlier start still has that start's explanations. This replaces
    // them, with null if there are none now.
    if (live_.office) live_.office->setExplanations(explanations);
}

void AppDelegate::present(const StartUp& start) {
    // While first run is still waiting nothing is installed here, and presentWhenReady takes over.
    if (!firstRunWaiting_) return installPresentation(start.demonstration());
    presentWhenReady(start.demonstration());
}

void AppDelegate::observe(const StartUp& start) {
    adapters::Runtime& runtime = *start.runtime;
    // The old relay is gone before the new one subscribes, so snapshots of two runtimes never
    // reach the shell side by side.
    observation_.reset();
    // A snapshot is a whole state, so only the newest matters: if 1, 2 and 3 arrive while the main
    // thread is busy, 3 alone need be applied. Handoffs below are delivered one by one instead.
    observation_ = std::make_unique<StreamRelay<Snapshot>>(
        runtime.store()->subscribe(BufferingPolicy::bufferingNewest(1)),
        StreamRelay<Snapshot>::Delivery::newest, [this](Snapshot snapshot) { applySnapshot(snapshot); });
    handoffObservation_.reset();
    handoffObservation_ = std::make_unique<StreamRelay<AwayHandoffSnapshot>>(
        runtime.awayHandoffs()->updates(), StreamRelay<AwayHandoffSnapshot>::Delivery::each,
        [this](AwayHandoffSnapshot handoffs) { applyHandoffs(handoffs); });
}

// The snapshot is applied before the office is asked to show its first agent, so the shell already
// knows that session. With no agents nothing is opened.
void AppDelegate::openOnFirstSession(const Snapshot& first) {
    applySnapshot(first);
    if (!first.agents.empty()) showOffice(first.agents.front()->id);
}

void AppDelegate::finishStart(const StartUp& start) {
    started_ = true;
    startServices();
    // Found in step 7 but told last, when the rest of the shell is already up.
    if (start.stateFolderProblem)
        environment_.alerts->inform("Couldn’t start agent integrations",
                                    start.stateFolderProblem->description());
}

// Hosts the office in its window or in the strip, then adds the island and both hotkeys. The Watch
// demonstration stops before the island: windowed it gets the HUD hotkey alone, in the strip none.
// Without an office nothing is installed.
void AppDelegate::installPresentation(bool watchDemonstration) {
    if (!live_.office) return;
    if (hostsWindowed()) {
        showWindowedMode();
        if (watchDemonstration) {
            if (live_.officeWindow) live_.officeWindow->setTitle("Glimagents Watch Demo");
            // The demonstration's Watch starts from the HUD.
            registerHUDHotkey(surfaceContext().configuration.globalHotkey);
            return;
        }
    } else {
        live_.strip = environment_.surfaces.strip(*live_.office);
        if (live_.strip) {
            live_.strip->onShownChanged = [this] { fanOut_.barShownChanged(); };
            live_.strip->onShowHandoffs = [this] { showAwayHandoffs(); };
            // A new strip has missed everything so far, so it is given the current handoffs,
            // unwatched state and snapshot before it is shown.
            live_.strip->setHandoffIndicator(fanOut_.visibleHandoffs());
            live_.strip->setUnwatched(fanOut_.unwatched());
            if (const auto& latest = fanOut_.latestSnapshot()) live_.strip->update(*latest, std::nullopt);
            // A strip the user chose to hide is made and kept up to date but not shown.
            if (!live_.strip->preferredHidden()) live_.strip->show();
        }
        if (watchDemonstration) return;
    }
    if (environment_.surfaces.island) {
        live_.island = environment_.surfaces.island(surfaceContext());
        if (live_.island) {
            const QPointer<AppDelegate> guard(this);
            live_.island->onOpen = [guard](const RevealTarget& target) {
                if (guard) guard->revealRequest(target);
            };
            live_.island->onCoverageChange = [guard](const std::set<PendingRequestID>& covered) {
                // The notifications are looked up at each call, because a later start replaces
                // them and a demonstration has none.
                if (guard && guard->live_.notifications)
                    guard->live_.notifications->updateLiveCoverage(covered);
            };
            if (const auto& latest = fanOut_.latestSnapshot()) live_.island->applySnapshot(*latest);
        }
    }
    const Configuration& configuration = surfaceContext().configuration;
    registerHUDHotkey(configuration.globalHotkey);
    registerOfficeHotkey(configuration.officeHotkey);
}

// Makes the window once and uses it again after a windowed pause. The callbacks are set only on a
// new window, while the contents are brought up to date each time.
void AppDelegate::showWindowedMode() {
    if (!live_.office) return;
    if (!live_.officeWindow && environment_.surfaces.officeWindow) {
        live_.officeWindow = environment_.surfaces.officeWindow(live_.office);
        if (live_.officeWindow) {
            live_.officeWindow->onShownChanged = [this] { fanOut_.barShownChanged(); };
            live_.officeWindow->onShowHandoffs = [this] { showAwayHandoffs(); };
        }
        menus_.installWindowActions();
    }
    if (!live_.officeWindow) return;
    live_.officeWindow->setHandoffIndicator(fanOut_.visibleHandoffs());
    live_.officeWindow->setUnwatched(fanOut_.unwatched());
    // Clears the paused look that a window kept through a pause would still have.
    live_.officeWindow->setPaused(false);
    if (const auto& latest = fanOut_.latestSnapshot()) live_.officeWindow->update(*latest, std::nullopt);
    // Shown last, so that it does not appear with old contents.
    live_.officeWindow->show();
}

}  // namespace glim::app
