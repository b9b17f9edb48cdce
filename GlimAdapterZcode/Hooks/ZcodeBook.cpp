/*
 * Keeps the adapter's per-session and per-request memory in maps that share one mutex. Held
 * requests live in pairs of maps, key to request and identifier back to key, which the hold and
 * take members change together so that neither side outlives the other. Telemetry, spoken text and
 * titles are compared with the last recorded value, so a caller learns whether there is news to
 * report. Turn marks work as tokens: updateTurnMarks sets one, turnMarks hands out copies, and
 * dropMark or endTurn acts only if the mark it is given is still the current one.
 */
#include "GlimAdapterZcode/Hooks/ZcodeBook.hpp"

#include <cmath>

namespace glim::zcode {

namespace {

// The mark of a turn: the receipt time cut down to a whole millisecond, as ZCode stores it.
Date wholeMillisecond(Date time) {
    // For example 12.3456 s becomes 12345.6 ms, is floored to 12345 and returns as 12.345 s.
    // Without the cut, a start stored as 12345 ms would seem to lie before a mark taken in that
    // same millisecond.
    return Date::fromUnixSeconds(std::floor(time.unixSeconds() * 1000.0) / 1000.0);
}

template <class Value>
void assignIfAbsent(std::optional<Value>& target, const std::optional<Value>& fallback) {
    if (!target) target = fallback;
}

// Stores the session's text; true when it differs from what was there.
bool replaced(std::map<std::string, std::string>& texts, const std::string& native, const std::string& text) {
    // try_emplace leaves an existing entry alone, so the old text is still there to compare. A
    // session's first text counts as a change, even an empty one.
    auto [entry, inserted] = texts.try_emplace(native, text);
    if (inserted) return true;
    if (entry->second == text) return false;
    entry->second = text;
    return true;
}

}  // namespace

bool ZcodeBook::noteSession(const std::string& native) {
    std::lock_guard lock(mutex_);
    return knownSessions_.insert(native).second;
}

// Both maps must change under one lock, since approvalKey reads one and take the other.
void ZcodeBook::holdApproval(const std::string& key, const ApprovalID& id, const SessionID& session) {
    std::lock_guard lock(mutex_);
    // The replaced request's identifier has to be erased before pending_ is overwritten, as it is
    // known only from there. If A and then B are held under "k", approvalKey(A) must give nothing,
    // otherwise an answer to A would be matched to B's key.
    if (const auto earlier = pending_.find(key); earlier != pending_.end())
        correlationByApproval_.erase(earlier->second.first.rawValue);
    pending_[key] = {id, session};
    correlationByApproval_[id.rawValue] = key;
}

// The same replacement as in holdApproval, on the maps for question sets.
void ZcodeBook::holdInput(const std::string& key, const InputRequestID& id, const SessionID& session) {
    std::lock_guard lock(mutex_);
    if (const auto earlier = pendingInputs_.find(key); earlier != pendingInputs_.end())
        correlationByInput_.erase(earlier->second.first.rawValue);
    pendingInputs_[key] = {id, session};
    correlationByInput_[id.rawValue] = key;
}

std::optional<std::string> ZcodeBook::approvalKey(const ApprovalID& id) const {
    std::lock_guard lock(mutex_);
    const auto found = correlationByApproval_.find(id.rawValue);
    if (found == correlationByApproval_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> ZcodeBook::inputKey(const InputRequestID& id) const {
    std::lock_guard lock(mutex_);
    const auto found = correlationByInput_.find(id.rawValue);
    if (found == correlationByInput_.end()) return std::nullopt;
    return found->second;
}

// Removes at most one request per call. If a key holds both an approval and a question set, the
// first call gives the approval and a second call the question set.
std::optional<ZcodeBook::Taken> ZcodeBook::take(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (const auto approval = pending_.find(key); approval != pending_.end()) {
        // Copied out before the erase, which destroys the entry the iterator points to. The
        // reverse entry goes first because its key is read through the same iterator.
        Taken taken{approval->second.first, approval->second.second};
        correlationByApproval_.erase(approval->second.first.rawValue);
        pending_.erase(approval);
        return taken;
    }
    if (const auto input = pendingInputs_.find(key); input != pendingInputs_.end()) {
        Taken taken{input->second.first, input->second.second};
        correlationByInput_.erase(input->second.first.rawValue);
        pendingInputs_.erase(input);
        return taken;
    }
    return std::nullopt;
}

std::vector<ZcodeBook::Taken> ZcodeBook::takeSession(const SessionID& session) {
    std::lock_guard lock(mutex_);
    std::vector<Taken> taken;
    // Generic in `held` because the two maps hold different identifier types. Within each map the
    // requests come out in key order, not in the order they were held.
    const auto takeFrom = [&](auto& held, std::map<std::string, std::string>& correlations) {
        for (auto entry = held.begin(); entry != held.end();) {
            if (entry->second.second != session) {
                ++entry;
                continue;
            }
            taken.push_back(Taken{entry->second.first, entry->second.second});
            correlations.erase(entry->second.first.rawValue);
            // erase returns the next entry; incrementing the erased iterator instead would be
            // undefined.
            entry = held.erase(entry);
        }
    };
    takeFrom(pending_, correlationByApproval_);
    takeFrom(pendingInputs_, correlationByInput_);
    return taken;
}

// Merges a partial reading into the last report. If the last one had model "m" and 900 tokens of
// context, a reading with just 1200 tokens is reported as "m" with 1200. The first reading of a
// session has nothing to merge with and is recorded and returned as it stands, apart from the two
// fixed fields.
std::optional<SessionTelemetry> ZcodeBook::telemetryChanged(const std::string& native,
                                                            const SessionTelemetry& reading) {
    std::lock_guard lock(mutex_);
    const auto previous = telemetry_.find(native);
    SessionTelemetry merged = reading;
    merged.inputCounting = InputCounting::includesCache;
    merged.provenance = TelemetryProvenance::reported;
    if (previous != telemetry_.end()) {
        const SessionTelemetry& last = previous->second;
        assignIfAbsent(merged.model, last.model);
        assignIfAbsent(merged.provider, last.provider);
        assignIfAbsent(merged.contextUsed, last.contextUsed);
        assignIfAbsent(merged.latest, last.latest);
        // These five are taken from the last report even where the reading has a value, unlike the
        // four above, which only fill gaps.
        merged.effort = last.effort;
        merged.contextLimit = last.contextLimit;
        merged.session = last.session;
        merged.cost = last.cost;
        merged.sessionCost = last.sessionCost;
        // Compared after the merge, so a reading that merely leaves figures out does not look like
        // a change. The stored report stays untouched in that case.
        if (merged.hasSameFigures(last)) return std::nullopt;
    }
    telemetry_[native] = merged;
    return merged;
}

bool ZcodeBook::spokenChanged(const std::string& native, const std::string& text) {
    std::lock_guard lock(mutex_);
    return replaced(spoken_, native, text);
}

// Records without comparing, so a later spokenChanged with the same text returns false.
void ZcodeBook::setSpoken(const std::string& native, const std::string& text) {
    std::lock_guard lock(mutex_);
    spoken_[native] = text;
}

bool ZcodeBook::titleChanged(const std::string& native, const std::string& title) {
    std::lock_guard lock(mutex_);
    return replaced(titles_, native, title);
}

void ZcodeBook::setHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    std::lock_guard lock(mutex_);
    handoffPolicy_ = std::move(policy);
}

std::optional<CompletionHandoffPolicy> ZcodeBook::handoffPolicy() const {
    std::lock_guard lock(mutex_);
    return handoffPolicy_;
}

void ZcodeBook::updateTurnMarks(const std::string& hookEventName, const std::string& native,
                                Date receivedAt) {
    std::lock_guard lock(mutex_);
    if (hookEventName == "UserPromptSubmit") {
        turnStarts_[native] = wholeMillisecond(receivedAt);
    } else if (hookEventName == "Stop") {
        turnStarts_.erase(native);
    } else {
        // Other events leave both the mark and the pause as they are; without this return, any
        // hook would end a pause.
        return;
    }
    pausedSessions_.erase(native);
}

// Returns a copy, so the caller can walk it without the lock. A mark in it may be outdated by the
// time it is used, which is why dropMark and endTurn check it again.
std::map<std::string, Date> ZcodeBook::turnMarks() const {
    std::lock_guard lock(mutex_);
    return turnStarts_;
}

bool ZcodeBook::dropMark(const std::string& native, Date mark) {
    std::lock_guard lock(mutex_);
    const auto found = turnStarts_.find(native);
    // A newer prompt has replaced the mark if the two differ; erasing it then would lose a turn
    // that has just begun.
    if (found == turnStarts_.end() || found->second != mark) return false;
    turnStarts_.erase(found);
    return true;
}

bool ZcodeBook::endTurn(const std::string& native, Date mark, bool pause,
                        const std::function<void()>& yield) {
    std::lock_guard lock(mutex_);
    const auto found = turnStarts_.find(native);
    if (found == turnStarts_.end() || found->second != mark) return false;
    turnStarts_.erase(found);
    if (pause) pausedSessions_.insert(native);
    // mutex_ is still held here and is not recursive, so a `yield` that calls any member of this
    // book would deadlock. The mark and pause are already updated when it runs.
    yield();
    return true;
}

bool ZcodeBook::isPaused(const std::string& native) const {
    std::lock_guard lock(mutex_);
    return pausedSessions_.contains(native);
}

}  // namespace glim::zcode
