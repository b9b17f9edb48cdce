#pragma once

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Adapters/SessionInterruptTarget.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimScene/Scene/Presentation.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/WatchBadge.hpp"
#include "Tinyquarter/Decisions/DecisionRouter.hpp"
#include "Tinyquarter/Decisions/OfficePane.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/Handoff/HandoffIndicator.hpp"
#include "Tinyquarter/Keys/Shortcut.hpp"
#include "Tinyquarter/OutcomeText/OutcomeWording.hpp"
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"
#include "Tinyquarter/SettingsStore/SettingsContext.hpp"
#include "Tinyquarter/Surfaces/UnwatchedHarness.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <QPoint>
#include <QPointF>

class QMenu;
class QWidget;

namespace glim::reporting {
class ReportingController;
}

// The interface controllers the shell creates, fans snapshots out to and shows, each reduced to
// the calls the shell makes. The shell skips a receiver whose factory is empty, as it skips one
// that does not exist yet; the controllers' own issues fill the factories in `main`.
namespace glim::app {

class TeamRosterSource;

using WatchBadges = std::map<SessionID, WatchBadge>;

class WatchSurface {
public:
    virtual ~WatchSurface() = default;
    virtual void updateAgents(const Snapshot& snapshot) = 0;
    virtual WatchBadges badges() const = 0;
    // "Read Watch letter…" or "Watch letter unavailable…", none without an unread letter.
    virtual std::optional<std::string> unreadLetterTitle() const = 0;
    virtual void showUnreadLetter() = 0;
    // Called with each session a Watch is assigned to.
    virtual void setAssignmentHandler(std::function<void(const SessionID&)> handler) = 0;
    // The running adapters Watch works with, and their harnesses, as the settings list them.
    virtual std::vector<std::shared_ptr<HarnessAdapter>> adapters() const = 0;
    virtual std::vector<HarnessIdentity> identities() const = 0;
    virtual void setPreferences(const WatchPreferences& preferences) = 0;
    // Starts a Watch of the session, or offers to stop it, in dialogs over `window`; every outcome
    // comes back as one short sentence through `report`.
    virtual void presentWatch(const SessionID& session, QWidget* window,
                              std::function<void(const std::string&)> report) = 0;
};

class Explanations;

class ExplainSurface {
public:
    virtual ~ExplainSurface() = default;
    // What the views that show waiting requests ask; the shell hands it on without using it.
    virtual std::shared_ptr<Explanations> explanations() = 0;
    virtual void applySnapshot(const Snapshot& snapshot) = 0;
    virtual void cancelAll() = 0;
    // Reads the configuration's explain choices again; an auxiliary window may have changed them.
    virtual void reloadConfiguration() = 0;
    // Who explains scripts, and for which harnesses, as the settings list them.
    virtual std::vector<ExplainProvider> providers() const = 0;
    virtual std::vector<HarnessIdentity> identities() const = 0;
};

// A session's running turn, or the sentence saying why it cannot be interrupted.
using InterruptTargetAnswer = std::variant<SessionInterruptTarget, std::string>;
// Both answer on the GUI thread; an interrupt answers none once delivered, else why not.
using PrepareInterrupt =
    std::function<void(const SessionID&, std::function<void(InterruptTargetAnswer)> done)>;
using Interrupt =
    std::function<void(const SessionInterruptTarget&, std::function<void(std::optional<std::string>)> done)>;

// What a queue surface leaves to the shell; set by the shell, the marked ones on one surface only.
struct QueueCallbacks {
    std::function<void(OwnerStatus)> onSetOwnerStatus;
    // The office, brought forward on the session.
    std::function<void(const SessionID&)> onReveal;
    std::function<void(const SessionID&)> onDismissSession;
    std::function<void(const SessionID&, bool on)> onSetPassthrough;
    // The popover's.
    std::function<void(const HarnessID&, const std::string& text)> onSetUpHarness;
    std::function<void(const HarnessID&)> onTurnOffHarness;
    std::function<void(const QueueItem&)> onRevealAlwaysAllow;
    std::function<void(const QueueItem&)> onRevealDenyReason;
    // Starts or stops a Watch of the session over the surface's window, the outcome reported.
    std::function<void(const SessionID&, QWidget* window, std::function<void(const std::string&)> report)>
        onWatch;
    // The surface shows the hand-offs of the away period that closed at `closedAt`: that period,
    // and every earlier one, has been read.
    std::function<void(Date closedAt)> onHandoffsRead;
    // The HUD's.
    std::function<void(const SessionID&)> onDismissCircles;
    PrepareInterrupt onPrepareInterrupt;
    Interrupt onInterrupt;
};

// The popover's and the HUD's queue surfaces.
class QueueSurface {
public:
    virtual ~QueueSurface() = default;
    virtual void applySnapshot(const Snapshot& snapshot) = 0;
    virtual void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) = 0;
    // The running explanations, none while the agents are paused.
    virtual void setExplanations(std::shared_ptr<Explanations> explanations) = 0;
    // The Watch started, stopped or changed what it covers: what shows it is drawn again.
    virtual void watchChanged() = 0;
    QueueCallbacks callbacks;
};

class PopoverSurface : public QueueSurface {
public:
    virtual bool isShown() const = 0;
    virtual void show() = 0;
    virtual void close() = 0;
    // Its detail switched to the away hand-offs, drawn again when shown.
    virtual void showAwayHandoffs() = 0;
    // Set by the shell: called whenever the popover closes.
    std::function<void()> onDidClose;
};

// What the HUD begins composing for a request it shows.
enum class PaneComposition { alwaysAllow, denyReason };

class HudSurface {
public:
    virtual ~HudSurface() = default;
    virtual QueueSurface& queue() = 0;
    virtual void hide() = 0;
    // Hides it when shown, else shows it on the screen under the pointer.
    virtual void toggle() = 0;
    // Shows it on the screen under the pointer with `items`, focused on the request; whether it
    // showed that request.
    virtual bool showFocused(const PendingRequestID& request, const std::vector<QueueItem>& items) = 0;
    // The same, then begins composing a rule or a reason for the request in the HUD's pane.
    virtual bool showComposing(const PendingRequestID& request, const std::vector<QueueItem>& items,
                               PaneComposition composition) = 0;
};

// What an island entry points to: a session, or one of its waiting requests.
struct RevealTarget {
    SessionID session;
    std::optional<PendingRequestID> request;

    bool operator==(const RevealTarget&) const = default;
};

class IslandSurface {
public:
    virtual ~IslandSurface() = default;
    virtual void applySnapshot(const Snapshot& snapshot) = 0;
    // Replaces the preferences in force, the settings having saved them.
    virtual void applyPreferences(const IslandPreferences& preferences) = 0;
    virtual void tearDown() = 0;
    // The office may have come into or out of view: the island need not poll for it.
    virtual void officeViewChanged() = 0;

    // Set by the shell: the requests the live notification shows, and what an entry opens.
    std::function<void(const std::set<PendingRequestID>&)> onCoverageChange;
    std::function<void(const RevealTarget&)> onOpen;
};

class NotificationsSurface {
public:
    virtual ~NotificationsSurface() = default;
    virtual void applySnapshot(const Snapshot& snapshot) = 0;
    virtual void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) = 0;
    // Forgets snapshots, alerts and reminders.
    virtual void reset() = 0;
    // The pending requests the island's live activity already shows.
    virtual void updateLiveCoverage(std::set<PendingRequestID> covered) = 0;
    // The user opened a covered approval from the island: no alert mentions it again.
    virtual void forgetAlert(const ApprovalID& approval) = 0;
    virtual void updateReminderPreferences(const ApprovalReminderPreferences& preferences) = 0;
};

// What the office reports and the shell carries into the approval queue; set by the shell.
struct OfficeDecisions {
    std::function<void(const std::optional<SessionID>&)> onSelectionChanged;
    std::function<void(const SessionID&, const ApprovalDecision&)> onDecide;
    std::function<void(const SessionID&, const DecisionRouter::AnswerOperation&)> onAnswer;
    std::function<void(const SessionID&, const PendingRequestID&)> onPassThrough;
    std::function<void(const PendingRequest&, ApprovalRuleMatch, DecisionRouter::OutcomeHandler)>
        onAlwaysAllow;
    std::function<void(const PendingRequest&, const std::string&, DecisionRouter::OutcomeHandler)>
        onDenyWithReason;
    PrepareInterrupt onPrepareInterrupt;
    Interrupt onInterrupt;
    // The selected session's, where it runs and away from the office; not for a recorded card.
    std::function<void(const SessionID&, const SessionOpener::Action&)> onOpen;
    std::function<void(const SessionID&)> onDismiss;
    std::function<void(const SessionID&, bool on)> onSetPassthrough;
    std::function<void(const SessionID&)> onDismissCircles;
};

// The office as the shell drives it, wherever it is hosted.
class OfficeSurface {
public:
    virtual ~OfficeSurface() = default;
    // Its session pane; none while the office has no pane to show decisions in.
    virtual std::shared_ptr<OfficePane> pane() { return nullptr; }
    OfficeDecisions decisions;
    virtual void update(const Snapshot& snapshot) = 0;
    // The running explanations, for its session pane; none while the agents are paused.
    virtual void setExplanations(std::shared_ptr<Explanations> explanations) = 0;
    // None clears the selection.
    virtual void select(const std::optional<SessionID>& session) = 0;
    virtual std::optional<SessionID> selectedSession() const = 0;
    virtual bool preferredHidden() const = 0;
    virtual void setPreferredHidden(bool hidden) = 0;
    // Hides it without remembering the choice.
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    // The office's own choices, which it saves and applies: characters jump rather than walk, and
    // a sound greets a visitor.
    virtual bool jumpPreference() const = 0;
    virtual void setJumpPreference(bool jump) = 0;
    virtual bool arrivalSoundPreference() const = 0;
    virtual void setArrivalSoundPreference(bool play) = 0;
    // How characters move now: as preferred, or cut while the system reduces motion.
    virtual scene::Movement sceneMovement() const = 0;
    // The office's own owner-status picker at `point` of its content, each choice handed to
    // `choose`.
    virtual void showOwnerMenu(std::function<void(OwnerStatus)> choose, QPointF point) = 0;
    // A click on the owner's character, at a point of the office's content and of the screen.
    std::function<void(QPointF point, QPoint screenPoint)> onOwnerClick;
    // The remembered choice to show or hide it changed.
    std::function<void()> onLayoutChanged;
    // The shell's team rosters, which the office's session pane lists a lead's team from.
    std::shared_ptr<TeamRosterSource> teamRosters;
};

// The floating bar with the office embedded below it.
class StripSurface {
public:
    virtual ~StripSurface() = default;
    virtual void update(const Snapshot& snapshot, std::optional<Date> ageDate) = 0;
    // When a text it shows for `snapshot` next changes with time; none when none does.
    virtual std::optional<Date> nextAgeChange(const Snapshot& snapshot, Date now) const = 0;
    virtual void setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) = 0;
    virtual void setWatchBadges(const WatchBadges& badges) = 0;
    // The harnesses whose sessions run unseen, drawn greyed in spare roster slots.
    virtual void setUnwatched(const UnwatchedHarnesses& harnesses) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isTucked() const = 0;
    virtual bool preferredHidden() const = 0;
    // Saves the choice.
    virtual void setPreferredHidden(bool hidden) = 0;
    virtual void untuck() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The machine woke from sleep.
    virtual void systemDidWake() = 0;
    // Set by the shell: called when the bar is shown, hidden, tucked or untucked, or its office
    // shown or hidden.
    std::function<void()> onShownChanged;
    // Set by the shell: a press on the hand-off entry.
    std::function<void()> onShowHandoffs;
};

// An ordinary window hosting the office.
class OfficeWindowSurface {
public:
    virtual ~OfficeWindowSurface() = default;
    virtual void update(const Snapshot& snapshot, std::optional<Date> ageDate) = 0;
    // As the floating bar's.
    virtual std::optional<Date> nextAgeChange(const Snapshot& snapshot, Date now) const = 0;
    virtual void setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) = 0;
    virtual void setWatchBadges(const WatchBadges& badges) = 0;
    // As the floating bar's.
    virtual void setUnwatched(const UnwatchedHarnesses& harnesses) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void show() = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimised() const = 0;
    // Where the shell adds its window shortcuts and, without a tray, the status menu.
    virtual QWidget* widget() = 0;
    // Set by the shell: called when the window is shown, hidden, minimised, restored, activated or
    // deactivated.
    std::function<void()> onShownChanged;
    // Set by the shell: a press on the bar's hand-off entry.
    std::function<void()> onShowHandoffs;
};

class SettingsSurface {
public:
    virtual ~SettingsSurface() = default;
    virtual void applySnapshot(const Snapshot& snapshot) = 0;
    virtual void refreshGeneral() = 0;
    // Its reporting choices read again from the configuration file and the harnesses' facts
    // gathered again: the first-run window has closed.
    virtual void refreshPrivacy() = 0;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    // Its integrations page in front, asked to set up `harness` with the queue's `text`.
    virtual void setUpIntegration(const HarnessID& harness, const std::string& text) = 0;
};

class ProblemReportSurface {
public:
    virtual ~ProblemReportSurface() = default;
    // Centred, in front, the application activated.
    virtual void show() = 0;
    // Set by the shell: called when the window closes.
    std::function<void()> onClose;
};

// The first-run window, with the office tour it may run.
class FirstRunSurface {
public:
    virtual ~FirstRunSurface() = default;
    // The tour when it runs, else the window, centred and in front.
    virtual void show() = 0;
    virtual bool tourRunning() const = 0;
    // A global hot key pressed while the tour runs: the tour's step for that shortcut.
    virtual void tourShortcutPressed(Shortcut shortcut) = 0;
    // Newer facts, from the integration watch.
    virtual void applyFacts(const SettingsDiagnostics::Facts& facts) = 0;

    // Set by the shell.
    std::function<bool(Shortcut)> alreadyRegistered;
    std::function<void(const SettingsDiagnostics::Facts&)> onFacts;
    std::function<void()> onReportingShown;
    std::function<void(bool answer)> onReportingAnswer;
    std::function<void(const std::vector<hooks::IntegrationSetup::Outcome>&)> onSetupOutcomes;
    // The harnesses chosen so far, or none once setup is done; set only on a full window. The
    // reason when it could not be saved.
    std::function<std::optional<std::string>(const std::optional<std::set<HarnessID>>&)> onProgress;
    std::function<void()> onClose;
};

struct FirstRunRequest {
    const Configuration& configuration;
    SettingsDiagnostics::Facts facts;
    // Only the reporting question.
    bool reportingOnly = false;
    // The harnesses to offer as chosen; none for a reporting-only window.
    std::optional<std::set<HarnessID>> pending;
    // The sentence beside the reporting question; none in a build without a reporting service,
    // which asks nothing.
    std::optional<std::string> disclosure;
    // "Glimagents could not read …" when the configuration file was unreadable at start.
    std::optional<std::string> configurationProblem;
    // The folder of the configuration file, named when saving there fails.
    std::string configurationDirectory;
};

// What a factory is given: the configuration in force and where the shipped art lies.
struct SurfaceContext {
    const Configuration& configuration;
    std::optional<std::string> resourceDirectory;
};

struct ShellSurfaces {
    std::function<std::shared_ptr<WatchSurface>(const SurfaceContext&)> watch;
    std::function<std::shared_ptr<ExplainSurface>(const SurfaceContext&)> explain;
    std::function<std::shared_ptr<PopoverSurface>(const SurfaceContext&)> popover;
    std::function<std::shared_ptr<HudSurface>(const SurfaceContext&)> hud;
    std::function<std::shared_ptr<IslandSurface>(const SurfaceContext&)> island;
    std::function<std::shared_ptr<NotificationsSurface>(const SurfaceContext&)> notifications;
    std::function<std::shared_ptr<OfficeSurface>(const SurfaceContext&)> office;
    std::function<std::shared_ptr<StripSurface>(OfficeSurface& office)> strip;
    std::function<std::shared_ptr<OfficeWindowSurface>(const std::shared_ptr<OfficeSurface>& office)>
        officeWindow;
    std::function<std::shared_ptr<SettingsSurface>(SettingsContext context)> settings;
    // Given the reporting controller and where this launch's helper should be.
    std::function<std::shared_ptr<ProblemReportSurface>(reporting::ReportingController&,
                                                        const std::optional<std::string>& helper)>
        problemReport;
    std::function<std::shared_ptr<FirstRunSurface>(const FirstRunRequest&)> firstRun;
    // Gathers the set-up facts for `configuration` off the GUI thread and answers on it. Without
    // it, or without the first-run window, first run never starts and the office shows.
    std::function<void(const Configuration& configuration,
                       std::function<void(SettingsDiagnostics::Facts)> done)>
        gatherSetupFacts;
    // Hands facts gathered elsewhere to the integration watch; absent without a watch.
    std::function<void(const SettingsDiagnostics::Facts&)> integrationFacts;
    // The queue surface's sentence for each outcome; without it the office's decisions go nowhere.
    OutcomeWording outcomeWording;
    // Asks the integration watch for fresh facts: before the popover shows and after a harness was
    // turned off. Absent without a watch.
    std::function<void()> refreshIntegrationWatch;
};

}  // namespace glim::app
