#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

namespace glim::app {

class AgentIconRenderer;
class Colour;
class SessionPaneView;

// The HUD's session pane in its detail rail: the office's `SessionPaneView`, shown in place of
// the read-only session detail when the pinned session waits on the owner, can be interrupted or
// goes in circles. It answers the request it shows on the queue and says how that went on the
// pane's status line; a composition or a key asked for before the pane shows its request waits
// for it. The queue surface owns it and hands it what it reads and does as closures.
class HudSessionPaneHost : public QObject {
public:
    struct Setup {
        // The surface's, which holds it while the host lives; the host shares it only with the
        // work it runs on it.
        std::weak_ptr<ApprovalQueue> queue;
        AgentIconRenderer* iconRenderer = nullptr;
        desktop::UiTimers* timers = nullptr;
        SessionOpener* opener = nullptr;
        // Starts and stops a Watch from the pane, which offers none without it.
        PaneWatch* watch = nullptr;
        std::shared_ptr<const Clock> clock;

        // What the surface knows now.
        std::function<const Snapshot*()> snapshot;
        std::function<std::optional<SessionID>()> pinnedSession;
        std::function<std::optional<SessionID>()> detailSession;
        // The detail's session as its team knows it; none outside a team.
        std::function<std::optional<TeamMember>()> team;

        // What the surface does for the pane.
        // The keys the pane leaves.
        std::function<void(Key)> hostKey;
        std::function<void()> close;
        std::function<void(const SessionID&)> pin;
        std::function<void(const SessionOpener::Action&)> open;
        std::function<void()> copyResume;
        std::function<void()> copyIdentifier;
        std::function<void(const SessionID&)> dismissCircles;
        std::function<void(const std::string& text, const Colour& colour)> showMessage;
        // Reads the queue again after an answer.
        std::function<void()> reload;
        // A settled answer may close the HUD, unless the owner did something since `revision`.
        std::function<void(const ResolutionOutcome&, std::uint64_t revision)> dismissIfEmptied;
        std::function<std::uint64_t()> revision;
    };

    // The shell's closures as the surface holds them at a refresh; an empty one is not offered.
    struct ShellActions {
        PrepareInterrupt prepareInterrupt;
        Interrupt interrupt;
        std::function<void(const SessionID&, bool on)> setPassthrough;
        std::function<void(const SessionID&)> dismissCircles;
        // Lets a failed session go; none while the shell cannot dismiss.
        std::function<void(const SessionID&)> dismissFailed;
    };

    explicit HudSessionPaneHost(Setup setup);

    // Owned by the rail's tree once the rail holds it.
    SessionPaneView& pane() const { return *pane_; }
    // The rail shows the pane in place of the read-only session detail.
    bool shows() const { return shows_; }

    // Shows the inspected `card` and the pinned session's waiting request among `items`, the
    // rendered `selection` when it is the session's; none when nothing of the session waits.
    // `reporting`: the rail shows a finished subagent's report. A question's answers are read from
    // the queue after.
    void refresh(const std::optional<SessionCard>& card, const std::vector<QueueItem>& items,
                 const std::optional<QueueItem>& selection, bool reporting, const ShellActions& shell);
    // The pane's live log of a session of the snapshot; none for a session not in it.
    std::optional<SessionLog> sessionLogOf(const SessionID& session) const;

    // Begins `composition`, or hands `key` to the pane, once the pane shows `request`.
    void composeWhenShown(const PendingRequestID& request, PaneComposition composition);
    void keyWhenShown(const PendingRequestID& request, Key key);
    // Does what waited for the request the pane now shows.
    void composeIfShown();
    // Nothing waits for the pane any more.
    void forgetWaiting();
    // A reason's field is to open once the pane shows its request.
    bool awaitsReason() const {
        return composeWhenShown_ && composeWhenShown_->second == PaneComposition::denyReason;
    }

private:
    using PaneOperation = std::function<ResolutionOutcome(ApprovalQueue&, const QueueItem&)>;

    std::shared_ptr<ApprovalQueue> queue() const { return setup_.queue.lock(); }

    // What the pane offers for every card; dismissing with `dismissFailed` when the shell can.
    PaneCardActions cardActions(std::function<void(const SessionID&)> dismissFailed = {});
    void syncQuestionState(SessionCard card, QueueItem item);
    void update(const std::optional<SessionCard>& card, const std::optional<QueueItem>& item,
                const std::set<std::string>& answered, const ApprovalQueue::Selections& selections,
                const ApprovalQueue::FreeText& freeText);
    // The pane shows this request of the pinned session.
    bool showsRequest(const PendingRequestID& request, const SessionID& session) const;
    // One answer of the pane, run on the queue; `mayDismiss` lets a settled one close the HUD.
    void runAction(PaneOperation operation, bool mayDismiss);
    void allow(const QueueItem& item, ApprovalRuleMatch match, PaneActions::OutcomeHandler reply);
    void deny(const QueueItem& item, const std::string& reason, PaneActions::OutcomeHandler reply);
    // The pane moves on to the session's next request, and its status line with it: the surface's
    // message line says what became of this one.
    void reportSettled(const ResolutionOutcome& outcome);

    Setup setup_;
    SessionPaneView* pane_ = nullptr;
    bool shows_ = false;
    std::optional<std::pair<PendingRequestID, PaneComposition>> composeWhenShown_;
    std::optional<std::pair<PendingRequestID, Key>> keyWhenShown_;
};

}  // namespace glim::app
