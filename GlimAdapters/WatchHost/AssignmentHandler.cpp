/*
 * Carries out Watch requests on the host side. handle turns exceptions into failure replies, while
 * run checks that the request is still current and dispatches on its kind. assign and
 * stopWithLetter check again under mutex_, inside the store's live-agent callback, right before
 * they change the ledger. That mutex also guards active_, so a deactivation falls either before or
 * after such a change, not in the middle of it.
 */
#include "GlimAdapters/WatchHost/AssignmentHandler.hpp"

#include <chrono>
#include <exception>
#include <set>
#include <utility>

#include "GlimAdapters/WatchAssignment/Overloaded.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"

namespace glim::adapters {

namespace {

constexpr const char* expired = "The Watch request expired. Choose the watcher again.";
constexpr const char* unavailable = "The source or watcher is unavailable in the running app.";
constexpr const char* offerChanged =
    "The Watch model, destination or limits changed. Choose the watcher again.";
constexpr const char* limitsChanged = "The Watch model or limits changed. Choose the watcher again.";
constexpr const char* noWatcher = "This session has no watcher assigned.";

}  // namespace

AssignmentHandler::AssignmentHandler(std::shared_ptr<AgentStore> store,
                                     std::vector<std::shared_ptr<HarnessAdapter>> adapters,
                                     Preferences preferences, WatchLedger ledger,
                                     std::shared_ptr<const Clock> clock)
    : store_(std::move(store)),
      adapters_(std::move(adapters)),
      preferences_(std::move(preferences)),
      ledger_(std::move(ledger)),
      clock_(std::move(clock)) {}

// Waits for a ledger change that holds the mutex; once this returns, later changes are refused as
// expired. A prepare or status that has passed its first check may still finish.
void AssignmentHandler::deactivate() {
    const std::lock_guard guard(mutex_);
    active_ = false;
}

void AssignmentHandler::checkCurrentLocked(const TimedAssignmentRequest& request) const {
    const double uptime = std::chrono::duration<double>(clock_->monotonic()).count();
    if (!active_ || !(uptime < request.expiresAtUptime)) throw AdapterError::io(expired);
}

void AssignmentHandler::checkCurrent(const TimedAssignmentRequest& request) const {
    const std::lock_guard guard(mutex_);
    checkCurrentLocked(request);
}

AssignmentReply AssignmentHandler::handle(const TimedAssignmentRequest& request, std::stop_token stop) const {
    try {
        return run(request, std::move(stop));
    } catch (const std::exception& error) {
        // The text reaches the requester as a Failure, which the client's send throws again as an
        // AdapterError.
        return AssignmentReply{AssignmentReply::Failure{error.what()}};
    }
}

AssignmentReply AssignmentHandler::run(const TimedAssignmentRequest& request, std::stop_token stop) const {
    // Refuses stale requests before any work is done. The lock is released on return, so assign
    // and stopWithLetter can take it again later.
    checkCurrent(request);
    return std::visit(
        Overloaded{
            [&](const AssignmentRequest::Prepare& prepare) {
                return AssignmentReply{
                    AssignmentReply::Offer{prepareOffer(prepare.session, prepare.watcher, stop)}};
            },
            [&](const AssignmentRequest::Assign& command) { return assign(request, command, stop); },
            [&](const AssignmentRequest::StopWithLetter& command) {
                return stopWithLetter(request, command.session);
            },
            [&](const AssignmentRequest::Status&) { return status(); },
        },
        request.command.command);
}

WatchAssignmentOffer AssignmentHandler::prepareOffer(const SessionID& session, const HarnessID& watcher,
                                                     std::stop_token stop) const {
    // The callback is empty, so the call matters only for what the store does when the session has
    // no live agent.
    store_->withLiveAgent(session, [](const Agent&) {});
    const WatchPreferences preferences = preferences_();
    if (!preferences.allowsSameHarness && watcher == session.harness) throw WatchLedgerFailure::sameHarness();

    std::shared_ptr<HarnessAdapter> source;
    for (const auto& adapter : adapters_) {
        // The watched side must be declared supervisable, and an unset value counts as no. The
        // watching side, searched below, needs only a matching id.
        if (adapter->identity().id == session.harness &&
            adapter->capabilities().supervisable.value_or(false)) {
            source = adapter;
            break;
        }
    }
    std::shared_ptr<HarnessAdapter> watching;
    if (source) {
        for (const auto& adapter : adapters_) {
            if (adapter->identity().id == watcher) {
                watching = adapter;
                break;
            }
        }
    }
    if (!source || !watching) throw AdapterError::io(unavailable);

    const Date now = clock_->now();
    // Because assign also comes through here, a session that already has a selection cannot be
    // given a second one by this route.
    if (ledger_.selection(session, now)) throw WatchLedgerFailure::alreadyWatching();
    // Reaching a limit is enough to refuse: with callsPerSession 5, four earlier calls pass and
    // five do not. The first count belongs to the watched session, the second to the watcher
    // harness for the day.
    if (ledger_.calls(session) >= preferences.callsPerSession ||
        ledger_.callsToday(watcher, now) >= preferences.callsPerDay)
        throw WatchLedgerFailure::budget();

    // The adapter is asked for its provider only after the checks above, so a refused request does
    // not start that step.
    return WatchAssignmentOffer{
        .session = session,
        .provider = watching->preferredWatchProvider(preferences, std::move(stop)),
        .sourceName = source->identity().displayName,
        .watcherName = watching->identity().displayName,
        .coversHelpers = source->capabilities().reportsSubagentTree,
        .sessionLimit = preferences.callsPerSession,
        .dayLimit = preferences.callsPerDay,
        .modelOverride = preferences.letterModel(watcher.rawValue),
    };
}

AssignmentReply AssignmentHandler::assign(const TimedAssignmentRequest& request,
                                          const AssignmentRequest::Assign& command,
                                          std::stop_token stop) const {
    const WatchAssignmentOffer& offer = command.offer;
    // Builds the offer afresh and compares every field, which also repeats the harness and budget
    // checks. If dayLimit was 20 when offered and is 30 now, the commit is refused.
    if (prepareOffer(offer.session, offer.provider.harness, std::move(stop)) != offer)
        throw AdapterError::io(offerChanged);
    // Fetched again because preferences may change while prepareOffer runs. The copy compared here
    // is the one passed to the ledger, so the selection is made with the values the requester
    // agreed to.
    const WatchPreferences preferences = preferences_();
    if (preferences.letterModel(offer.provider.harness.rawValue) != offer.modelOverride ||
        offer.sessionLimit != preferences.callsPerSession || offer.dayLimit != preferences.callsPerDay)
        throw AdapterError::io(limitsChanged);
    store_->withLiveAgent(offer.session, [&](const Agent&) {
        const std::lock_guard guard(mutex_);
        // Time has passed since the check in run: a request expiring at 143.0 that entered at
        // 142.5 and spent one second on the provider is refused here. The check and the ledger
        // change share one lock, taken inside the store's callback; keep that order in new code.
        checkCurrentLocked(request);
        ledger_.select(offer.session, offer.provider, preferences, command.allowPair, std::nullopt,
                       clock_->now());
    });
    return AssignmentReply{AssignmentReply::Finished{}};
}

AssignmentReply AssignmentHandler::stopWithLetter(const TimedAssignmentRequest& request,
                                                  const SessionID& session) const {
    const WatchPreferences preferences = preferences_();
    store_->withLiveAgent(session, [&](const Agent&) {
        const std::lock_guard guard(mutex_);
        checkCurrentLocked(request);
        // One moment serves both ledger calls, so the selection is looked up and stopped as of the
        // same time.
        const Date now = clock_->now();
        const std::optional<WatchLedger::Selection> selection = ledger_.selection(session, now);
        // The empty test comes first, so selection->id is read only when there is one. A ledger
        // that declines the stop gives the same message as a missing watcher.
        if (!selection || !ledger_.requestStopLetter(selection->id, preferences, now))
            throw AdapterError::io(noWatcher);
    });
    return AssignmentReply{AssignmentReply::Finished{}};
}

// Keeps the watched sessions that are in the store's snapshot and have no parent. With A, B and C
// selected, and a snapshot of A, B as a child of A, and D, the reply holds only A. Ledger and
// store are read one after the other without mutex_, so the answer is not a single joint snapshot.
AssignmentReply AssignmentHandler::status() const {
    std::set<SessionID> watched;
    for (const WatchLedger::Selection& selection : ledger_.selections()) watched.insert(selection.session);
    AssignmentReply::LiveAssignments live;
    for (const auto& agent : store_->snapshot().agents) {
        if (!agent->info.parentSessionID && watched.contains(agent->id)) live.sessions.insert(agent->id);
    }
    return AssignmentReply{std::move(live)};
}

}  // namespace glim::adapters
