/*
 * Decides which session sits in which slot, settling each zone on its own from its previous seats
 * and its current contenders. assign takes the contender lists from the reading's census and runs
 * assignZone once for desks and once for idle slots. assignZone works in stages: kept seats,
 * readable newcomers, unreadable sessions still holding their old slots, then the other unreadable
 * ones. Seats stay steady only if each result is passed as the next call's previous.
 */
#include "GlimScene/Placement/OfficeOccupancy.hpp"

#include <algorithm>
#include <numeric>

namespace glim::scene {

namespace {

std::vector<Contender> sorted(std::vector<Contender> contenders) {
    std::stable_sort(contenders.begin(), contenders.end(), precedes);
    return contenders;
}

std::vector<SessionID> sessions(const std::vector<Contender>& contenders) {
    std::vector<SessionID> result;
    result.reserve(contenders.size());
    for (const auto& contender : contenders) {
        result.push_back(contender.session);
    }
    return result;
}

// The contenders' indices in session order: they come in the snapshot's session order, so this
// is usually only a check.
std::vector<std::size_t> sessionOrder(const std::vector<Contender>& contenders) {
    std::vector<std::size_t> order(contenders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto bySession = [&](std::size_t a, std::size_t b) {
        return contenders[a].session < contenders[b].session;
    };
    if (!std::is_sorted(order.begin(), order.end(), bySession)) {
        std::stable_sort(order.begin(), order.end(), bySession);
    }
    return order;
}

}  // namespace

// Example with two slots, previous seats A in 0 and B in 1, and contenders A readable, B
// unreadable, C readable: A keeps 0, slot 1 is only reserved for B, so free is [1]. C takes slot
// 1, B is displaced, and the result seats A and C with B waiting. Without C, B would get slot 1
// back.
ZoneAssignment OfficeOccupancy::assignZone(const std::map<SessionID, int>& previous,
                                           const std::vector<Contender>& contenders, int slotCount) {
    // With no slots everyone waits, in precedence order, and the previous seats are dropped.
    if (slotCount < 1) {
        return {{}, sessions(sorted(contenders))};
    }
    // The previous slots and the contenders meet in one walk of both in session order.
    const auto order = sessionOrder(contenders);
    std::vector<bool> keepsSlot(contenders.size(), false);
    std::map<SessionID, int> assigned;
    std::vector<bool> used(static_cast<std::size_t>(slotCount), false);
    std::map<int, SessionID> reserved;
    auto candidate = order.begin();
    for (const auto& [session, slot] : previous) {
        // Both sequences ascend by session, so a contender passed here cannot match a later
        // previous seat.
        while (candidate != order.end() && contenders[*candidate].session < session) {
            ++candidate;
        }
        // A session may be listed more than once; the run counts as readable if one entry is, and
        // then all its entries keep the slot.
        auto end = candidate;
        bool readable = false;
        while (end != order.end() && contenders[*end].session == session) {
            readable = readable || contenders[*end].readable;
            ++end;
        }
        // Negative slots are dropped like those past the end.
        if (end == candidate || slot < 0 || slot >= slotCount) {
            continue;
        }
        // Marked for an unreadable holder too, so the slot is left out of the plain free ones and
        // offered after them.
        used[static_cast<std::size_t>(slot)] = true;
        if (readable) {
            assigned.emplace_hint(assigned.end(), session, slot);
            for (auto held = candidate; held != end; ++held) {
                keepsSlot[*held] = true;
            }
        } else {
            reserved[slot] = session;
        }
    }
    std::vector<int> free;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!used[static_cast<std::size_t>(slot)]) {
            free.push_back(slot);
        }
    }
    for (const auto& entry : reserved) {
        free.push_back(entry.first);
    }

    std::vector<Contender> newcomers;
    std::vector<Contender> unreadable;
    for (std::size_t index = 0; index < contenders.size(); ++index) {
        const auto& contender = contenders[index];
        if (contender.readable && !keepsSlot[index]) {
            newcomers.push_back(contender);
        } else if (!contender.readable) {
            unreadable.push_back(contender);
        }
    }
    std::vector<SessionID> waitingReadable;
    std::vector<SessionID> displaced;
    std::size_t cursor = 0;
    for (const auto& newcomer : sorted(std::move(newcomers))) {
        if (cursor == free.size()) {
            waitingReadable.push_back(newcomer.session);
            continue;
        }
        const int slot = free[cursor++];
        // Reaching a reserved slot means the plain free ones are used up. Erasing the entry stops
        // its old holder from being seated again below.
        if (const auto holder = reserved.find(slot); holder != reserved.end()) {
            displaced.push_back(holder->second);
            reserved.erase(holder);
        }
        assigned[newcomer.session] = slot;
    }
    for (const auto& [slot, session] : reserved) {
        assigned[session] = slot;
    }

    std::vector<bool> taken(static_cast<std::size_t>(slotCount), false);
    for (const auto& entry : assigned) {
        taken[static_cast<std::size_t>(entry.second)] = true;
    }
    std::vector<int> stillFree;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!taken[static_cast<std::size_t>(slot)]) {
            stillFree.push_back(slot);
        }
    }
    std::size_t next = 0;
    for (const auto& leftover : sorted(std::move(unreadable))) {
        // A session that got its reserved slot back is already seated and a displaced one already
        // waits, so neither is handled again.
        if (assigned.contains(leftover.session) ||
            std::find(displaced.begin(), displaced.end(), leftover.session) != displaced.end()) {
            continue;
        }
        if (next < stillFree.size()) {
            assigned[leftover.session] = stillFree[next++];
        } else {
            displaced.push_back(leftover.session);
        }
    }
    // Displaced holders come first, in slot order, then the unreadable sessions that found no
    // slot, in precedence order.
    waitingReadable.insert(waitingReadable.end(), displaced.begin(), displaced.end());
    return {std::move(assigned), std::move(waitingReadable)};
}

// Each zone sees only its own previous map, so a session that moves from desk to idle gives up the
// desk and competes as a newcomer.
OfficeOccupancy OfficeOccupancy::assign(const OfficeReading& reading, const OfficeLayout& layout,
                                        const OfficeOccupancy& previous) {
    auto desks = assignZone(previous.desks, reading.census.workspaceContenders,
                            static_cast<int>(layout.deskSlots.size()));
    auto idle =
        assignZone(previous.idle, reading.census.chillContenders, static_cast<int>(layout.idleSlots.size()));
    return {std::move(desks.seats), std::move(idle.seats), std::move(desks.waiting), std::move(idle.waiting)};
}

OfficeOccupancy OfficeOccupancy::assign(const Snapshot& snapshot, const OfficeLayout& layout,
                                        const OfficeOccupancy& previous) {
    return assign(OfficeReading::of(snapshot), layout, previous);
}

}  // namespace glim::scene
