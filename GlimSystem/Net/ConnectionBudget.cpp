/*
 * Keeps one mutex-guarded table of unfinished connections, with running totals of entries and
 * bytes. admit adds an entry and hands out a Claim carrying its id; the Claim passes that id back
 * to ask for bytes or learn that it was shed, and releases the entry when destroyed. Shedding
 * merely marks an entry: its bytes stay counted until the woken server drops the Claim. Wakers are
 * called after the mutex is let go, so a woken server does not run straight into it.
 */
#include "GlimSystem/Net/ConnectionBudget.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

namespace glim::sys {

namespace {

void wake(const std::vector<const Waker*>& owners) {
    for (const Waker* owner : owners) owner->wake();
}

}  // namespace

ConnectionBudget::Claim::Claim(Claim&& other) noexcept
    : budget_(std::move(other.budget_)), id_(std::exchange(other.id_, 0)) {}

// The share held so far goes back before the other's is taken over. Without the self check, a
// self-move would release a share still in use.
ConnectionBudget::Claim& ConnectionBudget::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        if (budget_) budget_->release(id_);
        budget_ = std::move(other.budget_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ConnectionBudget::Claim::~Claim() {
    if (budget_) budget_->release(id_);
}

bool ConnectionBudget::Claim::shed() const {
    return budget_ && budget_->isShed(id_);
}

bool ConnectionBudget::Claim::take(std::size_t bytes) {
    return budget_ && budget_->take(id_, bytes);
}

std::shared_ptr<ConnectionBudget> ConnectionBudget::shared() {
    // Built at the first call and kept, so a descriptor limit raised later does not change the
    // count.
    static const std::shared_ptr<ConnectionBudget> budget = make(limitsForDescriptorLimit());
    return budget;
}

ConnectionBudget::Limits ConnectionBudget::limitsForDescriptorLimit() {
    Limits limits;
    rlimit descriptors{};
    // A soft limit of 1024 gives 1024 / 4 * 3 = 768; a limit below 4 divides to 0 and is lifted to
    // 1. When the limit is unlimited or cannot be read, the default count stays.
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        limits.connections = std::max<std::size_t>(descriptors.rlim_cur / 4 * 3, 1);
    return limits;
}

std::shared_ptr<ConnectionBudget> ConnectionBudget::make(Limits limits) {
    return std::shared_ptr<ConnectionBudget>(new ConnectionBudget(limits));
}

ConnectionBudget::Claim ConnectionBudget::admit(const Waker& owner) {
    const Waker* toWake = nullptr;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // Shedding before the insert keeps the newcomer from being picked. At a limit of 768,
        // counted_ goes from 768 to 767 and back to 768. Ids start at 1, so 0 excludes nobody.
        if (counted_ >= limits_.connections) toWake = shedOldestLocked(0, false);
        id = nextID_++;
        ++counted_;
        entries_.emplace(id, Entry{.owner = &owner});
    }
    if (toWake) toWake->wake();
    return Claim(shared_from_this(), id);
}

bool ConnectionBudget::shedOldest() {
    const Waker* toWake = nullptr;
    {
        std::lock_guard lock(mutex_);
        toWake = shedOldestLocked(0, false);
    }
    if (toWake) toWake->wake();
    return toWake != nullptr;
}

const Waker* ConnectionBudget::shedOldestLocked(std::uint64_t except, bool holdingBytes) {
    for (auto& [id, entry] : entries_) {
        if (id == except || entry.shed || (holdingBytes && entry.bytes == 0)) continue;
        entry.shed = true;
        --counted_;
        return entry.owner;
    }
    return nullptr;
}

void ConnectionBudget::release(std::uint64_t id) {
    std::vector<const Waker*> waiting;
    {
        std::lock_guard lock(mutex_);
        const auto entry = entries_.find(id);
        if (entry == entries_.end()) return;
        const std::size_t freed = entry->second.bytes;
        held_ -= freed;
        // A shed entry left the count when it was marked; lowering it twice would make the
        // unsigned total wrap.
        if (!entry->second.shed) --counted_;
        entries_.erase(entry);
        if (freed == 0) return;
        // Everyone short of bytes tries again; whoever still does not fit waits for the next release.
        for (auto& [other, waiter] : entries_) {
            if (!waiter.waitingForBytes) continue;
            waiter.waitingForBytes = false;
            // A server with several waiting connections is woken once.
            if (std::find(waiting.begin(), waiting.end(), waiter.owner) == waiting.end())
                waiting.push_back(waiter.owner);
        }
    }
    wake(waiting);
}

bool ConnectionBudget::isShed(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(id);
    return entry != entries_.end() && entry->second.shed;
}

bool ConnectionBudget::take(std::uint64_t id, std::size_t bytes) {
    const Waker* toWake = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto entry = entries_.find(id);
        if (entry == entries_.end() || entry->second.shed) return false;
        if (held_ + bytes <= limits_.heldBytes) {
            held_ += bytes;
            entry->second.bytes += bytes;
            return true;
        }
        // Shedding frees nothing yet: the bytes return in the victim's release, which looks for
        // this flag to know whom to wake.
        entry->second.waitingForBytes = true;
        toWake = shedOldestLocked(id, true);
    }
    if (toWake) toWake->wake();
    return false;
}

std::size_t ConnectionBudget::connections() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t ConnectionBudget::heldBytes() const {
    std::lock_guard lock(mutex_);
    return held_;
}

}  // namespace glim::sys
