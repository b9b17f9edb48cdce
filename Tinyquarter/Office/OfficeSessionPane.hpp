#pragma once

#include "GlimCore/Adapters/SessionInterruptTarget.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Queue/ResolutionOutcome.hpp"
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"
#include "GlimScene/Layout/FloorPatch.hpp"
#include "Tinyquarter/Office/OfficeCard.hpp"
#include "Tinyquarter/Office/PaneDensity.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>

class QWidget;

namespace glim::app {

class Explanations;
class PaneWatch;

// The selected session as the pane shows it: its card, the focused waiting request with the
// answers the queue keeps for it, the roster of its team, and how much the room leaves room for.
struct PaneContent {
    std::optional<OfficeCard> card{};
    std::optional<TeamMember> team{};
    std::optional<QueueItem> item{};
    std::set<std::string> answered{};
    ApprovalQueue::Selections selections{};
    ApprovalQueue::FreeText freeText{};
    PaneDensity density{};
};

// What the pane's status line shows a notice in.
enum class NoticeTone { secondary, negative };

// What the pane asks of the office, for whichever session is selected; set by the office.
struct PaneActions {
    using OutcomeHandler = std::function<void(const ResolutionOutcome&)>;

    std::function<void()> close;
    std::function<void(const SessionID&)> selectSession;
    std::function<void(const ApprovalDecision&)> decide;
    // Both answer exactly once, also when the office is gone.
    std::function<void(const QueueItem&, ApprovalRuleMatch, OutcomeHandler)> alwaysAllow;
    std::function<void(const QueueItem&, const std::string& reason, OutcomeHandler)> denyWithReason;
    std::function<void(const std::string& question, int option)> choose;
    std::function<void(const std::string& question, const std::string& text)> freeText;
    std::function<void()> submit;

    // A session's running turn, or the sentence saying why it cannot be interrupted.
    using InterruptTargetAnswer = std::variant<SessionInterruptTarget, std::string>;
    // Both answer once, on the GUI thread; an interrupt answers none once delivered, else why not.
    std::function<void(const SessionID&, std::function<void(InterruptTargetAnswer)>)> prepareInterrupt;
    std::function<void(const SessionInterruptTarget&, std::function<void(std::optional<std::string>)>)>
        interrupt;
    std::function<void(const SessionID&, bool enabled)> setPassthrough;
    // Opens the place the shown request can be answered.
    std::function<void(const SessionOpener::Action&)> openRequest;
    std::function<void(const SessionID&)> dismissCircles;
};

// The actions the shown card offers; an empty one is not offered.
struct PaneCardActions {
    std::function<void()> copyResume;
    std::function<void()> copyID;
    std::function<void(const SessionOpener::Action&)> open;
    std::function<void()> dismiss;
    std::function<void()> passThrough;
    // Lets an errored subagent of the shown team go.
    std::function<void(const SessionID&)> dismissSubagent;
};

// The session pane beside the room. GUI thread only.
class OfficeSessionPane {
public:
    virtual ~OfficeSessionPane() = default;

    virtual void update(const PaneContent& content, PaneCardActions actions) = 0;
    // None hides the status line.
    virtual void showStatus(const std::optional<std::string>& text, NoticeTone tone) = 0;
    virtual void beginDenyWithReason() = 0;
    virtual void beginAlwaysAllow() = 0;
    // The floor the session's portrait stands on; none without a placed session.
    virtual void setFloor(const std::optional<scene::FloorPatch>& floor) = 0;
    // Placed beside the room by the office.
    virtual QWidget& widget() = 0;
    // Explain for the requests shown; none offers nothing of it. Not owned.
    virtual void setExplanations(Explanations* explanations) = 0;
    // Watch for the sessions shown; none offers nothing of it. Not owned.
    virtual void setWatch(PaneWatch* watch) = 0;

    PaneActions actions;
};

}  // namespace glim::app
