/*
 * Keeps the adapter's shared state under one mutex, which each method takes for its whole body.
 * The mutex is not recursive, so no method may call another while holding it. An approval enters
 * through hold and leaves through whichever take method or release reaches it first; finding and
 * erasing happen under the same lock, so two callers cannot both take it.
 */
#include "GlimAdapterPi/Adapter/PiSessionBook.hpp"

namespace glim::pi {

bool PiSessionBook::announce(const std::string& native) {
    std::lock_guard lock(mutex_);
    return known_.insert(native).second;
}

// Drops only the announcement; the last spoken text and held approvals stay.
void PiSessionBook::forget(const std::string& native) {
    std::lock_guard lock(mutex_);
    known_.erase(native);
}

bool PiSessionBook::speak(const std::string& native, const std::string& text) {
    std::lock_guard lock(mutex_);
    const auto found = spoken_.find(native);
    // Only the latest text is compared, so "A", "B", "A" is new each time.
    if (found != spoken_.end() && found->second == text) return false;
    spoken_[native] = text;
    return true;
}

void PiSessionBook::setSpoken(const std::string& native, const std::string& text) {
    std::lock_guard lock(mutex_);
    spoken_[native] = text;
}

void PiSessionBook::hold(const std::string& correlationID, Held held) {
    std::lock_guard lock(mutex_);
    held_[correlationID] = std::move(held);
}

std::optional<std::string> PiSessionBook::correlationOf(const ApprovalID& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [correlation, held] : held_)
        if (held.id == id) return correlation;
    return std::nullopt;
}

void PiSessionBook::release(const ApprovalID& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(held_, [&](const auto& entry) { return entry.second.id == id; });
}

std::optional<ApprovalID> PiSessionBook::takeByCorrelation(const std::string& correlationID) {
    std::lock_guard lock(mutex_);
    const auto found = held_.find(correlationID);
    if (found == held_.end()) return std::nullopt;
    // Copied out first, because erasing destroys the entry.
    ApprovalID id = found->second.id;
    held_.erase(found);
    return id;
}

std::optional<ApprovalID> PiSessionBook::takeByCall(const std::string& native, const std::string& toolUseID) {
    std::lock_guard lock(mutex_);
    for (auto entry = held_.begin(); entry != held_.end(); ++entry) {
        // A held approval without a tool-use id equals no string and is never matched here.
        if (entry->second.native != native || entry->second.toolUseID != toolUseID) continue;
        ApprovalID id = entry->second.id;
        held_.erase(entry);
        return id;
    }
    return std::nullopt;
}

std::vector<ApprovalID> PiSessionBook::takeSession(const std::string& native) {
    std::lock_guard lock(mutex_);
    std::vector<ApprovalID> taken;
    for (auto entry = held_.begin(); entry != held_.end();) {
        if (entry->second.native == native) {
            taken.push_back(entry->second.id);
            // erase returns the next entry; incrementing the erased iterator would be undefined.
            entry = held_.erase(entry);
        } else {
            ++entry;
        }
    }
    return taken;
}

void PiSessionBook::setPolicy(std::optional<CompletionHandoffPolicy> policy) {
    std::lock_guard lock(mutex_);
    policy_ = std::move(policy);
}

std::optional<CompletionHandoffPolicy> PiSessionBook::policy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

}  // namespace glim::pi
