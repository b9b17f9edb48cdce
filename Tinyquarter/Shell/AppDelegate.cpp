/*
 * Runs the application shell from launch through pause and resume to exit. A normal launch takes
 * the agent-session lock, opens the instance port and then builds the status item, watchers and
 * agents; a simulation goes straight to that set-up. Fan-out, routing and menus share the live
 * surfaces and ask the shell for its current state through closures. Pausing and resuming both
 * clear the surfaces first, and the slow runtime calls go to workers. The runtime must have
 * finished starting before it is stopped, and shutdown waits for every outstanding stop only up to
 * a limit.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Shell/InstancePort.hpp"

#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

namespace glim::app {
namespace {

const sys::Log log("shell");

}  // namespace

// The initialisers after environment_ read the member, because the parameter has been moved from;
// environment_ must therefore stay declared ahead of the members that use it. The helpers get
// closures instead of values for the runtime, queue and controller, since a pause clears these and
// a copy taken here would go stale.
AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      arguments_(environment_.arguments),
      teamRosters_(std::make_shared<TeamRosterSource>(*environment_.clock)),
      fanOut_(live_, {.edition = environment_.edition,
                      .statusItem = environment_.statusItem.get(),
                      .clock = environment_.clock,
                      .timers = environment_.timers,
                      .hookWitness = hookWitness_,
                      .paused = [this] { return paused_; },
                      .hostsWindowed = [this] { return hostsWindowed(); },
                      .iconRenderer = [this] { return iconRenderer_.get(); },
                      .officeSelection =
                          [this](const std::optional<SessionID>& session) {
                              // Looked up at the time of the call: the function is assigned only
                              // in the constructor's body, after fanOut_ has been built, and it is
                              // tested in case it is empty.
                              if (focusPendingRequest) focusPendingRequest(session);
                          }}),
      routing_(
          live_,
          {.clock = environment_.clock,
           .teamRosters = teamRosters_,
           .harnessCalls = harnessCalls_.get_token(),
           .outcomeWording = environment_.surfaces.outcomeWording,
           .runtime = [this] { return runtime_; },
           .queue = [this] { return approvalQueue_; },
           .ownerStatus = [this] { return ownerStatusController_; },
           .latestSnapshot = [this]() -> const std::optional<Snapshot>& { return latestSnapshot(); },
           .paused = [this] { return paused_; },
           .showOffice = [this](const std::optional<SessionID>& session) { showOffice(session); },
           .setOwnerStatus = [this](OwnerStatus status) { setOwnerStatus(status); },
           .showOwnerStatusChoice = [this](QPointF point,
                                           QPoint screenPoint) { showOwnerStatusChoice(point, screenPoint); },
           .handoffsRead = [this](Date closedAt) { handoffsRead(closedAt); },
           .showIntegrationSetup = [this](const HarnessID& harness,
                                          const std::string& text) { showIntegrationSetup(harness, text); },
           .turnOffHarness = [this](const HarnessID& harness) { turnOffHarness(harness.rawValue); }}),
      menus_(live_, {.edition = environment_.edition,
                     .statusItem = environment_.statusItem.get(),
                     .state = [this] { return statusMenuState(); },
                     .actions = statusMenuActions(),
                     .showSettings = [this] { showSettings(); },
                     .togglePopover = [this] { togglePopover(); },
                     .firstRunInFront = [this] { return firstRunInFront(); }}),
      hotkeys_([guard = QPointer<AppDelegate>(this)](Shortcut shortcut) {
          // The QPointer becomes null once the shell is destroyed, so a key press that arrives
          // late is dropped.
          if (guard) guard->hotkeyPressed(shortcut);
      }) {
    if (environment_.defaults) {
        if (const auto saved = environment_.defaults->text("PresentationMode")) {
            // Stored text that does not parse selects the overlay; with nothing stored, the member
            // keeps its initial value.
            presentationMode_ = parsePresentationMode(*saved).value_or(PresentationMode::overlay);
        }
    }
    // std::_Exit ends the process without running destructors or exit handlers, so a runtime that
    // hangs while stopping cannot hold up the exit as well.
    if (!environment_.abandon) environment_.abandon = [] { std::_Exit(0); };
    focusPendingRequest = [this](const std::optional<SessionID>& session) {
        routing_.focusOffice(session, std::nullopt, std::nullopt);
    };
}

AppDelegate::~AppDelegate() {
    // Harmless after an explicit shutdown, because shutDown_ turns the second call into a no-op.
    shutdown();
}

std::optional<std::string> AppDelegate::watchDemoDirectory() const {
    if (!watchDemoDirectory_) return std::nullopt;
    return watchDemoDirectory_->path();
}

// Tells whether a pause is still stopping its runtime. The future is invalid until the first such
// pause, and the zero wait only polls, so the caller never blocks. A stop begun by shutdown() is
// not counted.
bool AppDelegate::stopping() const {
    return pauseStopped_.valid() &&
           pauseStopped_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// A simulation with supervise set and Watch enabled is a Watch demonstration; with either of them
// missing it is a plain simulation. Since launchWatchEnabled_ is read from the file in setUp(),
// the answer is only settled after that.
AppDelegate::LaunchMode AppDelegate::launchMode() const {
    if (!arguments_.simulate) return LaunchMode::normal;
    return launchWatchEnabled_ && arguments_.supervise ? LaunchMode::watchDemonstration
                                                       : LaunchMode::simulation;
}

SurfaceContext AppDelegate::surfaceContext() const {
    // Static, so the reference to the defaults stays valid after this call when no configuration
    // is loaded yet.
    static const Configuration defaults;
    return SurfaceContext{configuration_ ? *configuration_ : defaults, environment_.resourceDirectory};
}

void AppDelegate::quit(int status) {
    // Only passes the status on; stopping the process is left to whoever set onExit.
    if (onExit) onExit(status);
}

// Lets an object be given up from inside one of its own callbacks: the queued closure holds this
// reference until the event loop runs it, by which time the callback has returned. The closure's
// body is empty because its capture does the work.
void AppDelegate::releaseAfterReturn(std::shared_ptr<void> owned) {
    // Should the shell go first, the queued call goes with it, and `owned` then.
    QMetaObject::invokeMethod(
        this, [owned = std::move(owned)] {}, Qt::QueuedConnection);
}

void AppDelegate::launch() {
    if (!arguments_.simulate && !environment_.lockPlaces) {
        log.warning("there is no private folder for the agent-session lock; starting without it");
    }
    // Without the lock there is no instance port either, so such a copy neither asks others to
    // quit nor hears from later launches.
    if (arguments_.simulate || !environment_.lockPlaces) {
        setUp();
        return;
    }
    AgentSession::Request request{.edition = environment_.edition,
                                  .places = *environment_.lockPlaces,
                                  .sharedAgentLock = environment_.sharedAgentLock,
                                  .alerts = environment_.alerts,
                                  .clock = environment_.clock};
    AgentSession::acquire(this, std::move(request), [this](AgentSession::Result result) {
        switch (result.outcome) {
            case AgentSession::Outcome::acquired:
                break;
            case AgentSession::Outcome::reopened:
            case AgentSession::Outcome::cancelled:
                quit(0);
                return;
            case AgentSession::Outcome::failed:
                quit(1);
                return;
        }
        // Stored before the port opens, so a copy that answers on the port already holds the lock.
        lock_ = std::move(result.lock);
        try {
            // A port that fails to open costs only the reopen and quit messages; the lock is held,
            // so the launch goes on.
            instancePort_ = InstancePort::open(environment_.lockPlaces->ownPort, environment_.edition,
                                               {.reopen = [this] { reopen(); }, .quit = [this] { quit(0); }});
        } catch (const Error& error) {
            log.warning("later launches cannot reach this copy: {}", error.description());
        }
        setUp();
    });
}

void AppDelegate::setUp() {
    if (environment_.statusItem) {
        auto& item = *environment_.statusItem;
        // The handlers and the image are in place before show(), so the item never appears blank
        // or deaf to a click.
        item.onTrigger = [this] { statusItemTriggered(); };
        item.onContextMenu = [this](QPoint position) { menus_.showStatusMenu(position); };
        fanOut_.refreshStatusImage();
        item.show();
    } else {
        log.notice("no system tray on this desktop; the office window carries the status menu");
    }
    if (environment_.sleepBus) {
        sleepWatch_ = std::make_unique<desktop::SleepWatch>(
            *environment_.sleepBus, [this] { trace("system_sleep"); },
            [this] {
                trace("system_wake");
                // The strip is looked up on each wake, because a pause removes it.
                if (live_.strip) live_.strip->systemDidWake();
            });
    }
    // Passing this as the context makes Qt drop the connection when the shell is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        trace(state == Qt::ApplicationActive ? "app_active" : "app_inactive");
    });
    // Must come before beginStartUp(), since launchMode() depends on the flag. An unreadable file
    // counts as Watch switched off and does not stop the launch.
    try {
        launchWatchEnabled_ =
            ConfigurationLoader::load(environment_.configurationURL).configuration.watch.enabled;
    } catch (const std::exception&) {
        launchWatchEnabled_ = false;
    }
    beginStartUp();
}

MainTask AppDelegate::beginStartUp() {
    startAgents();
    // Nothing is awaited; the co_return is what makes this function a coroutine that yields a
    // MainTask.
    co_return;
}

void AppDelegate::startServices() {
    // A Watch demonstration leaves before the flag is set and starts no services; otherwise the
    // flag makes every later call a no-op.
    if (servicesStarted_ || launchMode() == LaunchMode::watchDemonstration) return;
    servicesStarted_ = true;
    startReporting();
    // A status that is already present is kept; only an empty one is filled with the reason
    // updates are unavailable.
    if (!updates_)
        updates_ =
            UpdateStatus{UpdateStatus::Unavailable{updateUnavailableReason(environment_.updateLaunch)}};
}

void AppDelegate::trace(const char* event) {
    if (!runtime_) return;
    // The text and the runtime pointer are both copied into the task, because the caller's pointer
    // may be gone and a pause may have cleared runtime_ by the time a worker gets to it.
    const std::string name(event);
    runOnWorker([runtime = runtime_, name] { runtime->traceRecovery(name); });
}

void AppDelegate::setOwnerStatus(OwnerStatus status) {
    if (!ownerStatusController_) return;
    // The closure keeps its own copy of the controller pointer, as the member may be reset before
    // the worker runs.
    runOnWorker([controller = ownerStatusController_, status] { controller->setStatus(status); });
}

// Switches between paused and running. Both directions take the same teardown, so a resume never
// builds on surfaces or observations tied to the previous runtime; only the last part differs,
// stopping the runtime or starting the agents.
MainTask AppDelegate::applyPause() {
    if (live_.explanation) live_.explanation->cancelAll();
    if (live_.island) live_.island->tearDown();
    live_.island.reset();
    paused_ = !paused_;
    // Remembered in a local because paused_ can flip again while the coroutine is suspended below.
    const bool pausing = paused_;
    observation_.reset();
    handoffObservation_.reset();
    fanOut_.pause();
    if (live_.popover) live_.popover->close();
    live_.popover.reset();
    if (live_.office) live_.office->select(std::nullopt);
    approvalQueue_.reset();
    // A stopped runtime's adapters are asked nothing; the resume gives the new ones.
    teamRosters_->setProvider({});
    if (live_.hud) live_.hud->hide();
    live_.hud.reset();
    if (live_.notifications) live_.notifications->reset();
    live_.notifications.reset();
    if (live_.strip) live_.strip->hide();
    live_.strip.reset();
    if (live_.office) live_.office->setExplanations(nullptr);
    // In the windowed layout an open window survives and merely shows that it is paused; in every
    // other case the office is hidden and released.
    if (!(hostsWindowed() && live_.officeWindow)) {
        if (live_.office) live_.office->hide();
        live_.office.reset();
    } else if (pausing) {
        live_.officeWindow->setPaused(true);
    }
    hotkeys_.releaseBoth();
    started_ = false;
    fanOut_.setGlyphState(GlyphState::quiet);
    fanOut_.refreshStatusImage();
    if (live_.settings) live_.settings->refreshGeneral();
    if (pausing) {
        if (runtime_) {
            // Taken at once, so a shutdown meanwhile does not stop it a second time.
            auto stopped = std::make_shared<std::promise<void>>();
            pauseStopped_ = stopped->get_future().share();
            // The exchange empties runtime_ on the GUI thread before the worker begins, so trace()
            // and shutdown() no longer see a runtime that is being stopped.
            auto stop = offMain(
                this, [stopping = std::exchange(runtime_, nullptr), started = runtimeStarted_, stopped] {
                    // A pause may come while the runtime is still starting; stop() has to wait
                    // until that is over.
                    if (started.valid()) started.wait();
                    stopping->stop();
                    stopped->set_value();
                });
            // The GUI thread stays free during the stop, and the controller is released only after
            // it.
            co_await stop;
            ownerStatusController_.reset();
        }
    } else {
        startAgents();
    }
}

void AppDelegate::togglePause() {
    applyPause();
}

// Runs once. It first cuts off what could bring in new work, such as harness calls, the instance
// port, hot keys and observations, and only then stops the runtime. It leaves lock_ alone, so
// another copy cannot take over while the runtime is still stopping.
void AppDelegate::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    harnessCalls_.request_stop();
    instancePort_.reset();
    if (live_.island) live_.island->tearDown();
    hotkeys_.releaseBoth();
    sleepWatch_.reset();
    observation_.reset();
    fanOut_.stop();
    handoffObservation_.reset();
    if (live_.notifications) live_.notifications->reset();
    stopReporting();
    // One deadline covers all stops together: with a limit of 5000 ms, a first stop that takes
    // 3000 leaves 2000 for the second.
    const auto deadline = std::chrono::steady_clock::now() + environment_.runtimeStopLimit;
    std::vector<std::shared_future<void>> stops;
    // After a pause and a quick resume, the old runtime may still be stopping while a new one
    // runs, so there can be two stops to wait for.
    if (pauseStopped_.valid()) stops.push_back(pauseStopped_);
    if (runtime_) {
        // The worker owns the runtime from here: destroying a runtime that is still stopping
        // hangs or crashes, so only the worker lets it go, once it has stopped.
        auto stopped = std::make_shared<std::promise<void>>();
        stops.push_back(stopped->get_future().share());
        runOnWorker(
            [runtime = std::exchange(runtime_, nullptr), stopped, started = runtimeStarted_]() mutable {
                if (started.valid()) started.wait();
                runtime->stop();
                // Released before the promise is fulfilled, so a ready future means the worker has
                // also let go of its runtime; the closure is mutable for this reset.
                runtime.reset();
                stopped->set_value();
            });
    }
    for (const auto& stop : stops) {
        if (stop.wait_until(deadline) != std::future_status::ready) {
            log.error("the adapter runtime did not stop within {} ms; exiting without it",
                      environment_.runtimeStopLimit.count());
            // The default never returns. A replacement that does return ends the method here,
            // leaving the demo directory in place while a runtime may still be running.
            environment_.abandon();
            return;
        }
    }
    // Comes last, once every stop has been confirmed.
    watchDemoDirectory_.reset();
}

}  // namespace glim::app
