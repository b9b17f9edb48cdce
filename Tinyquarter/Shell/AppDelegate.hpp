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
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Net/LocalPort.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Glyph/GlyphState.hpp"
#include "Tinyquarter/Glyph/StatusGlyph.hpp"
#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Shell/AgentSession.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"
#include "Tinyquarter/Shell/MainTask.hpp"
#include "Tinyquarter/Shell/ShellSurfaces.hpp"
#include "Tinyquarter/Shell/StreamRelay.hpp"
#include "Tinyquarter/Updates/UpdateStatus.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QObject>

class QMenu;

namespace glim::sim {
class WatchDemoAdapter;
}

namespace glim::app {

// The application shell: takes the agent-session lock, builds the runtime and the interface in a
// fixed order, fans each store snapshot out to the surfaces, owns the status item and its menu,
// pauses and resumes, and shuts down within a bound. GUI thread only; the work that blocks runs
// on the task workers.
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
    const std::optional<Snapshot>& latestSnapshot() const { return latestSnapshot_; }
    const adapters::Runtime* runtime() const { return runtime_.get(); }
    // The queue the popover and the notifications answer through; none before the start-up made it.
    const std::shared_ptr<ApprovalQueue>& approvalQueue() const { return approvalQueue_; }
    bool holdsLock() const { return lock_ != nullptr; }
    std::optional<std::string> watchDemoDirectory() const;
    const std::shared_ptr<OfficeSurface>& office() const { return office_; }
    const std::shared_ptr<OfficeWindowSurface>& officeWindow() const { return modeWindow_; }
    GlyphState glyphState() const { return glyphState_; }
    std::size_t frameCounter() const { return frameCounter_; }
    const std::optional<HandoffIndicator>& visibleHandoffs() const { return visibleHandoffs_; }

    // The status item's menu as it would open now, and its click handling.
    StatusItemMenuSpec::State statusMenuState() const;
    void fillStatusMenu(QMenu& menu);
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
    const desktop::GlobalHotkey* hudHotkey() const { return hotkey_.get(); }
    const desktop::GlobalHotkey* officeHotkey() const { return officeHotkey_.get(); }
    // Another launch of this edition asked for the office.
    void reopen();
    void showOffice(const std::optional<SessionID>& session);
    // What a notification's View brings up: the queue popover, else the office.
    void showQueue();
    // The owner's choice from the status menu or the queue's status control.
    void setOwnerStatus(OwnerStatus status);
    void applySnapshot(const Snapshot& snapshot);
    void applyHandoffs(const AwayHandoffSnapshot& handoffs);
    // The image the status item shows now.
    StatusGlyph::Image statusGlyphImage() const;
    void advanceGlyphFrame();

private:
    void setUp();
    MainTask beginStartUp();
    MainTask startAgents();
    void startServices();
    void installPresentation(bool watchDemonstration);
    void showWindowedMode();
    void switchPresentationMode(PresentationMode mode);
    void showBar();
    bool hostsWindowed() const;
    void refreshStatusItem();
    void refreshStatusImage();
    void setGlyphState(GlyphState state);
    void updateAnimationTimer();
    void scheduleStripAgeTimer(const Snapshot& snapshot);
    void stripAgeTick();
    void refreshWatchCoverage();
    void showStatusMenu(QPoint position);
    void togglePopover();
    MainTask applyPause();
    void trace(const char* event);
    void installWindowActions();
    // Step 20's callbacks: the office's decisions go to the router with the queue in force.
    void wireOffice();
    bool hotkeysPossible();
    void focusOffice(const std::optional<SessionID>& session, std::optional<PendingRequest> denyReasonFor,
                     std::optional<PendingRequest> alwaysAllowFor);
    void quit(int status);
    SurfaceContext surfaceContext() const;

    Environment environment_;
    const LaunchArguments arguments_;
    std::unique_ptr<sys::FileLock> lock_;
    std::unique_ptr<sys::LocalPort> instancePort_;
    std::unique_ptr<desktop::SleepWatch> sleepWatch_;
    std::unique_ptr<QMenu> openMenu_;

    // Shared with the worker tasks that use it, so none outlives it.
    std::shared_ptr<adapters::Runtime> runtime_;
    // Ready once the runtime's start has returned: a stop must not overtake it.
    std::shared_future<void> runtimeStarted_;
    // Ready once a pause's stop has returned; shutdown waits for it within the same limit.
    std::shared_future<void> pauseStopped_;
    std::shared_ptr<ApprovalQueue> approvalQueue_;
    std::shared_ptr<OwnerStatusController> ownerStatusController_;
    std::optional<Configuration> configuration_;
    bool configurationLoaded_ = false;
    bool launchWatchEnabled_ = false;
    std::optional<sys::PrivateDirectory> watchDemoDirectory_;
    std::shared_ptr<sim::WatchDemoAdapter> watchDemoWorker_;
    // The renderer caches the pictures it makes, even when only asked for one.
    mutable std::optional<AgentIconRenderer> iconRenderer_;
    std::optional<UpdateStatus> updates_;

    std::shared_ptr<WatchSurface> watch_;
    std::shared_ptr<ExplainSurface> explanation_;
    std::shared_ptr<PopoverSurface> popover_;
    std::shared_ptr<HudSurface> hud_;
    std::shared_ptr<IslandSurface> island_;
    std::shared_ptr<NotificationsSurface> notifications_;
    std::shared_ptr<OfficeSurface> office_;
    std::shared_ptr<StripSurface> strip_;
    std::shared_ptr<OfficeWindowSurface> modeWindow_;
    std::shared_ptr<SettingsSurface> settingsWindow_;
    std::shared_ptr<ProblemReportSurface> problemWindow_;
    QMenu* windowStatusMenu_ = nullptr;

    std::unique_ptr<StreamRelay<Snapshot>> observation_;
    std::unique_ptr<StreamRelay<AwayHandoffSnapshot>> handoffObservation_;
    std::optional<Snapshot> latestSnapshot_;
    std::optional<HandoffIndicator> returnedHandoffs_;
    std::optional<HandoffIndicator> visibleHandoffs_;

    PresentationMode presentationMode_ = PresentationMode::overlay;
    GlyphState glyphState_ = GlyphState::quiet;
    std::size_t frameCounter_ = 0;
    bool barVisible_ = true;
    bool paused_ = false;
    bool started_ = false;
    bool servicesStarted_ = false;
    bool shutDown_ = false;
    std::optional<std::chrono::nanoseconds> popoverClosedAt_;
    std::unique_ptr<desktop::UiTimer> animationTimer_;
    std::unique_ptr<desktop::UiTimer> stripAgeTimer_;
    std::unique_ptr<DecisionRouter> router_;
    std::unique_ptr<desktop::GlobalHotkey> hotkey_;
    std::unique_ptr<desktop::GlobalHotkey> officeHotkey_;
    bool hotkeysUnavailableSaid_ = false;
};

}  // namespace glim::app
