#pragma once

#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimDesktop/Alerts/Alerts.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"
#include "GlimDesktop/Session/SleepWatch.hpp"
#include "GlimDesktop/StatusItem/StatusItem.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimReporting/Controller/ReportingController.hpp"
#include "GlimReporting/Controller/ReportingEventTap.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Net/LocalPort.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Glyph/StatusGlyph.hpp"
#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Menu/UpdateStatus.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/Shell/AgentSession.hpp"
#include "Tinyquarter/Shell/FirstRunProgress.hpp"
#include "Tinyquarter/Shell/HookWitness.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"
#include "Tinyquarter/Shell/LiveSurfaces.hpp"
#include "Tinyquarter/Shell/ShellHotkeys.hpp"
#include "Tinyquarter/Shell/ShellMenus.hpp"
#include "Tinyquarter/Shell/SurfaceFanOut.hpp"
#include "Tinyquarter/Shell/SurfaceRouting.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Tasks/StreamRelay.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QObject>

class QMenu;

namespace glim::sim {
class WatchDemoAdapter;
}

namespace glim::app {

// The application shell: takes the agent-session lock, builds the runtime and the interface in a
// fixed order, owns the surfaces and the status item, pauses and resumes, and shuts down within a
// bound. Its fan-out carries each store snapshot to the surfaces, its routing carries what the user
// does on them back, and its menus are the status item's and the office window's. GUI thread only;
// the work that blocks runs on the task workers.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    enum class LaunchMode { normal, simulation, watchDemonstration };

    struct Environment {
        AppEdition edition = AppEdition::standard;
        LaunchArguments arguments{};
        ShellSurfaces surfaces{};
        std::shared_ptr<Clock> clock = Clock::system();
        desktop::UiTimers* timers = &desktop::UiTimers::system();
        desktop::Alerts* alerts = &desktop::Alerts::system();
        std::shared_ptr<desktop::UserDefaults> defaults;
        // The app icon choice, none unless all five icons loaded.
        std::shared_ptr<AppIconSelection> appIcons;
        // None when the desktop has no tray: the office window then carries the status menu.
        std::unique_ptr<desktop::StatusItem> statusItem;
        std::optional<std::string> resourceDirectory;
        sys::Url configurationURL;
        // Where the lock and the instance ports lie; none takes no lock (as --simulate does).
        std::optional<AgentSession::Places> lockPlaces;
        bool sharedAgentLock = false;
        // logind's bus for sleep and wake; none listens to nothing.
        std::optional<QDBusConnection> sleepBus;
        // Replaces the catalogue's registry (tests); simulation and the Watch demo keep theirs.
        std::function<std::unique_ptr<AdapterRegistry>()> registry;
        // The folder the Watch demonstration's own folder is made in.
        std::string temporaryDirectory;
        UpdateLaunch updateLaunch = UpdateLaunch::developmentBuild;
        std::chrono::milliseconds runtimeStopLimit{2'000};
        // Ends the process at once when the runtime does not stop in time.
        std::function<void()> abandon;
        // Where reports go; none takes this edition's service (tests name one of their own).
        std::optional<std::string> reportingEndpoint;
        // Reports may go over plain http to a loopback host: a test's stand-in of the service.
        bool reportingOverLoopback = false;
        // The sentence beside the reporting question; none takes this edition's (tests set one).
        std::optional<std::string> reportingDisclosure;
        // Whether the island's live notification can show; none says no.
        std::function<bool()> supportsLiveActivities;
    };

    explicit AppDelegate(Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Launching finished: the lock (unless simulating), then set-up and the start-up.
    void launch();
    // Termination: the port first, then everything else; at most the stop limit for the runtime.
    void shutdown();

    // Told the status the process should end with: 0 after a quit or Cancel, 1 after the lock's
    // failure alert.
    std::function<void(int status)> onExit;
    // Puts the session's first pending request into the office pane (none empties it); run with
    // every snapshot for the office's selection.
    std::function<void(const std::optional<SessionID>&)> focusPendingRequest;

    LaunchMode launchMode() const;
    // Whether the last start-up has finished.
    bool started() const { return started_; }
    bool paused() const { return paused_; }
    // A pause's runtime stop has not returned yet.
    bool stopping() const;
    const std::optional<Snapshot>& latestSnapshot() const { return fanOut_.latestSnapshot(); }
    const adapters::Runtime* runtime() const { return runtime_.get(); }
    // For work that may outlive a pause's release of the runtime.
    std::shared_ptr<adapters::Runtime> sharedRuntime() const { return runtime_; }
    // Watch as this start-up made it; none while Watch is off.
    const std::shared_ptr<WatchSurface>& watch() const { return live_.watch; }
    const std::shared_ptr<AgentIconRenderer>& iconRenderer() const { return iconRenderer_; }
    // The Watch state changed: badges and the status menu's letter entry follow it.
    void watchChanged() { fanOut_.watchChanged(); }
    // The queue the popover and the notifications answer through; none before the start-up made it.
    const std::shared_ptr<ApprovalQueue>& approvalQueue() const { return approvalQueue_; }
    // The teams the HUD and the office show, for the life of the shell; its trees come from the
    // running adapters that keep them.
    const std::shared_ptr<TeamRosterSource>& teamRosterSource() const { return teamRosters_; }
    bool holdsLock() const { return lock_ != nullptr; }
    std::optional<std::string> watchDemoDirectory() const;
    const std::shared_ptr<OfficeSurface>& office() const { return live_.office; }
    const std::shared_ptr<OfficeWindowSurface>& officeWindow() const { return live_.officeWindow; }
    const std::shared_ptr<HudSurface>& hud() const { return live_.hud; }
    GlyphState glyphState() const { return fanOut_.glyphState(); }
    std::size_t frameCounter() const { return fanOut_.frameCounter(); }
    const std::optional<HandoffIndicator>& visibleHandoffs() const { return fanOut_.visibleHandoffs(); }

    // The status item's menu as it would open now, and its click handling.
    StatusItemMenuSpec::State statusMenuState() const;
    void fillStatusMenu(QMenu& menu) { menus_.fillStatusMenu(menu); }
    void statusItemTriggered();
    void togglePause();
    void applyLayout(OfficePresentation choice);
    OfficePresentation currentLayout() const;
    std::optional<bool> presentationHidden() const;
    void toggleVisibility();
    void toggleOffice();
    // Closes the popover and shows or hides the HUD.
    void toggleHUD();
    // Drop the hot key in force and, unless paused, grab the one the text names; a text that does
    // not parse falls back to the default (logged for the HUD's). A refused grab is logged and leaves
    // that hot key off.
    void registerHUDHotkey(const std::string& text);
    void registerOfficeHotkey(const std::string& text);
    const desktop::GlobalHotkey* hudHotkey() const { return hotkeys_.held(Shortcut::hud); }
    const desktop::GlobalHotkey* officeHotkey() const { return hotkeys_.held(Shortcut::office); }
    // Another launch of this edition asked for the office.
    void reopen();
    void showOffice(const std::optional<SessionID>& session);
    // What a notification's View brings up: the queue popover, else the office.
    void showQueue();
    // The bars' hand-off entry: the popover on the away hand-offs, the HUD put away.
    void showAwayHandoffs();
    // The owner's choice from the status menu or the queue's status control.
    void setOwnerStatus(OwnerStatus status);
    // A click on the owner's character: "Your Status" at `screenPoint` in the window, else the
    // office's own picker at `point` of its content.
    void showOwnerStatusChoice(QPointF point, QPoint screenPoint);
    // The "Your Status" menu the windowed office last popped up, while it is open.
    QMenu* openMenu() const { return menus_.openMenu(); }
    void applySnapshot(const Snapshot& snapshot) { fanOut_.applySnapshot(snapshot); }
    void applyHandoffs(const AwayHandoffSnapshot& handoffs) { fanOut_.applyHandoffs(handoffs); }
    // A queue surface showed the hand-offs of the away period that closed at `closedAt`.
    void handoffsRead(Date closedAt) { fanOut_.handoffsRead(closedAt); }
    // The integration watch's harnesses whose sessions run unseen, kept for the bars made later;
    // the first event through one's hooks asks the watch to look again.
    void setUnwatched(const UnwatchedHarnesses& harnesses) { fanOut_.setUnwatched(harnesses); }
    const UnwatchedHarnesses& unwatched() const { return fanOut_.unwatched(); }
    // Usage statistics, crash and problem reports; none under --simulate and before the first start.
    const std::shared_ptr<reporting::ReportingController>& reporting() const { return reporting_; }
    void reportProblem();
    // The first-run window's reporting page: the disclosure was seen, the user answered.
    void reportingDisclosureShown();
    void storeReportingAnswer(bool answer);
    // The settings window saved `saved` with other reporting choices.
    void reportingConsentChanged(const reporting::ReportingConsentState& consent);
    void reportSetupOutcomes(const std::vector<hooks::IntegrationSetup::Outcome>& outcomes);
    // The reporting controller finished purging the batches owed for `generation`. GUI thread.
    void usageBatchesPurged(std::int64_t generation);

    // An island entry was chosen: its session in the office, or its request in the HUD.
    void revealRequest(const RevealTarget& target) { routing_.revealRequest(target); }
    // The user sees the office: the bar with its office shown and not tucked, or the office
    // window shown, not minimised and active. X11 reports no occlusion.
    bool officeInView() const;
    // Brings the settings window up, made once, with the latest snapshot.
    void showSettings();
    // The queue surface's "turn off" for a harness: written to the configuration file, or an alert.
    void turnOffHarness(const std::string& harness);
    // While the settings window records a shortcut both global hot keys are off.
    void setHotkeyRecording(bool recording);
    // The office's preferences from the settings; nothing without an office.
    void toggleOfficeJump();
    void toggleOfficeArrivalSound();
    // The popover's "set up": the settings window on that harness's integration.
    void showIntegrationSetup(const HarnessID& harness, const std::string& text);
    // A settings or problem window closed: explanations re-read their configuration.
    void auxiliaryWindowClosed();
    SettingsContext makeSettingsContext();
    // "Resume Setup…": the first-run window in front, or a new full one once the facts are in.
    void openSetupGuide();
    // The first-run window's close: first run is complete and the presentation goes up.
    void finishFirstRun();
    // A global hot key was pressed: the tour's step while the tour runs, else the HUD or the office.
    void hotkeyPressed(Shortcut shortcut);
    // The harnesses to offer as chosen: those saved, else those the facts flag; none without either.
    std::optional<std::set<HarnessID>> pendingSetup() const;
    // The integration watch's blind harnesses whose hooks are not trusted; none when there is none.
    void setUntrustedHarnesses(const std::optional<std::set<HarnessID>>& harnesses) {
        untrusted_ = harnesses;
    }
    bool firstRunWaiting() const { return firstRunWaiting_; }
    const std::shared_ptr<FirstRunSurface>& firstRunWindow() const { return firstRunWindow_; }
    // The integration watch's newest facts, for an open first-run window.
    void integrationFactsChanged(const SettingsDiagnostics::Facts& facts);

    // The image the status item shows now.
    StatusGlyph::Image statusGlyphImage() const { return fanOut_.statusGlyphImage(); }
    void advanceGlyphFrame() { fanOut_.advanceGlyphFrame(); }

private:
    void setUp();
    MainTask beginStartUp();
    MainTask startAgents();
    // startAgents' steps, in its order. What one start hands on to its next steps, and the file as
    // the first step reads it on a worker.
    struct StartUp;
    struct ConfigurationReading;
    // A pause or a later start replaced the start's runtime: it goes no further.
    bool superseded(const StartUp& start) const;
    void takeConfiguration(StartUp& start, ConfigurationReading reading);
    void useWatchDemoProfile(StartUp& start);
    void putConfigurationInForce(StartUp& start);
    void loadArt(const StartUp& start);
    void makeRuntime(StartUp& start);
    // The simulated harnesses' registry, the environment's or the catalogue's; not the Watch
    // demonstration's own, which is made on a worker.
    std::unique_ptr<AdapterRegistry> makeRegistry(const StartUp& start) const;
    // The runtime's start, for a worker; `runtimeStarted_` is ready once it has returned.
    std::function<void()> startingRuntime(const StartUp& start);
    void readWhatRuns(StartUp& start);
    void makeWatch(const StartUp& start);
    void makeExplanations();
    // True when the simulation's scenarios want their Watch states played, on a worker.
    bool startDemonstrations(const StartUp& start);
    std::function<void()> playingScenarioWatch(const StartUp& start) const;
    void makeApprovalQueue(const StartUp& start);
    void makeOwnerStatus(const StartUp& start);
    void makePopover();
    void checkFirstRunOnce();
    void makeHud();
    void makeNotifications(const StartUp& start);
    void makeOffice();
    void shareExplanations();
    void present(const StartUp& start);
    void observe(const StartUp& start);
    void openOnFirstSession(const Snapshot& first);
    void finishStart(const StartUp& start);
    void startServices();
    void startReporting();
    // Where reports go in this launch; empty when it has no reporting service.
    std::string reportingEndpoint() const;
    // A problem report can be sent: a service, its controller and a window to send it from.
    bool problemReportAvailable() const;
    void applyReportingConsent(const Configuration& configuration);
    void stopReporting();
    // Fills `makeSettingsContext`'s context and does the work its closures ask for; in its own header.
    class SettingsContextFactory;
    // Step 18: the team source asks these adapters, by harness, for a lead's subagent tree.
    void provideTeamTrees(const std::vector<std::shared_ptr<HarnessAdapter>>& running);
    MainTask fetchSubagentTree(std::shared_ptr<HarnessAdapter> adapter, SessionID root,
                               TeamRosterSource::TreeReply reply);
    bool firstRunBuilt() const;
    std::string configurationDirectory() const;
    // Once per process, outside a simulation: holds the presentation for a new user and starts
    // the first-run task.
    void checkFirstRun();
    void firstRunTask(const Configuration& configuration, bool markerExisted, bool askReporting);
    void openFirstRunWindow(const Configuration& configuration, const SettingsDiagnostics::Facts& facts,
                            bool reportingOnly);
    FirstRunProgress& firstRunProgress();
    // The sentence beside the reporting question; none in a build without a reporting service.
    std::optional<std::string> reportingDisclosure() const;
    void releasePresentation();
    // While first run holds the start back a click only brings its window forward: true then.
    bool firstRunInFront();
    // Leaves the installation for first run to release; it does nothing once the office changed.
    void presentWhenReady(bool watchDemonstration);
    void installPresentation(bool watchDemonstration);
    void showWindowedMode();
    void switchPresentationMode(PresentationMode mode);
    void showBar();
    bool hostsWindowed() const;
    void togglePopover();
    // The status menu's items but the Watch letter's; fixed for the life of the shell.
    StatusMenuActions statusMenuActions();
    MainTask applyPause();
    void trace(const char* event);
    void quit(int status);
    SurfaceContext surfaceContext() const;
    // Keeps `owned` until the event loop's next turn, so that a closure it owns may let go of it:
    // a closure never destroys its own owner.
    void releaseAfterReturn(std::shared_ptr<void> owned);

    Environment environment_;
    const LaunchArguments arguments_;
    std::unique_ptr<sys::FileLock> lock_;
    std::unique_ptr<sys::LocalPort> instancePort_;
    std::unique_ptr<desktop::SleepWatch> sleepWatch_;

    // Shared with the worker tasks that use it, so none outlives it.
    std::shared_ptr<adapters::Runtime> runtime_;
    // Ready once the runtime's start has returned: a stop must not overtake it.
    std::shared_future<void> runtimeStarted_;
    // Ready once a pause's stop has returned; shutdown waits for it within the same limit.
    std::shared_future<void> pauseStopped_;
    std::shared_ptr<ApprovalQueue> approvalQueue_;
    std::shared_ptr<OwnerStatusController> ownerStatusController_;
    std::shared_ptr<TeamRosterSource> teamRosters_;
    std::optional<Configuration> configuration_;
    bool configurationLoaded_ = false;
    bool launchWatchEnabled_ = false;
    std::optional<sys::PrivateDirectory> watchDemoDirectory_;
    std::shared_ptr<sim::WatchDemoAdapter> watchDemoWorker_;
    // Shared with the settings window. The renderer caches the pictures it makes, even when only
    // asked for one.
    std::shared_ptr<AgentIconRenderer> iconRenderer_;
    std::optional<UpdateStatus> updates_;
    // Outlives every runtime: each one's observer feeds it, whether or not reporting has started.
    const std::shared_ptr<reporting::ReportingEventTap> reportingTap_ =
        std::make_shared<reporting::ReportingEventTap>();
    std::shared_ptr<reporting::ReportingController> reporting_;

    LiveSurfaces live_;
    // Outlives every runtime too: hears the first hook event of each harness reported unwatched.
    const std::shared_ptr<HookWitness> hookWitness_ = std::make_shared<HookWitness>();
    std::optional<std::set<HarnessID>> untrusted_;
    std::shared_ptr<ProblemReportSurface> problemWindow_;
    std::shared_ptr<FirstRunSurface> firstRunWindow_;
    bool firstRunChecked_ = false;
    bool firstRunWaiting_ = false;
    std::function<void()> pendingPresentation_;
    bool gatheringSetup_ = false;
    std::optional<std::set<HarnessID>> savedSetup_;
    std::optional<std::set<HarnessID>> factsUntrusted_;
    std::optional<FirstRunProgress> firstRunProgress_;
    // Why the configuration file could not be read at start; none when it could.
    std::optional<std::string> configurationProblem_;

    std::unique_ptr<StreamRelay<Snapshot>> observation_;
    std::unique_ptr<StreamRelay<AwayHandoffSnapshot>> handoffObservation_;

    PresentationMode presentationMode_ = PresentationMode::overlay;
    bool paused_ = false;
    bool started_ = false;
    bool servicesStarted_ = false;
    bool shutDown_ = false;
    std::optional<std::chrono::nanoseconds> popoverClosedAt_;
    // Fired at shutdown: ends the harness calls (interrupts) the shell's tasks still wait on.
    std::stop_source harnessCalls_;
    SurfaceFanOut fanOut_;
    SurfaceRouting routing_;
    ShellMenus menus_;
    ShellHotkeys hotkeys_;
};

}  // namespace glim::app
