/*
 * Changes and queries the ledger of who watches which session, including allowed pairs, repository
 * rules, opt-outs, call counts and end notes. Each change is a lambda given to transaction(),
 * which edits the Document it receives; queries work on what readDocument() returns. An assignment
 * begins in select() or selectByRepositoryRule(), is charged through recordCall(), and ends in
 * unassign(), recordEndNote() or a removal by pair or watcher. Limits come from the caller's
 * WatchPreferences at each call, while counts and stop marks live in the document.
 */
#include <algorithm>

#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

using Document = WatchLedger::Document;
using Selection = WatchLedger::Selection;

// Rules compare repositories exactly, so one folder must give one text: links resolved where the
// path exists (a path that does not keeps its lexical form), as a canonical file URL. Anything but
// a file URL or an absolute path is no repository.
std::optional<std::string> normalizedRepository(const std::string& location) {
    const std::optional<std::string> path =
        location.starts_with('/') ? std::optional<std::string>(location) : sys::pathFromFileURL(location);
    if (!path || !path->starts_with('/')) return std::nullopt;
    std::string resolved;
    try {
        resolved = sys::realpath(*path);
    } catch (const sys::SystemError&) {
        resolved = sys::standardizePath(*path);
    }
    return sys::canonicalFileURLText(resolved);
}

bool isDisabled(const HarnessID& watcher, const WatchPreferences& preferences) {
    return preferences.disabledWatchers.contains(watcher.rawValue);
}

// Builds the key that allowed pairs are searched by. It carries recipient and endpoint besides the
// two harnesses, so consent is not looked up by harness names alone.
Document::Pair pairOf(const HarnessID& source, const WatchProvider& provider) {
    return Document::Pair{.source = source,
                          .watcher = provider.harness,
                          .recipient = provider.recipient,
                          .endpoint = provider.endpoint};
}

// A session without an entry has spent nothing. The first match is the one that counts, and
// recordCall() increments that same first match.
std::int64_t sessionCalls(const Document& document, const SessionID& session) {
    const auto found =
        std::find_if(document.sessionSpend.begin(), document.sessionSpend.end(),
                     [&](const Document::SessionSpend& spend) { return spend.session == session; });
    return found == document.sessionSpend.end() ? 0 : found->calls;
}

// The watcher's entry when it counts today, else a fresh one for today.
Document::DaySpend daySpend(const Document& document, const HarnessID& watcher, Date today) {
    const auto found = document.dailySpend.find(watcher.rawValue);
    // An older entry reads as zero without being rewritten. One dated later than today is kept, so
    // a clock set back does not refill the allowance.
    if (found == document.dailySpend.end() || found->second.day < today) return Document::DaySpend{today, 0};
    return found->second;
}

bool hasBudget(const Selection& selection, const Document& document, const WatchPreferences& preferences,
               Date today) {
    // The stamp outranks the counts: a new day or a raised limit does not help an assignment that
    // carries it.
    if (selection.budgetStoppedAt) return false;
    if (isDisabled(selection.provider.harness, preferences)) return false;
    // Both limits are exclusive. With callsPerSession at 5, counts 0 to 4 pass and 5 fails; a
    // limit of 0 refuses every call.
    if (sessionCalls(document, selection.session) >= preferences.callsPerSession) return false;
    return daySpend(document, selection.provider.harness, today).calls < preferences.callsPerDay;
}

// Keeps repository rules from giving the session a new watcher after its watch was ended on
// request. The opt-out is stored only if some rule has the session's harness as source, whatever
// that rule's repository, and a session is listed once.
void addRepositoryOptOut(const SessionID& session, Document& document) {
    if (!document.repositoryRules) return;
    const bool ruled =
        std::any_of(document.repositoryRules->begin(), document.repositoryRules->end(),
                    [&](const Document::RepositoryRule& rule) { return rule.source == session.harness; });
    if (!ruled) return;
    if (!document.repositoryOptOuts) document.repositoryOptOuts.emplace();
    if (std::find(document.repositoryOptOuts->begin(), document.repositoryOptOuts->end(), session) ==
        document.repositoryOptOuts->end())
        document.repositoryOptOuts->push_back(session);
}

// The checks every assignment makes, in this order; throws the first that fails.
void checkAssignment(const Selection& selection, const Document& document,
                     const WatchPreferences& preferences, Date today) {
    if (!preferences.allowsSameHarness && selection.provider.harness == selection.session.harness)
        throw WatchLedgerFailure::sameHarness();
    if (isDisabled(selection.provider.harness, preferences)) throw WatchLedgerFailure::watcherDisabled();
    // One watcher per session, whichever provider it uses; the old assignment has to end first.
    if (std::any_of(document.selections.begin(), document.selections.end(),
                    [&](const Selection& existing) { return existing.session == selection.session; }))
        throw WatchLedgerFailure::alreadyWatching();
    // A new selection has no stop mark, so the counts decide here. They outlive assignments:
    // unassigning and selecting again does not give a session its calls back.
    if (!hasBudget(selection, document, preferences, today)) throw WatchLedgerFailure::budget();
}

// Returns a pointer into document.selections, or null when the id is gone. It is valid only until
// that vector gains or loses an element.
Selection* storedSelection(Document& document, const UUID& id) {
    const auto found = std::find_if(document.selections.begin(), document.selections.end(),
                                    [&](const Selection& selection) { return selection.id == id; });
    return found == document.selections.end() ? nullptr : &*found;
}

// What the recordCall() transaction hands back. budgetStopped is a value rather than an exception
// so that the lambda ends normally after setting the stop mark; the throw follows once
// transaction() has returned.
enum class CallOutcome { counted, notCounted, budgetStopped };

}  // namespace

// Assigns a watcher on direct request. Each refusal is thrown before the first edit, so the
// document is either untouched or gets pair, selection, opt-out and rule changes together.
WatchLedger::Selection WatchLedger::select(const SessionID& session, const WatchProvider& provider,
                                           const WatchPreferences& preferences, bool allowPair,
                                           const std::optional<std::string>& repository, Date now) const {
    const Date day = today(now);
    return transaction(LockWait::no, [&](Document& document) {
        const Selection selection{
            .id = UUID::random(), .session = session, .provider = provider, .startedAt = now};
        checkAssignment(selection, document, preferences, day);
        const Pair pair = pairOf(session.harness, provider);
        // allowPair matters only while the pair is not stored. Once it is, later calls succeed
        // without the flag.
        if (std::find(document.pairs.begin(), document.pairs.end(), pair) == document.pairs.end()) {
            if (!allowPair) throw WatchLedgerFailure::disclosureRequired();
            document.pairs.push_back(pair);
        }
        document.selections.push_back(selection);
        // Choosing a watcher directly cancels the session's earlier opt-out, so repository rules
        // can apply to it again later.
        if (document.repositoryOptOuts) std::erase(*document.repositoryOptOuts, session);
        // A repository that cannot be normalized is no error: the assignment still stands, just
        // without a rule.
        if (const std::optional<std::string> normalized =
                repository ? normalizedRepository(*repository) : std::nullopt) {
            std::vector<RepositoryRule> rules =
                document.repositoryRules.value_or(std::vector<RepositoryRule>{});
            // The new rule replaces the one for the same repository and source, even if that named
            // another provider. Otherwise repositoryRule(), which returns the first match, could
            // keep finding the old one.
            std::erase_if(rules, [&](const RepositoryRule& rule) {
                return rule.repository == *normalized && rule.source == session.harness;
            });
            rules.push_back(RepositoryRule{.id = UUID::random(),
                                           .repository = *normalized,
                                           .source = session.harness,
                                           .provider = provider,
                                           .createdAt = now});
            document.repositoryRules = std::move(rules);
        }
        return selection;
    });
}

// Assigns the watcher that a rule names. Returns false when the rule does not apply, and throws
// when it applies but the assignment is refused. Unlike select() it cannot add a pair, so consent
// must be stored already.
bool WatchLedger::selectByRepositoryRule(const RepositoryRule& rule, const SessionID& session, Date startedAt,
                                         const WatchPreferences& preferences) const {
    const Date day = today(options_.clock->now());
    return transaction(LockWait::no, [&](Document& document) {
        // A rule does not reach back: with createdAt at 10:00, a startedAt of 09:59 returns false
        // and 10:00 goes on.
        if (rule.source != session.harness || rule.createdAt > startedAt) return false;
        // The caller's copy of the rule may be stale, so it is looked up again inside the
        // transaction. A rule removed or replaced in the meantime assigns nothing.
        if (!document.repositoryRules ||
            std::find(document.repositoryRules->begin(), document.repositoryRules->end(), rule) ==
                document.repositoryRules->end())
            return false;
        if (document.repositoryOptOuts &&
            std::find(document.repositoryOptOuts->begin(), document.repositoryOptOuts->end(), session) !=
                document.repositoryOptOuts->end())
            return false;
        // The assignment begins at the given startedAt, not at the present time, so recordCall()
        // accepts checkpoints from that moment on.
        const Selection selection{
            .id = UUID::random(), .session = session, .provider = rule.provider, .startedAt = startedAt};
        checkAssignment(selection, document, preferences, day);
        const Pair pair = pairOf(session.harness, rule.provider);
        if (std::find(document.pairs.begin(), document.pairs.end(), pair) == document.pairs.end())
            throw WatchLedgerFailure::disclosureRequired();
        document.selections.push_back(selection);
        return true;
    });
}

bool WatchLedger::unassign(const SessionID& session, const std::optional<UUID>& selectionID) const {
    return transaction(LockWait::no, [&](Document& document) {
        const auto found = std::find_if(
            document.selections.begin(), document.selections.end(), [&](const Selection& candidate) {
                // Without an id, the session's assignment is removed whichever it is. With one, a
                // newer assignment made since the caller looked is left alone.
                return candidate.session == session && (!selectionID || candidate.id == *selectionID);
            });
        if (found == document.selections.end()) return false;
        document.selections.erase(found);
        // Without this, a matching repository rule could assign a watcher to the session again.
        addRepositoryOptOut(session, document);
        return true;
    });
}

// Marks the assignment for one last letter without removing it; recordEndNote() does that later.
// Returns false if the assignment is gone.
bool WatchLedger::requestStopLetter(const UUID& selectionID, const WatchPreferences& preferences,
                                    Date now) const {
    const Date day = today(now);
    return transaction(LockWait::no, [&](Document& document) {
        Selection* selection = storedSelection(document, selectionID);
        if (!selection) return false;
        // A repeated request keeps the first stamp and succeeds even if the budget has run out
        // since.
        if (selection->stopLetterAt) return true;
        if (!hasBudget(*selection, document, preferences, day)) throw WatchLedgerFailure::budget();
        // The stamp becomes the checkpoint of the last call, and recordCall() turns down
        // checkpoints before startedAt. If startedAt is 12:00 and now is 11:58, the stamp is
        // 12:00.
        selection->stopLetterAt = std::max(selection->startedAt, now);
        addRepositoryOptOut(selection->session, document);
        return true;
    });
}

// Charges one call to the session and to the watcher's day. Returns true when it was counted and
// false when this checkpoint is not to be charged; throws when the watcher is disabled or the
// budget is gone. The selection argument is the caller's snapshot, and the stored entry decides.
bool WatchLedger::recordCall(const Selection& selection, Date checkpoint, const WatchPreferences& preferences,
                             Date now) const {
    if (isDisabled(selection.provider.harness, preferences)) throw WatchLedgerFailure::watcherDisabled();
    const Date day = today(now);
    const CallOutcome outcome = transaction(LockWait::no, [&](Document& document) {
        Selection* stored = storedSelection(document, selection.id);
        // A differing stopLetterAt means a stop letter was requested after the snapshot was taken,
        // so the ordinary call it was meant for no longer counts.
        if (!stored || checkpoint < stored->startedAt || stored->stopLetterAt != selection.stopLetterAt)
            return CallOutcome::notCounted;
        if (stored->stopLetterAt) {
            // The stop letter gets a single call: its checkpoint must equal the stamp, and
            // stopLetterStarted blocks a second one.
            if (checkpoint != *stored->stopLetterAt || stored->stopLetterStarted == true)
                return CallOutcome::notCounted;
        } else if (stored->checkpoint && !(*stored->checkpoint < checkpoint)) {
            // Ordinary checkpoints must move forward. After 10:05 is stored, another 10:05 or a
            // late 10:03 is not counted, so no stretch is charged twice.
            return CallOutcome::notCounted;
        }
        if (stored->budgetStoppedAt) throw WatchLedgerFailure::budget();
        const HarnessID watcher = stored->provider.harness;
        Document::DaySpend dayEntry = daySpend(document, watcher, day);
        if (sessionCalls(document, stored->session) >= preferences.callsPerSession ||
            dayEntry.calls >= preferences.callsPerDay) {
            // The counts can already be at a limit here if a preference was lowered after the last
            // call. This attempt is not counted, but the assignment is marked as stopped.
            stored->budgetStoppedAt = now;
            return CallOutcome::budgetStopped;
        }
        if (stored->stopLetterAt) {
            stored->stopLetterStarted = true;
        } else {
            stored->checkpoint = checkpoint;
        }
        const auto spend = std::find_if(
            document.sessionSpend.begin(), document.sessionSpend.end(),
            [&](const Document::SessionSpend& entry) { return entry.session == stored->session; });
        std::int64_t sessionCount = 1;
        if (spend == document.sessionSpend.end()) {
            document.sessionSpend.push_back(Document::SessionSpend{.session = stored->session, .calls = 1});
        } else {
            sessionCount = ++spend->calls;
        }
        ++dayEntry.calls;
        // Stores the entry for the day: if the old one was from an earlier date, it is replaced by
        // today's with a count of 1.
        document.dailySpend[watcher.rawValue] = dayEntry;
        // The last allowed call still succeeds and sets the mark at once. With callsPerSession at
        // 3, the third call returns true and the next checkpoint throws. Equality is enough, since
        // counts at or above the limit were turned away earlier.
        if (sessionCount == preferences.callsPerSession) stored->budgetStoppedAt = now;
        if (dayEntry.calls == preferences.callsPerDay) {
            // The daily allowance is shared by all sessions of this watcher, so using it up stops
            // every one of its assignments. Marks set earlier keep their time.
            for (Selection& other : document.selections) {
                if (other.provider.harness == watcher && !other.budgetStoppedAt) other.budgetStoppedAt = now;
            }
        }
        return CallOutcome::counted;
    });
    if (outcome == CallOutcome::budgetStopped) throw WatchLedgerFailure::budget();
    return outcome == CallOutcome::counted;
}

// Ends an assignment and leaves a note holding a letter or the reason there is none.
void WatchLedger::recordEndNote(const Selection& selection, const std::optional<WatchLetter>& letter,
                                const std::optional<std::string>& unavailableReason, Date completedAt) const {
    transaction(LockWait::briefly, [&](Document& document) {
        const auto found = std::find_if(
            document.selections.begin(), document.selections.end(), [&](const Selection& candidate) {
                // If a stop letter was requested after the caller took its copy, nothing matches:
                // the assignment stays for that letter and no note is written.
                return candidate.id == selection.id && candidate.stopLetterAt == selection.stopLetterAt;
            });
        if (found == document.selections.end()) return;
        // Copied before the erase, after which found no longer refers to this entry.
        const SessionID session = found->session;
        document.selections.erase(found);
        // With neither a letter nor a reason, the assignment just ends and an older note for the
        // session stays.
        if (!letter && !unavailableReason) return;
        // Keeps one note per session, the latest.
        std::erase_if(document.endNotes, [&](const EndNote& note) { return note.session == session; });
        document.endNotes.push_back(EndNote{.session = session,
                                            .completedAt = completedAt,
                                            .letter = letter,
                                            .unavailableReason = unavailableReason});
    });
}

// Matches the whole note rather than its session, so a different note that has since replaced it
// stays.
void WatchLedger::removeEndNote(const EndNote& note) const {
    transaction(LockWait::no, [&](Document& document) { std::erase(document.endNotes, note); });
}

void WatchLedger::removeEndNotes(const SessionID& session) const {
    transaction(LockWait::no, [&](Document& document) {
        std::erase_if(document.endNotes, [&](const EndNote& note) { return note.session == session; });
    });
}

// Assignments the rule has already made carry on; an unknown id changes nothing.
void WatchLedger::removeRepositoryRule(const UUID& ruleID) const {
    transaction(LockWait::no, [&](Document& document) {
        if (document.repositoryRules)
            std::erase_if(*document.repositoryRules,
                          [&](const RepositoryRule& rule) { return rule.id == ruleID; });
    });
}

// Withdraws consent between two harnesses for every recipient and endpoint. Assignments and rules
// resting on it go in the same transaction, since a rule left behind would fail with
// disclosureRequired.
void WatchLedger::revokePair(const HarnessID& source, const HarnessID& watcher) const {
    transaction(LockWait::no, [&](Document& document) {
        std::erase_if(document.pairs,
                      [&](const Pair& pair) { return pair.source == source && pair.watcher == watcher; });
        std::erase_if(document.selections, [&](const Selection& selection) {
            return selection.session.harness == source && selection.provider.harness == watcher;
        });
        if (document.repositoryRules)
            std::erase_if(*document.repositoryRules, [&](const RepositoryRule& rule) {
                return rule.source == source && rule.provider.harness == watcher;
            });
    });
}

// Ends the watcher's assignments but keeps its pairs, rules and counts. No opt-out is added, so a
// repository rule may assign it again.
void WatchLedger::removeWatcherSelections(const HarnessID& watcher) const {
    transaction(LockWait::no, [&](Document& document) {
        std::erase_if(document.selections,
                      [&](const Selection& selection) { return selection.provider.harness == watcher; });
    });
}

bool WatchLedger::isPairAllowed(const HarnessID& source, const WatchProvider& provider) const {
    const Document document = readDocument();
    return std::find(document.pairs.begin(), document.pairs.end(), pairOf(source, provider)) !=
           document.pairs.end();
}

std::optional<WatchLedger::Selection> WatchLedger::selection(const SessionID& session, Date time) const {
    const Document document = readDocument();
    const auto found =
        std::find_if(document.selections.begin(), document.selections.end(), [&](const Selection& candidate) {
            // An assignment that starts after the given time is treated as absent.
            return candidate.session == session && candidate.startedAt <= time;
        });
    if (found == document.selections.end()) return std::nullopt;
    return *found;
}

std::vector<WatchLedger::Selection> WatchLedger::selections() const {
    return readDocument().selections;
}

std::vector<WatchLedger::EndNote> WatchLedger::endNotes() const {
    return readDocument().endNotes;
}

std::vector<WatchLedger::Pair> WatchLedger::pairs() const {
    return readDocument().pairs;
}

std::vector<WatchLedger::RepositoryRule> WatchLedger::repositoryRules() const {
    return readDocument().repositoryRules.value_or(std::vector<RepositoryRule>{});
}

std::optional<WatchLedger::RepositoryRule> WatchLedger::repositoryRule(const HarnessID& source,
                                                                       const std::string& repository,
                                                                       Date time) const {
    // Rules are stored in normalized form, so the argument needs the same treatment: a plain path
    // and a file URL for one folder find the same rule.
    const std::optional<std::string> normalized = normalizedRepository(repository);
    const Document document = readDocument();
    if (!normalized || !document.repositoryRules) return std::nullopt;
    for (const RepositoryRule& rule : *document.repositoryRules) {
        if (rule.source == source && rule.repository == *normalized && rule.createdAt <= time) return rule;
    }
    return std::nullopt;
}

WatchLedger::Readout WatchLedger::readout() const {
    Document document = readDocument();
    Readout readout{.selections = std::move(document.selections), .endNotes = std::move(document.endNotes)};
    for (const Document::SessionSpend& spend : document.sessionSpend) {
        auto [entry, inserted] = readout.callsBySession.emplace(spend.session, spend.calls);
        // Should a session have several entries, the larger count is shown: 4 and 7 give 7.
        if (!inserted) entry->second = std::max(entry->second, spend.calls);
    }
    return readout;
}

std::int64_t WatchLedger::calls(const SessionID& session) const {
    return sessionCalls(readDocument(), session);
}

std::int64_t WatchLedger::callsToday(const HarnessID& watcher, Date now) const {
    return daySpend(readDocument(), watcher, today(now)).calls;
}

// Asks ahead whether an ordinary call would fit. It reserves nothing, so recordCall() can still
// refuse. Once a stop letter is requested the answer is false, because the one call left belongs
// to that letter.
bool WatchLedger::canSpend(const UUID& selectionID, const WatchPreferences& preferences, Date now) const {
    Document document = readDocument();
    const Selection* selection = storedSelection(document, selectionID);
    if (!selection || selection->stopLetterAt) return false;
    return hasBudget(*selection, document, preferences, today(now));
}

}  // namespace glim
