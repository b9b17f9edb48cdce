#pragma once

#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"
#include "Tinyquarter/Decisions/OfficePane.hpp"
#include "Tinyquarter/OutcomeText/OutcomeWording.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>

namespace glim::app {

// Carries what the user decided in the office into the approval queue and the outcome back to
// the office. Every decision is one task: refresh, pick the session's first row, one queue
// operation, the worded outcome, then the pane refocused on what is pending now. A task keeps
// the queue and the office it started with; queue calls run on the workers.
class DecisionRouter : public QObject {
    Q_OBJECT

public:
    using Queue = std::shared_ptr<ApprovalQueue>;
    using Office = std::shared_ptr<OfficePane>;
    using OutcomeHandler = std::function<void(const ResolutionOutcome&)>;

    struct Choose {
        std::string question;
        int option = 0;
    };
    struct Type {
        std::string question;
        std::string text;
    };
    struct Submit {};
    using AnswerOperation = std::variant<Choose, Type, Submit>;

    // The shown sentence when a request left the queue between the click and the task.
    static constexpr const char* noLongerPending = "no longer pending";

    explicit DecisionRouter(OutcomeWording wording, QObject* parent = nullptr);

    // What the always-allow and deny-with-reason handlers answer without a queue.
    static ResolutionOutcome unavailable(const PendingRequest& request);

    // Shows the session's first row in the pane; opens the deny-reason editor or the rule choice
    // when asked for that very request.
    MainTask focus(Queue queue, Office office, SessionID session,
                   std::optional<PendingRequest> denyReasonFor = {},
                   std::optional<PendingRequest> alwaysAllowFor = {});
    MainTask answer(Queue queue, Office office, SessionID session, AnswerOperation operation);
    MainTask decide(Queue queue, Office office, SessionID session, ApprovalDecision decision);
    // Only while the office shows that request of that session and it can be handed back here.
    void passThrough(const Queue& queue, const Office& office, const SessionID& session,
                     const PendingRequestID& request);
    // Without a queue both answer `unavailable` at once; without an office nothing is refocused.
    MainTask alwaysAllow(Queue queue, Office office, PendingRequest request, ApprovalRuleMatch match,
                         OutcomeHandler done);
    MainTask denyWithReason(Queue queue, Office office, PendingRequest request, std::string reason,
                            OutcomeHandler done);
    // A request chosen elsewhere: selected in the queue and handed to `found` with the fresh rows,
    // only when the queue still holds it for that session and is still the current one.
    MainTask reveal(Queue queue, std::function<Queue()> current, PendingRequestID request, SessionID session,
                    std::function<void(const QueueItem&, const std::vector<QueueItem>&)> found);

private:
    MainTask passThroughTask(Queue queue, Office office, SessionID session, QueueItem item);
    void showOutcome(OfficePane& office, const ResolutionOutcome& outcome, bool warnUnlessPositive) const;

    const OutcomeWording wording_;
};

}  // namespace glim::app
