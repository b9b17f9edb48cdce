// Before any Qt header: the adapter has a member named like Qt's `emit` keyword.
#include "GlimSimulation/WatchDemo/WatchDemoAdapter.hpp"

#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimSimulation/Launch/Simulation.hpp"
#include "GlimSimulation/Launch/SimulatedWatch.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/AgentIconPresentation.hpp"

namespace glim::app {
namespace {

const sys::Log log("shell");

struct ReadConfiguration {
    Configuration configuration;
    bool loaded = false;
    std::optional<std::string> problem;
};

ReadConfiguration readConfiguration(const sys::Url& url) {
    try {
        return {ConfigurationLoader::load(url).configuration, true, std::nullopt};
    } catch (const std::exception& error) {
        log.warning("cannot read the configuration, using the defaults: {}", error.what());
        return {Configuration{}, false, error.what()};
    }
}

// The defaults with Watch on and the state in `folder`, saved there as config.json; a save that
// fails is logged and the profile used anyway.
Configuration watchDemoProfile(const std::string& folder) {
    Configuration configuration;
    configuration.stateDirectoryPath = folder;
    configuration.watch.enabled = true;
    try {
        const auto file = sys::parseUrl(sys::fileURL(folder + "/config.json").value_or(""));
        if (file) ConfigurationLoader::save(configuration, *file);
    } catch (const std::exception& error) {
        log.warning("cannot save the Watch demonstration's configuration: {}", error.what());
    }
    return configuration;
}

}  // namespace

MainTask AppDelegate::startAgents() {
    const LaunchMode mode = launchMode();
    const bool simulation = mode == LaunchMode::simulation;
    const bool demonstration = mode == LaunchMode::watchDemonstration;

    // 1. Configuration; Watch stays as it was when launching finished.
    const sys::Url configurationURL = environment_.configurationURL;
    auto reading = offMain(this, [configurationURL] { return readConfiguration(configurationURL); });
    ReadConfiguration read = co_await reading;
    configurationLoaded_ = read.loaded;
    configurationProblem_ = read.problem;
    Configuration configuration = std::move(read.configuration);
    configuration.watch.enabled = launchWatchEnabled_;

    // 2. The Watch demonstration's own profile, in a private folder removed at quit.
    if (demonstration) {
        presentationMode_ = PresentationMode::windowed;
        try {
            watchDemoDirectory_.emplace(sys::PrivateDirectory::create(environment_.temporaryDirectory, "glim-watch-demo-"));
            configuration = watchDemoProfile(watchDemoDirectory_->path());
        } catch (const Error& error) {
            log.error("cannot make the Watch demonstration's folder: {}", error.description());
        }
    }
    // The simulated harnesses would be hidden by the user's harness choices.
    if (simulation) {
        configuration.enabledAdapters.clear();
        configuration.disabledAdapters.clear();
    }

    // 3. and 4. The configuration in force and the art.
    configuration_ = configuration;
    iconRenderer_.reset();
    try {
        iconRenderer_ = std::make_shared<AgentIconRenderer>(
            OfficeArtLocation(configuration, environment_.resourceDirectory));
    } catch (const std::exception& error) {
        log.warning("the office art could not be loaded: {}", error.what());
    }
    refreshStatusImage();

    // 5. The runtime.
    adapters::Runtime::Options options;
    options.configuration = configuration;
    if (simulation) options.stateDirectory = filePath(configuration.stateDirectory()) + "/simulate";
    // A simulation's Watch keeps its ledger in the simulation's own folder, never the owner's.
    options.watchEnabled = configuration.watch.enabled;
    options.clock = environment_.clock;
    if (!arguments_.simulate) {
        options.eventObserver = [tap = reportingTap_, witness = hookWitness_,
                                 shell = QPointer<AppDelegate>(this)](const AgentEvent& event) {
            tap->observe(event);
            // Hooks that deliver are wired, whatever the integration watch last read of them.
            if (!witness->proves(event)) return;
            postToMain([shell] {
                if (shell && shell->environment_.surfaces.refreshIntegrationWatch)
                    shell->environment_.surfaces.refreshIntegrationWatch();
            });
        };
        options.eventObserverOverflow = [tap = reportingTap_] { tap->markDayIncomplete(); };
    }
    runtime_ = std::make_shared<adapters::Runtime>(std::move(options));
    adapters::Runtime* runtime = runtime_.get();

    // 6. The registry, started.
    std::unique_ptr<AdapterRegistry> registry;
    if (demonstration && watchDemoDirectory_) {
        auto preparing = offMain(this, [directory = watchDemoDirectory_->path()] {
            return sim::WatchDemoAdapter::makeDemoRepository(directory);
        });
        auto demo = co_await preparing;
        registry = std::move(demo.registry);
        watchDemoWorker_ = demo.worker;
    } else if (simulation || demonstration) {
        registry = sim::Simulation::makeRegistry();
        if (simulation && configuration.watch.enabled) sim::SimulatedWatch::registerWatcher(*registry);
    } else if (environment_.registry) {
        registry = environment_.registry();
    } else {
        registry = adapters::AdapterCatalogue::registry();
    }
    auto started = std::make_shared<std::promise<void>>();
    runtimeStarted_ = started->get_future().share();
    auto starting = offMain(this, [runtime, &registry, started] {
        try {
            runtime->start(*registry);
        } catch (...) {
            started->set_value();
            throw;
        }
        started->set_value();
    });
    co_await starting;
    if (runtime_.get() != runtime) co_return;
    // Every hook would fall back to its harness while the office looked normal: said once started.
    const std::optional<hooks::StateFolderProblem> stateFolderProblem =
        simulation || demonstration ? std::nullopt : runtime->stateFolderProblem();

    // 7. to 9. What runs, Watch and explanations.
    const auto running = runtime->adapters();
    const SurfaceContext context = surfaceContext();
    watch_.reset();
    if (configuration.watch.enabled && environment_.surfaces.watch) {
        watch_ = environment_.surfaces.watch(context);
    }
    if (explanation_) explanation_->cancelAll();
    explanation_ = environment_.surfaces.explain ? environment_.surfaces.explain(context) : nullptr;

    // 10. Demonstrations.
    if (demonstration && watchDemoWorker_) {
        if (watch_) {
            // The worker's approval follows two seconds after the assignment; that wait is a worker's.
            watch_->setAssignmentHandler([worker = watchDemoWorker_](const SessionID& session) {
                runOnWorker([worker, session] { worker->watchAssigned(session, {}); });
            });
        }
        watchDemoWorker_->beginDemo();
    } else if (simulation) {
        const bool scenarios = sim::Simulation::startDemonstration(
            running, runtime->store(), {arguments_.circle, arguments_.reminders, arguments_.explain, arguments_.interrupt});
        // The scenarios' Watch states, which the Watch finds at its next look at the ledger.
        if (scenarios && watch_) {
            auto watching = offMain(this, [parts = sim::SimulatedWatch::Parts{.stateDirectory = runtime->stateDirectory(),
                                                                              .handoffs = runtime->awayHandoffs(),
                                                                              .adapters = running,
                                                                              .preferences = configuration.watch,
                                                                              .clock = environment_.clock}] {
                try {
                    sim::SimulatedWatch::play(parts);
                } catch (const std::exception& error) {
                    log.error("the simulation's Watch could not be set up: {}", error.what());
                }
            });
            co_await watching;
            if (runtime_.get() != runtime) co_return;
        }
    }

    // 11. to 13. The queue and the owner status.
    approvalQueue_ = runtime->makeApprovalQueue();
    ownerStatusController_ = runtime->makeOwnerStatusController(approvalQueue_);
    auto restoring = offMain(this, [controller = ownerStatusController_] { controller->restore(); });
    co_await restoring;
    if (runtime_.get() != runtime) co_return;
    if (simulation) sim::Simulation::setOwnerStatusProvider(running, runtime->store());

    // 14. The queue popover; 19. notifications, outside the Watch demonstration.
    popover_ = environment_.surfaces.popover ? environment_.surfaces.popover(context) : nullptr;
    if (popover_) {
        popover_->onDidClose = [this, guard = QPointer<AppDelegate>(this)] {
            if (guard) popoverClosedAt_ = environment_.clock->monotonic();
        };
        wireQueueSurface(*popover_, true);
    }
    // 15. First run, once per process and never in a simulation.
    if (!arguments_.simulate && !firstRunChecked_) {
        firstRunChecked_ = true;
        checkFirstRun();
    }
    // 16. The HUD.
    hud_ = environment_.surfaces.hud ? environment_.surfaces.hud(context) : nullptr;
    // 17. and 18. What the HUD's queue surface leaves to the shell, and where teams come from.
    if (hud_) wireQueueSurface(hud_->queue(), false);
    provideTeamTrees(running);
    notifications_ = !demonstration && environment_.surfaces.notifications
                         ? environment_.surfaces.notifications(context)
                         : nullptr;

    // 20. The office: the one kept by a windowed pause, else a new one.
    if (!office_ && environment_.surfaces.office) office_ = environment_.surfaces.office(context);
    wireOffice();
    // Every view that shows waiting requests asks this start's explanations.
    const auto explanations = explanation_ ? explanation_->explanations() : nullptr;
    if (popover_) popover_->setExplanations(explanations);
    if (hud_) hud_->queue().setExplanations(explanations);
    if (office_) office_->setExplanations(explanations);

    // 21. and 22. The presentation, then the observations.
    if (firstRunWaiting_) presentWhenReady(demonstration);
    else installPresentation(demonstration);
    observation_.reset();
    observation_ = std::make_unique<StreamRelay<Snapshot>>(
        runtime->store()->subscribe(BufferingPolicy::bufferingNewest(1)), StreamRelay<Snapshot>::Delivery::newest,
        [this](Snapshot snapshot) { applySnapshot(snapshot); });
    handoffObservation_.reset();
    handoffObservation_ = std::make_unique<StreamRelay<AwayHandoffSnapshot>>(
        runtime->awayHandoffs()->updates(), StreamRelay<AwayHandoffSnapshot>::Delivery::each,
        [this](AwayHandoffSnapshot handoffs) { applyHandoffs(handoffs); });

    // 23. The Watch demonstration opens on its session.
    if (demonstration) {
        auto taking = offMain(this, [store = runtime->store()] { return store->snapshot(); });
        Snapshot first = co_await taking;
        if (runtime_.get() != runtime) co_return;
        applySnapshot(first);
        if (!first.agents.empty()) showOffice(first.agents.front()->id);
    }
    started_ = true;
    startServices();
    if (stateFolderProblem)
        environment_.alerts->inform("Couldn’t start agent integrations", stateFolderProblem->description());
}

void AppDelegate::installPresentation(bool watchDemonstration) {
    if (!office_) return;
    if (hostsWindowed()) {
        showWindowedMode();
        if (watchDemonstration) {
            if (modeWindow_) modeWindow_->setTitle("Glimagents Watch Demo");
            // The demonstration's Watch starts from the HUD.
            registerHUDHotkey(surfaceContext().configuration.globalHotkey);
            return;
        }
    } else {
        strip_ = environment_.surfaces.strip(*office_);
        if (strip_) {
            strip_->onShownChanged = [this] { barShownChanged(); };
            strip_->onShowHandoffs = [this] { showAwayHandoffs(); };
            strip_->setHandoffIndicator(visibleHandoffs_);
            strip_->setUnwatched(unwatched_);
            if (latestSnapshot_) strip_->update(*latestSnapshot_, std::nullopt);
            if (!strip_->preferredHidden()) strip_->show();
        }
        if (watchDemonstration) return;
    }
    if (environment_.surfaces.island) {
        island_ = environment_.surfaces.island(surfaceContext());
        if (island_) {
            const QPointer<AppDelegate> guard(this);
            island_->onOpen = [guard](const RevealTarget& target) {
                if (guard) guard->revealRequest(target);
            };
            island_->onCoverageChange = [guard](const std::set<PendingRequestID>& covered) {
                if (guard && guard->notifications_) guard->notifications_->updateLiveCoverage(covered);
            };
            if (latestSnapshot_) island_->applySnapshot(*latestSnapshot_);
        }
    }
    const Configuration& configuration = surfaceContext().configuration;
    registerHUDHotkey(configuration.globalHotkey);
    registerOfficeHotkey(configuration.officeHotkey);
}

void AppDelegate::showWindowedMode() {
    if (!office_) return;
    if (!modeWindow_ && environment_.surfaces.officeWindow) {
        modeWindow_ = environment_.surfaces.officeWindow(office_);
        if (modeWindow_) {
            modeWindow_->onShownChanged = [this] { barShownChanged(); };
            modeWindow_->onShowHandoffs = [this] { showAwayHandoffs(); };
        }
        installWindowActions();
    }
    if (!modeWindow_) return;
    modeWindow_->setHandoffIndicator(visibleHandoffs_);
    modeWindow_->setUnwatched(unwatched_);
    modeWindow_->setPaused(false);
    if (latestSnapshot_) modeWindow_->update(*latestSnapshot_, std::nullopt);
    modeWindow_->show();
}

}  // namespace glim::app
