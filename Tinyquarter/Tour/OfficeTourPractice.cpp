/*
 * Builds a self-contained world for one tour step and keeps what the tour needs to draw it. The
 * constructor makes a store and a queue on one clock, feeds the store ordinary agent events, then
 * captures a snapshot and the queue's items. card and makePane read those captured values and not
 * the live store, so they go on showing the state at construction after the request has been
 * decided.
 */
#include "Tinyquarter/Tour/OfficeTourPractice.hpp"

#include "GlimCore/Risk/RiskClassifier.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Tour/PracticeResolver.hpp"

namespace glim::app {

namespace {

sys::Url practiceFolder() {
    // The result is dereferenced without a check, so the literal must stay a URL that parseUrl
    // accepts.
    return *sys::parseUrl("file:///Practice/");
}

AgentEvent practiceEvent(const SessionID& session, AgentEventKind kind, Date now) {
    return AgentEvent{.session = session, .kind = std::move(kind), .timestamp = now, .observedAt = now};
}

}  // namespace

// The index keeps sessions apart even when two cast members share a harness id: the first two
// entries get "practice-0" and "practice-1".
SessionID OfficeTourPractice::practiceSession(const HarnessIdentity& member, std::size_t index) {
    return SessionID{member.id, "practice-" + std::to_string(index)};
}

std::string OfficeTourPractice::practiceCommand(OfficeTourStep step) {
    return step == OfficeTourStep::hudRequest ? "echo 'Hello, HUD!'" : "echo 'Hello, office!'";
}

OfficeTourPractice::OfficeTourPractice(const std::vector<HarnessIdentity>& cast, OfficeTourStep step,
                                       std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)) {
    // clock_ is already set by the initializer list. Store, queue and event times all use it, so a
    // clock passed in governs the whole practice.
    store_ = AgentStore::make(AgentStore::Settings{.historyPersistence = nullptr,
                                                   .historyClassifier = RiskClassifier{},
                                                   .circlesThresholds = CirclesThresholds{6, 8, 30},
                                                   .stallThreshold = 600,
                                                   .clock = clock_});
    // The store's registrations and the resolver get the same capabilities, so the two can't
    // disagree about what a practice harness supports.
    const AdapterCapabilities capabilities = PracticeResolver::practiceCapabilities();
    queue_ = std::make_shared<ApprovalQueue>(
        store_, std::make_shared<PracticeResolver>(capabilities), RiskClassifier{},
        [](OwnerStatus) { return std::optional<std::string>(); }, nullptr, clock_);

    // Read once, so that all sessions and events carry the same instant.
    const Date now = clock_->now();
    const bool asks = step == OfficeTourStep::request || step == OfficeTourStep::hudRequest;
    for (std::size_t i = 0; i < cast.size(); ++i) {
        // Order matters for each member: the harness is registered, its session is started, and
        // only then does an event refer to that session.
        store_->registerHarness(cast[i], capabilities);
        const SessionID session = practiceSession(cast[i], i);
        SessionInfo info{.id = session,
                         .workingDirectory = practiceFolder(),
                         .repositoryRoot = practiceFolder(),
                         .startedAt = now,
                         .title = i == 0 ? std::optional<std::string>("Office tour") : std::nullopt};
        store_->apply(
            practiceEvent(session, AgentEventKind{AgentEventKind::SessionStarted{std::move(info)}}, now));
        // With a cast of three at the request step, member 0 gets Blocked and members 1 and 2 get
        // TurnStarted; at the move step all three get TurnStarted. An empty cast produces no
        // request at any step.
        if (i == 0 && asks) {
            const std::string command = practiceCommand(step);
            ApprovalRequest request = ApprovalRequest::make({.id = ApprovalID{"practice"},
                                                             .session = session,
                                                             .operation = command,
                                                             .toolName = "Bash",
                                                             .shellCommand = command,
                                                             .summary = "Print a greeting",
                                                             .requestedAt = now,
                                                             .answerable = true});
            store_->apply(
                practiceEvent(session, AgentEventKind{AgentEventKind::Blocked{std::move(request)}}, now));
        } else {
            store_->apply(practiceEvent(session, AgentEventKind{AgentEventKind::TurnStarted{}}, now));
        }
    }
    // Both captures come after the loop, so they reflect every event applied above.
    snapshot_ = store_->snapshot();
    items_ = queue_->refresh();
}

SessionCard OfficeTourPractice::card(const Agent& agent) const {
    // The snapshot stays as captured, while the time is read anew on each call.
    return SessionCard::build(agent, snapshot_, clock_->now());
}

std::unique_ptr<SessionPaneView> OfficeTourPractice::makePane(AgentIconRenderer* renderer, int width,
                                                              int height) const {
    auto pane = std::make_unique<SessionPaneView>(renderer);
    pane->setGeometry(0, 0, width, height);
    std::optional<SessionCard> shown;
    const std::optional<QueueItem> item =
        items_.empty() ? std::nullopt : std::optional<QueueItem>(items_.front());
    // The request's session id links the queue item to its agent. If no agent matches, the card
    // stays empty but the item is still passed to the pane.
    if (item)
        for (const auto& agent : snapshot_.agents)
            if (agent->id == item->request.session()) {
                shown = card(agent.get());
                break;
            }
    pane->update(shown, item, {}, {}, {}, PaneDensity{});
    return pane;
}

}  // namespace glim::app
