#include "GlimScene/Placement/OfficeOccupancy.hpp"

#include <algorithm>
#include <set>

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

}  // namespace

ZoneAssignment OfficeOccupancy::assignZone(const std::map<SessionID, int>& previous,
                                           const std::vector<Contender>& contenders, int slotCount) {
    if (slotCount < 1) {
        return {{}, sessions(sorted(contenders))};
    }
    std::set<SessionID> live;
    std::set<SessionID> readableLive;
    // Contenders come in the snapshot's session order, so each insertion goes at the end.
    for (const auto& contender : contenders) {
        live.insert(live.end(), contender.session);
        if (contender.readable) {
            readableLive.insert(readableLive.end(), contender.session);
        }
    }
    std::map<SessionID, int> assigned;
    std::set<int> used;
    std::map<int, SessionID> reserved;
    for (const auto& [session, slot] : previous) {
        // Negative slots are dropped like those past the end.
        if (!live.contains(session) || slot < 0 || slot >= slotCount) {
            continue;
        }
        used.insert(slot);
        if (readableLive.contains(session)) {
            assigned[session] = slot;
        } else {
            reserved[slot] = session;
        }
    }
    std::vector<int> free;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!used.contains(slot)) {
            free.push_back(slot);
        }
    }
    for (const auto& entry : reserved) {
        free.push_back(entry.first);
    }

    std::vector<Contender> newcomers;
    std::vector<Contender> unreadable;
    for (const auto& contender : contenders) {
        if (contender.readable && !assigned.contains(contender.session)) {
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
        if (const auto holder = reserved.find(slot); holder != reserved.end()) {
            displaced.push_back(holder->second);
            reserved.erase(holder);
        }
        assigned[newcomer.session] = slot;
    }
    for (const auto& [slot, session] : reserved) {
        assigned[session] = slot;
    }

    std::set<int> taken;
    for (const auto& entry : assigned) {
        taken.insert(entry.second);
    }
    std::vector<int> stillFree;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!taken.contains(slot)) {
            stillFree.push_back(slot);
        }
    }
    std::size_t next = 0;
    for (const auto& leftover : sorted(std::move(unreadable))) {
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
    waitingReadable.insert(waitingReadable.end(), displaced.begin(), displaced.end());
    return {std::move(assigned), std::move(waitingReadable)};
}

OfficeOccupancy OfficeOccupancy::assign(const OfficeReading& reading, const OfficeLayout& layout,
                                        const OfficeOccupancy& previous) {
    auto desks = assignZone(previous.desks, reading.census.workspaceContenders, static_cast<int>(layout.deskSlots.size()));
    auto idle = assignZone(previous.idle, reading.census.chillContenders, static_cast<int>(layout.idleSlots.size()));
    return {std::move(desks.seats), std::move(idle.seats), std::move(desks.waiting), std::move(idle.waiting)};
}

OfficeOccupancy OfficeOccupancy::assign(const Snapshot& snapshot, const OfficeLayout& layout,
                                        const OfficeOccupancy& previous) {
    return assign(OfficeReading::of(snapshot), layout, previous);
}

}  // namespace glim::scene
