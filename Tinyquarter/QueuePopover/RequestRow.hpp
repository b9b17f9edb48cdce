#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;
class Explanations;

class QueueRowView;
class TextLabel;

// What one request row is built from.
struct RequestRowContext {
    const QueueItem& item;
    bool selected = false;
    const Snapshot* snapshot = nullptr;
    Date now{};
    // The office answers questions, so options are not answered here.
    bool officeAnswers = false;
    // The host can compose an always-allow rule or a deny reason for the request.
    bool composesRule = false;
    bool composesReason = false;
    // The title of the action that opens where the request's session runs; none without a location.
    std::optional<std::string> openTitle{};
    // The owner asked to approve a destructive command: the row asks before it runs.
    bool confirming = false;
    // The session's avatar leads the row with one; the harness's colour dot without.
    AgentIconRenderer* iconRenderer = nullptr;
    // Where the request's reading stands; none offers no Explain.
    Explanations* explanations = nullptr;
};

// What the row's controls do; each acts on the row's own request.
struct RequestRowActions {
    std::function<void()> select;
    std::function<void()> approve;
    // A destructive request's "Approve…": opens the confirmation, then runs it or goes back.
    std::function<void()> askToApprove;
    std::function<void()> approveConfirmed;
    std::function<void()> cancelApproval;
    std::function<void()> deny;
    std::function<void(int option)> chooseOption;
    std::function<void()> passThrough;
    std::function<void()> alwaysAllow;
    std::function<void()> denyWithReason;
    std::function<void()> open;
    std::function<void()> explain;
};

struct RequestRow {
    QueueRowView* view = nullptr;
    // Rewritten every second with the request's wait.
    TextLabel* dwell = nullptr;
};

// One waiting request as the queue lists it: who asks and from where, how long it waited, the
// question's options or the operation, and the buttons that settle it.
RequestRow makeRequestRow(const RequestRowContext& context, const RequestRowActions& actions);

// The row's body alone: the question's prompt and options, or the operation and its file.
void addRequestBody(QVBoxLayout& column, const RequestRowContext& context, const RequestRowActions& actions);

}  // namespace glim::app
