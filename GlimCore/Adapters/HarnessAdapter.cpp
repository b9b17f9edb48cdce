/*
 * Supplies the behaviour of a harness without the optional features: queries answer none, empty or
 * false, and actions throw an AdapterError. The watcher defaults build on one another:
 * letterModelChoices and validateLetterModel go through checkWatcherReady, which asks
 * watchProvider, so an adapter that overrides watchProvider alone gets matching answers from all
 * three. selectedLetterModel and preferredWatchProvider are not virtual; they apply the owner's
 * preferences and then call those overridable members.
 */
#include "GlimCore/Adapters/HarnessAdapter.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"

namespace glim {

namespace {

constexpr const char* cannotExplain = "This harness cannot explain scripts yet.";
constexpr const char* cannotWriteLetter = "This harness cannot write a Watch letter.";
constexpr const char* cannotSelectModel = "This watcher cannot select a different letter model.";
constexpr const char* cannotInterrupt = "Interrupt is unavailable for this session. Open it in its harness.";

// The owner's letter model for this watcher, when it applies.
std::optional<std::string> chosenLetterModel(const HarnessAdapter& adapter,
                                             const WatchPreferences& preferences) {
    // With the default of false a recorded choice is ignored. Without this gate it would reach
    // validateLetterModel, whose default rejects any model but the provider's own.
    if (!adapter.commandLineAvailable()) return std::nullopt;
    return preferences.letterModel(adapter.identity().id.rawValue);
}

}  // namespace

std::optional<ExplainProvider> HarnessAdapter::explainProvider() const {
    return std::nullopt;
}

ScriptExplanation HarnessAdapter::explainScript(const ScriptSource&, std::stop_token) {
    throw AdapterError::io(cannotExplain);
}

AsyncStream<UsageSnapshot>::Stream HarnessAdapter::usageUpdates() {
    auto [stream, continuation] = AsyncStream<UsageSnapshot>::make();
    // Finishing before the stream is handed out lets a consumer's loop end at once instead of
    // waiting for snapshots that never come.
    continuation.finish();
    // A structured binding is not moved implicitly on return, so the move has to be written out.
    return std::move(stream);
}

void HarnessAdapter::resolveApproval(const ApprovalDecision&, const ApprovalRequest&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(identity().id);
}

void HarnessAdapter::answerInput(const InputRequest&, const InputAnswer&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(identity().id);
}

void HarnessAdapter::declineInput(const InputRequest&, const std::string&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(identity().id);
}

void HarnessAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy>) {}

bool HarnessAdapter::resolvesRequests(const SessionID&) {
    // The session is ignored, so the answer is the same for all sessions; an adapter whose
    // sessions differ must override this.
    return capabilities().requestsCompletionHandoffs;
}

std::map<UUID, OutputEntry> HarnessAdapter::handoffReplies(const std::vector<AwayHandoff>&) {
    return {};
}

bool HarnessAdapter::canAnswer(const PendingRequest&) {
    return false;
}

void HarnessAdapter::passThrough(const PendingRequest&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(identity().id);
}

std::optional<SubagentTree> HarnessAdapter::subagentTree(const SessionID&, std::stop_token) {
    return std::nullopt;
}

std::optional<WatchLetterRequest> HarnessAdapter::watchLetterRequest(const SessionID&, Date,
                                                                     std::stop_token) {
    return std::nullopt;
}

std::optional<WatchProvider> HarnessAdapter::watchProvider() const {
    return std::nullopt;
}

WatchProvider HarnessAdapter::checkWatcherReady(std::stop_token) {
    // The default does no probing and ignores the stop token: having a provider counts as being
    // ready.
    if (std::optional<WatchProvider> provider = watchProvider()) return std::move(*provider);
    throw AdapterError::io(cannotWriteLetter);
}

bool HarnessAdapter::commandLineAvailable() const {
    return false;
}

WatchModelChoices HarnessAdapter::letterModelChoices(std::stop_token stopToken) {
    WatchProvider provider = checkWatcherReady(std::move(stopToken));
    return WatchModelChoices{{provider.model}, provider.model, std::nullopt};
}

WatchProvider HarnessAdapter::validateLetterModel(const std::string& model, std::stop_token stopToken) {
    // Readiness comes first, so a harness without a provider fails with cannotWriteLetter, and
    // cannotSelectModel is thrown only when a provider exists but its model differs.
    WatchProvider provider = checkWatcherReady(std::move(stopToken));
    if (provider.model != model) throw AdapterError::io(cannotSelectModel);
    return provider;
}

WatchLetter HarnessAdapter::writeWatchLetter(const WatchLetterRequest&, const std::optional<std::string>&,
                                             const WatchProvider&, const std::function<void()>&,
                                             std::stop_token) {
    throw AdapterError::io(cannotWriteLetter);
}

SessionInterruptTarget HarnessAdapter::interruptTarget(const SessionID&, std::stop_token) {
    throw AdapterError::io(cannotInterrupt);
}

void HarnessAdapter::interrupt(const SessionInterruptTarget&, std::stop_token) {
    throw AdapterError::io(cannotInterrupt);
}

std::optional<std::string> HarnessAdapter::selectedLetterModel(const WatchPreferences& preferences) const {
    // The choice is returned as recorded, without asking whether the watcher accepts it;
    // preferredWatchProvider is where it gets validated.
    if (std::optional<std::string> chosen = chosenLetterModel(*this, preferences)) return chosen;
    if (std::optional<WatchProvider> provider = watchProvider()) return std::move(provider->model);
    return std::nullopt;
}

WatchProvider HarnessAdapter::preferredWatchProvider(const WatchPreferences& preferences,
                                                     std::stop_token stopToken) {
    // Tested before anything else, so a watcher the owner switched off is never asked to prove
    // that it is ready.
    if (preferences.disabledWatchers.contains(identity().id.rawValue))
        throw WatchLedgerFailure::watcherDisabled();
    // A choice that validation rejects makes the call fail; it does not fall back to the
    // provider's own model.
    if (std::optional<std::string> chosen = chosenLetterModel(*this, preferences))
        return validateLetterModel(*chosen, std::move(stopToken));
    return checkWatcherReady(std::move(stopToken));
}

}  // namespace glim
