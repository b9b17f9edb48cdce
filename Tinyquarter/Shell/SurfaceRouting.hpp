#pragma once

#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Decisions/DecisionRouter.hpp"
#include "Tinyquarter/Shell/LiveSurfaces.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QObject>
#include <QPoint>
#include <QPointF>

namespace glim::app {

// Where what the user does on a surface goes: the office's decisions and answers to the decision
// router with the queue in force, a queue surface's reveal, dismissal and hand-over to a pane, an
// island entry to the office or the HUD, an interrupt or an open to the runtime or its harness.
// Each callback it fills works on what the shell holds when the user acts. GUI thread only.
class SurfaceRouting : public QObject {
    Q_OBJECT

public:
    // What the routing takes from the shell besides its surfaces; each question is asked afresh,
    // since a pause or a start-up changes the answer.
    struct Shell {
        std::shared_ptr<Clock> clock;
        // The office's teams, for the life of the shell.
        std::shared_ptr<TeamRosterSource> teamRosters;
        // Stopped at shutdown: ends the harness calls an interrupt still waits on.
        std::stop_token harnessCalls;
        // Without a wording there is no decision router and the office's decisions go nowhere.
        OutcomeWording outcomeWording;
        std::function<std::shared_ptr<adapters::Runtime>()> runtime;
        std::function<std::shared_ptr<ApprovalQueue>()> queue;
        std::function<std::shared_ptr<OwnerStatusController>()> ownerStatus;
        std::function<const std::optional<Snapshot>&()> latestSnapshot;
        std::function<bool()> paused;
        std::function<void(const std::optional<SessionID>&)> showOffice;
        std::function<void(OwnerStatus)> setOwnerStatus;
        // A click on the owner's character, at `point` of the office's content or `screenPoint`.
        std::function<void(QPointF point, QPoint screenPoint)> showOwnerStatusChoice;
        std::function<void(Date closedAt)> handoffsRead;
        std::function<void(const HarnessID&, const std::string& text)> showIntegrationSetup;
        std::function<void(const HarnessID&)> turnOffHarness;
    };

    // `surfaces` outlives the routing.
    SurfaceRouting(const LiveSurfaces& surfaces, Shell shell, QObject* parent = nullptr);

    // The office's callbacks: its decisions go to the router with the queue in force.
    void wireOffice();
    // What a queue surface leaves to the shell; the popover's hand requests over to a pane, the
    // HUD's interrupt and dismiss circles.
    void wireQueueSurface(QueueSurface& surface, bool popover);
    // Puts the session's first pending request into the office pane, opening the deny-reason editor
    // or the rule choice when asked for that request; none empties the pane.
    void focusOffice(const std::optional<SessionID>& session, std::optional<PendingRequest> denyReasonFor,
                     std::optional<PendingRequest> alwaysAllowFor);
    // An island entry was chosen: its session in the office, or its request in the HUD.
    void revealRequest(const RevealTarget& target);

private:
    void dismissSession(const SessionID& session);
    void dismissCircles(const SessionID& session);
    void setPassthrough(const SessionID& session, bool on);
    MainTask openFromOffice(SessionOpener::Action action);
    // The interrupt routes the HUD's queue surface and the office share; through the runtime, and
    // while paused they answer why not.
    PrepareInterrupt interruptPreparation();
    Interrupt interruption();
    MainTask prepareInterrupt(SessionID session, std::function<void(InterruptTargetAnswer)> done);
    MainTask interrupt(SessionInterruptTarget target, std::function<void(std::optional<std::string>)> done);
    // The reveal task: the queue's own item for the request, selected and shown in the HUD.
    // With `composing`, the HUD begins composing a rule or a reason for the request.
    MainTask showRevealed(std::shared_ptr<ApprovalQueue> queue, RevealTarget target,
                          std::optional<PaneComposition> composing = std::nullopt);
    // The popover's hand-over: the office's pane shows the request, composing a rule or a reason
    // when asked; without an office pane, the HUD's pane does.
    void answerInPane(const PendingRequest& request, std::optional<PaneComposition> composing);

    const LiveSurfaces& surfaces_;
    Shell shell_;
    std::unique_ptr<DecisionRouter> router_;
};

}  // namespace glim::app
