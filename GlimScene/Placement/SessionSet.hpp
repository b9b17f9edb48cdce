#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace glim::scene {

// Sessions in `SessionID` order, each once. The office fills its session sets in that order on
// every apply and asks them far more often than it changes them, so they are kept in one sorted
// block: filling it allocates once, where a tree allocates a node per session.
class SessionSet {
public:
    using value_type = SessionID;
    using const_iterator = std::vector<SessionID>::const_iterator;

    SessionSet() = default;
    // The sessions of a list in any order, repeats once.
    explicit SessionSet(std::vector<SessionID> sessions) : sessions_(std::move(sessions)) {
        std::sort(sessions_.begin(), sessions_.end());
        sessions_.erase(std::unique(sessions_.begin(), sessions_.end()), sessions_.end());
    }

    // Adds `session` where its order puts it; at once when it follows every session held.
    void insert(SessionID session) {
        if (sessions_.empty() || sessions_.back() < session) {
            sessions_.push_back(std::move(session));
            return;
        }
        const auto at = std::lower_bound(sessions_.begin(), sessions_.end(), session);
        if (*at != session) sessions_.insert(at, std::move(session));
    }

    bool contains(const SessionID& session) const {
        return std::binary_search(sessions_.begin(), sessions_.end(), session);
    }

    // Drops the sessions `drop` holds true for; keeps the order of the rest.
    template <typename Predicate>
    void eraseIf(Predicate drop) {
        std::erase_if(sessions_, drop);
    }

    const_iterator begin() const { return sessions_.begin(); }
    const_iterator end() const { return sessions_.end(); }
    std::size_t size() const { return sessions_.size(); }
    bool empty() const { return sessions_.empty(); }

    bool operator==(const SessionSet&) const = default;

private:
    std::vector<SessionID> sessions_;
};

}  // namespace glim::scene
