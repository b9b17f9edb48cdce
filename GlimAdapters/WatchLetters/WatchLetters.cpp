/*
 * Carries a checkpoint from the ledger lookup to a stored letter or a stored reason for having
 * none. handle finds the selection and drops outdated requests, writeLetter gathers the evidence
 * and has the watcher write, and reserveAttempt is the callback through which an attempt is
 * counted. What writeLetter throws, cancellation aside, goes through failureReason to
 * recordFailure. pollStopLetters runs as a loop of its own that writes nothing and only puts stop
 * requests on the channel. The ledger and the preferences can change meanwhile, so they are read
 * again at the steps that depend on them.
 */
#include "GlimAdapters/WatchLetters/WatchLetters.hpp"

#include <limits>
#include <map>
#include <utility>
#include <variant>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::adapters {
namespace {

// Built on first use, so logging does not depend on the initialization order of other translation
// units.
const sys::Log& runtimeLog() {
    static const sys::Log log("runtime");
    return log;
}

constexpr const char* handoffUnavailable = "The agent\u2019s Away handoff was unavailable. No letter.";
constexpr const char* providerUnavailable =
    "The chosen Watch provider is unavailable or its settings changed. Select it again.";
constexpr const char* providerChanged = "The Watch provider, model or destination changed. Select it again.";
constexpr const char* modelChanged = "The Watch letter model changed. Select it again.";
constexpr const char* interrupted =
    "The final Watch letter was interrupted. An attempt was already reserved.";
constexpr const char* couldNotWrite = "The watcher could not write a letter.";

// Later than any selection's start, so the lookup finds whatever the session has.
constexpr Date distantFuture{std::numeric_limits<double>::max()};

void logLedgerFailure(const std::exception& failure) {
    runtimeLog().error("glim: the Watch ledger could not be updated: {}", failure.what());
}

// Returns the first match in list order, or null. With `supervisable` set, an adapter that leaves
// the capability unstated counts as lacking it, and the search goes on past it.
std::shared_ptr<HarnessAdapter> adapterOf(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                                          const HarnessID& harness, bool supervisable) {
    for (const auto& adapter : adapters) {
        if (adapter->identity().id != harness) continue;
        if (!supervisable || adapter->capabilities().supervisable.value_or(false)) return adapter;
    }
    return nullptr;
}

}  // namespace

WatchLetters::WatchLetters(Parts parts) : parts_(std::move(parts)) {}

void WatchLetters::handle(const Checkpoint& checkpoint, std::stop_token stop) const {
    // A started session goes to the repository rules, which may create its selection, so the
    // lookup of an existing one below is skipped.
    if (const auto* started = std::get_if<Checkpoint::Started>(&checkpoint.value)) {
        applyRepositoryRule(started->info, started->at, std::move(stop));
        return;
    }
    const SessionID session = checkpoint.session();
    const Date at = checkpoint.at();
    std::optional<Selection> selection;
    try {
        selection = parts_.ledger.selection(session, at);
    } catch (const std::exception& failure) {
        logLedgerFailure(failure);
        return;
    }
    // Not watched, or watched only from a later moment.
    if (!selection) return;

    if (const auto* stopLetter = std::get_if<Checkpoint::StopRequested>(&checkpoint.value)) {
        // A stop request may be outdated once it is handled: the session may have a newer
        // selection with another id, or the request another moment. Either difference drops it,
        // and polling offers what the ledger holds now.
        if (stopLetter->assignment != selection->id || selection->stopLetterAt != stopLetter->at) return;
        // A request already marked as started has had its attempt reserved, so it is closed with
        // the interrupted sentence instead of being written a second time.
        if (selection->stopLetterStarted == true) {
            try {
                parts_.ledger.recordEndNote(*selection, std::nullopt, std::string(interrupted), at);
            } catch (const std::exception& failure) {
                logLedgerFailure(failure);
            }
            return;
        }
    } else if (selection->stopLetterAt) {
        // The pending stop letter is written through its own checkpoint.
        return;
    }

    try {
        writeLetter(*selection, checkpoint, std::move(stop));
    } catch (const CancellationError&) {
    } catch (...) {
        recordFailure(*selection, checkpoint, failureReason(std::current_exception(), session));
    }
}

// Selects the rule's watcher for a new session only if the session has no selection, the watcher's
// adapter exists, the preferences permit it and its preferred provider still equals the one in the
// rule. Any mismatch returns without a log line; errors other than the two expected refusals are
// logged.
void WatchLetters::applyRepositoryRule(const SessionInfo& info, Date at, std::stop_token stop) const {
    if (info.parentSessionID || !info.repositoryRoot) return;
    try {
        const auto rule = parts_.ledger.repositoryRule(info.id.harness, info.repositoryRoot->text(), at);
        if (!rule || parts_.ledger.selection(info.id, distantFuture)) return;
        const HarnessID& watcherHarness = rule->provider.harness;
        const auto watcher = adapterOf(parts_.adapters, watcherHarness, false);
        if (!watcher) return;
        const WatchPreferences first = parts_.preferences();
        if ((!first.allowsSameHarness && info.id.harness == watcherHarness) ||
            first.disabledWatchers.contains(watcherHarness.rawValue))
            return;
        if (watcher->preferredWatchProvider(first, stop) != rule->provider) return;
        if (stop.stop_requested()) throw CancellationError();
        // The letter model may change while the provider is being looked up. A second reading with
        // another model drops the rule for this session; otherwise the selection is made with the
        // newer preferences.
        const WatchPreferences second = parts_.preferences();
        if (first.letterModel(watcherHarness.rawValue) != second.letterModel(watcherHarness.rawValue)) return;
        parts_.ledger.selectByRepositoryRule(*rule, info.id, at, second);
    } catch (const WatchLedgerFailure& failure) {
        // A session that is already watched and a refusal for budget are ordinary outcomes of a
        // rule, so they are not logged as errors.
        if (failure.failureCase() == WatchLedgerFailure::Case::alreadyWatching ||
            failure.failureCase() == WatchLedgerFailure::Case::budget)
            return;
        runtimeLog().error("glim: Watch could not apply a repository rule: {}", failure.what());
    } catch (const std::exception& failure) {
        runtimeLog().error("glim: Watch could not apply a repository rule: {}", failure.what());
    }
}

// The steps run from cheap to costly: the checkpoint, the budget and provider checks, the
// evidence, then the watcher. An exception at any step leaves before anything is stored here, and
// handle decides what to record.
void WatchLetters::writeLetter(const Selection& selection, const Checkpoint& checkpoint,
                               std::stop_token stop) const {
    const Date at = checkpoint.at();
    const AwayHandoff* record = nullptr;
    const Checkpoint::Ended* ended = std::get_if<Checkpoint::Ended>(&checkpoint.value);
    if (const auto* handoff = std::get_if<Checkpoint::Handoff>(&checkpoint.value)) {
        record = &handoff->record;
        // All three tests are needed: a ready record may still have no summary, and an empty one
        // counts as none. The dereference below the first two relies on their order.
        if (record->state != AwayHandoff::State::ready || !record->summary || record->summary->empty())
            throw AdapterError::io(handoffUnavailable);
    } else if (ended && !ended->mayWrite) {
        // Ends the watch without an end note.
        parts_.ledger.recordEndNote(selection, std::nullopt, std::nullopt, at);
        return;
    }
    // Stays empty for end and stop checkpoints, whose letters rest on the gathered evidence alone.
    const std::optional<std::string> handoffText = record ? record->summary : std::nullopt;

    // Thrown before any adapter is asked; failureReason turns it into a sentence with the time at
    // which watching stopped.
    if (selection.budgetStoppedAt) throw WatchLedgerFailure::budget();
    const WatchPreferences preferences = parts_.preferences();
    // The watched harness must be supervisable because it supplies the evidence. The watcher only
    // has to be present, as its provider is compared next.
    const auto source = adapterOf(parts_.adapters, selection.session.harness, true);
    const auto watcher = adapterOf(parts_.adapters, selection.provider.harness, false);
    if (!source || !watcher) throw AdapterError::io(providerUnavailable);
    if (watcher->preferredWatchProvider(preferences, stop) != selection.provider)
        throw AdapterError::io(providerChanged);

    const auto gathered = source->watchLetterRequest(selection.session, at, stop);
    if (!gathered) throw WatchLetterRequestFailure::missingEvidence();
    // Before any attempt is spent: a session too large even once reduced costs none. The watchers
    // never reduce, so they are handed what fits.
    const WatchLetterRequest request = gathered->promptWithinLimits(handoffText);

    // The callback refuses an attempt by throwing. It captures local variables by reference, so it
    // must not be kept or called after writeWatchLetter returns.
    WatchLetter letter = watcher->writeWatchLetter(
        request, handoffText, selection.provider, [&] { reserveAttempt(selection, at, preferences, stop); },
        stop);
    // These fields come from the selection and the watched side and replace whatever the watcher
    // put there. Only an end checkpoint carries a title.
    letter.watchedSince = selection.startedAt;
    letter.sourceHarnessName = source->identity().displayName;
    if (ended) letter.sessionTitle = ended->title;
    // The stop may have fired while the watcher was writing; past this point the letter is stored.
    if (stop.stop_requested()) throw CancellationError();

    if (record) {
        parts_.inbox->attachWatchLetter(letter, *record);
    } else {
        // An end note carries a letter or a reason: here a letter alone, in recordFailure a reason
        // alone, and for an end that may not write, neither.
        parts_.ledger.recordEndNote(selection, letter, std::nullopt, at);
    }
}

// Repeats the checks that may have gone out of date since writeLetter began, then counts the
// attempt in the ledger. Returning normally is the permission to go on; every refusal is an
// exception.
void WatchLetters::reserveAttempt(const Selection& selection, Date at, const WatchPreferences& earlier,
                                  const std::stop_token& stop) const {
    if (stop.stop_requested()) throw CancellationError();
    const WatchPreferences preferences = parts_.preferences();
    const std::string& watcher = selection.provider.harness.rawValue;
    // If writeLetter began with model A and the preferences now name B, this throws before
    // recordCall, so no attempt is counted.
    if (preferences.letterModel(watcher) != earlier.letterModel(watcher))
        throw AdapterError::io(modelChanged);
    if (!preferences.allowsSameHarness && selection.session.harness == selection.provider.harness)
        throw WatchLedgerFailure::sameHarness();
    // A stale attempt (the selection is gone or changed, this moment is counted, the stop letter
    // started) is not the owner's concern: it ends the letter like a stop.
    if (!parts_.ledger.recordCall(selection, at, preferences, parts_.clock->now())) throw CancellationError();
}

// Rethrows the stored exception to sort it by type. The known kinds give their own description to
// the owner; other exceptions get a general sentence, with the text of a standard one going to the
// log. The specific catches must stay above std::exception, or their sentences could be lost.
std::string WatchLetters::failureReason(const std::exception_ptr& failure, const SessionID& session) const {
    try {
        std::rethrow_exception(failure);
    } catch (const WatchLedgerFailure& error) {
        if (error.failureCase() != WatchLedgerFailure::Case::budget) return error.description();
        try {
            // The selection held by the caller may predate the stop, so the time is read from the
            // ledger again. Without a time, or if the lookup fails, the plain description below is
            // used.
            const auto stopped = parts_.ledger.selection(session, distantFuture);
            if (stopped && stopped->budgetStoppedAt)
                return "Watching stopped at " + parts_.timeOfDay.format(*stopped->budgetStoppedAt) +
                       " when it reached its letter attempt limit. No letter.";
        } catch (const std::exception& lookup) {
            runtimeLog().warning("glim: the time Watch stopped could not be read: {}", lookup.what());
        }
        return error.description();
    } catch (const WatchLetterRequestFailure& error) {
        return error.description();
    } catch (const ScriptExplainError& error) {
        return error.description();
    } catch (const AdapterError& error) {
        return error.description();
    } catch (const std::exception& error) {
        runtimeLog().warning("glim: the watcher could not write a letter: {}", error.what());
        return couldNotWrite;
    } catch (...) {
        return couldNotWrite;
    }
}

void WatchLetters::recordFailure(const Selection& selection, const Checkpoint& checkpoint,
                                 const std::string& reason) const {
    // This is the last step of handling a failure, so an error while storing the reason is logged
    // and goes no further.
    try {
        if (const auto* handoff = std::get_if<Checkpoint::Handoff>(&checkpoint.value)) {
            // The watch goes on: the session's end decides it.
            parts_.inbox->markWatchLetterUnavailable(reason, handoff->record);
        } else {
            parts_.ledger.recordEndNote(selection, std::nullopt, reason, checkpoint.at());
        }
    } catch (const std::exception& failure) {
        logLedgerFailure(failure);
    }
}

void WatchLetters::pollStopLetters(const Channel::Continuation& checkpoints, std::stop_token stop) const {
    // Selection → when it may be offered again, on the monotonic clock.
    std::map<UUID, std::chrono::nanoseconds> recentOffers;
    while (!stop.stop_requested()) {
        const std::chrono::nanoseconds now = parts_.clock->monotonic();
        std::vector<Selection> selections;
        try {
            selections = parts_.ledger.selections();
        } catch (const std::exception&) {
            // The ledger logs a damaged file itself; the next pass tries again.
        }
        // Removes holds that have run out, which also clears ids that left the ledger. A selection
        // enqueued in a pass at 10 s is held until 15 s: a pass at 14 s skips it, and one at 15 s
        // drops the hold and offers it again.
        std::erase_if(recentOffers, [&](const auto& offer) { return offer.second <= now; });
        for (const Selection& selection : selections) {
            if (!selection.stopLetterAt || recentOffers.contains(selection.id)) continue;
            const YieldResult result = checkpoints.yield(Checkpoint{Checkpoint::StopRequested{
                .session = selection.session, .at = *selection.stopLetterAt, .assignment = selection.id}});
            // A finished channel can take no later offer, so polling ends instead of waiting for
            // the stop.
            if (result == YieldResult::terminated) return;
            if (result == YieldResult::enqueued) recentOffers[selection.id] = now + offerInterval;
        }
        // The wait counts from the start of the pass: after 0.3 s of work, about 0.7 s remain. A
        // false result ends the loop.
        if (!parts_.clock->waitUntil(now + pollInterval, stop)) return;
    }
}

}  // namespace glim::adapters
