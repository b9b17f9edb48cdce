#pragma once

#include "GlimSystem/Net/Waker.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace glim::sys {

struct ConnectionBudgetLimits {
    // Connections that have not sent their whole request line yet.
    std::size_t connections = 768;
    // Bytes kept for those unfinished lines.
    std::size_t heldBytes = 32 * 1024 * 1024;

    bool operator==(const ConnectionBudgetLimits&) const = default;
};

// What the socket servers of one process may hold for connections that have not yet sent their
// whole request line: how many such connections there are, and the bytes kept for their lines.
// Every server shares the process's budget, so peers that connect and say nothing (or half a
// line) at one socket cannot use up the descriptors or the memory that every other socket needs.
// When the budget is full the oldest unfinished connection is shed: its claim says so and its
// server is woken to close it, so a new peer is always heard. Thread-safe.
class ConnectionBudget : public std::enable_shared_from_this<ConnectionBudget> {
public:
    using Limits = ConnectionBudgetLimits;

    // One unfinished connection's share. Releases its count and bytes when destroyed.
    class Claim {
    public:
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim();

        // The budget gave this connection up for newer ones: its server closes it unread.
        bool shed() const;
        // Takes all of `bytes` for the line, or nothing. When the budget is short it sheds the
        // oldest other connection holding bytes and wakes this claim's server once bytes are free.
        bool take(std::size_t bytes);

    private:
        friend class ConnectionBudget;
        Claim(std::shared_ptr<ConnectionBudget> budget, std::uint64_t id)
            : budget_(std::move(budget)), id_(id) {}

        std::shared_ptr<ConnectionBudget> budget_;
        std::uint64_t id_ = 0;
    };

    // The process's budget, its connection count sized to the soft descriptor limit at first use
    // (start the process's servers after raising it).
    static std::shared_ptr<ConnectionBudget> shared();
    // Three quarters of the current soft descriptor limit: the rest stays for files, pipes and
    // connections that have sent their line.
    static Limits limitsForDescriptorLimit();

    static std::shared_ptr<ConnectionBudget> make(Limits limits);
    ConnectionBudget(const ConnectionBudget&) = delete;
    ConnectionBudget& operator=(const ConnectionBudget&) = delete;

    // Counts a new unfinished connection whose server `owner` wakes when it should look at its
    // claims again. When the count is full the oldest is shed first. `owner` outlives the claim.
    Claim admit(const Waker& owner);
    // Sheds the oldest unfinished connection of any server; false when there is none.
    bool shedOldest();

    const Limits& limits() const { return limits_; }
    std::size_t connections() const;
    std::size_t heldBytes() const;

private:
    explicit ConnectionBudget(Limits limits) : limits_(limits) {}

    struct Entry {
        const Waker* owner = nullptr;
        std::size_t bytes = 0;
        bool shed = false;
        bool waitingForBytes = false;
    };

    // Under mutex_; returns the owner to wake, if any.
    const Waker* shedOldestLocked(std::uint64_t except, bool holdingBytes);
    void release(std::uint64_t id);
    bool isShed(std::uint64_t id) const;
    bool take(std::uint64_t id, std::size_t bytes);

    const Limits limits_;
    mutable std::mutex mutex_;
    // Keyed by admission order, so the first entry is the oldest.
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextID_ = 1;
    std::size_t held_ = 0;
    // Entries not shed yet: the ones that count against the limit.
    std::size_t counted_ = 0;
};

}  // namespace glim::sys
