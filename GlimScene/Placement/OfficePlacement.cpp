/*
 * Turns a reading, an occupancy and a layout into sprites, overflow tags and the owner's pose,
 * keeping no state between calls. placements looks up each session's agent in the reading and
 * takes positions from the layout. The fresh variants build the reading and the occupancy from a
 * snapshot with no previous seats, so every contender competes as a newcomer. With the others, the
 * snapshot behind the reading must still be alive.
 */
#include "GlimScene/Placement/OfficePlacement.hpp"

#include "GlimScene/Placement/CharacterLook.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace glim::scene::placement {

namespace {

// The entries of a slot map ordered by slot.
std::vector<std::pair<int, SessionID>> bySlot(const std::map<SessionID, int>& seats) {
    // The slot comes first in each pair, because pairs compare by their first member and only then
    // by the second.
    std::vector<std::pair<int, SessionID>> entries;
    entries.reserve(seats.size());
    for (const auto& [session, slot] : seats) {
        entries.emplace_back(slot, session);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Occupancy and layout arrive separately, so a slot this layout lacks is skipped and not read out
// of bounds.
bool inRange(int slot, std::size_t count) {
    return slot >= 0 && slot < static_cast<int>(count);
}

// An empty HairChoice gives no hair colour; calling it would throw std::bad_function_call.
SpritePlacement placed(const Agent& agent, const HairChoice& hair, Posture posture, std::string frame,
                       std::optional<Badge> badge, LayoutPoint position, double zBias) {
    return {agent.id, officeVariant(agent),
            posture,  std::move(frame),
            badge,    hair ? hair(agent) : std::nullopt,
            position, zBias};
}

std::optional<Badge> badgeOf(const Census& census, const SessionID& session) {
    const auto found = census.badges.find(session);
    if (found == census.badges.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

std::vector<SpritePlacement> placements(const OfficeReading& reading, const OfficeOccupancy& occupancy,
                                        const OfficeLayout& layout, const HairChoice& hair) {
    const auto& census = reading.census;
    std::vector<SpritePlacement> result;
    if (reading.audience) {
        // The census gives badges only to sessions shown blocked; one with a pending request but
        // another shown state falls back to needsApproval.
        if (const auto* agent = reading.agent(*reading.audience)) {
            result.push_back(placed(*agent, hair, Posture::audience, "idle/west",
                                    badgeOf(census, agent->id).value_or(Badge::needsApproval),
                                    layout.audienceSpot, 0));
        }
    }
    for (const auto& [slot, session] : bySlot(occupancy.desks)) {
        const auto* agent = reading.agent(session);
        // The audience session may still hold a desk, but its sprite was added above, so drawing
        // it here would show it twice.
        if (session == reading.audience || census.unknownSessions.contains(session) || agent == nullptr ||
            !inRange(slot, layout.deskSlots.size())) {
            continue;
        }
        const auto& desk = layout.deskSlots[static_cast<std::size_t>(slot)];
        result.push_back(
            placed(*agent, hair, Posture::deskWork, desk.frame, badgeOf(census, session), desk.position, 0));
    }
    for (const auto& [slot, session] : bySlot(occupancy.idle)) {
        const auto* agent = reading.agent(session);
        if (agent == nullptr || !inRange(slot, layout.idleSlots.size())) {
            continue;
        }
        const auto& place = layout.idleSlots[static_cast<std::size_t>(slot)];
        result.push_back(
            placed(*agent, hair, Posture::chillIdle, place.frame, std::nullopt, place.position, 0));
    }
    // Each session's text is built once, not twice for every comparison.
    std::vector<std::pair<std::string, const Agent*>> errored;
    errored.reserve(census.erroredAgents.size());
    for (const Agent& agent : census.erroredAgents) {
        errored.emplace_back(agent.id.description(), &agent);
    }
    // The rank k below follows this order, so an agent's resting place depends on which sessions
    // are errored, not on how the snapshot lists them.
    std::stable_sort(errored.begin(), errored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto couches = static_cast<int>(layout.couchSeats.size());
    // Errored agents hold no slot; their rank picks the place. With two couch seats, ranks 0 and 1
    // are slumped and rank 2 onwards is gymErrored.
    for (int k = 0; k < static_cast<int>(errored.size()); ++k) {
        const Agent& agent = *errored[static_cast<std::size_t>(k)].second;
        const auto posture = k < couches ? Posture::slumped : Posture::gymErrored;
        // The unchecked dereference relies on fixedFrame returning a value for both postures
        // chosen here.
        result.push_back(placed(agent, hair, posture, std::string(*fixedFrame(posture)), Badge::errored,
                                layout.restSpot(k), layout.restSpotZBias(k)));
    }
    return result;
}

std::vector<SpritePlacement> freshPlacements(const Snapshot& snapshot, const OfficeLayout& layout,
                                             const HairChoice& hair) {
    const auto reading = OfficeReading::of(snapshot);
    return placements(reading, OfficeOccupancy::assign(reading, layout, {}), layout, hair);
}

std::vector<OverflowTag> overflowTags(const OfficeReading& reading, const OfficeOccupancy& occupancy) {
    std::vector<OverflowTag> tags;
    // Sessions that would not be drawn at a desk anyway are left out: of four waiting, one in the
    // audience and one unknown, the tag counts two.
    const auto workspace = std::count_if(
        occupancy.deskWaiting.begin(), occupancy.deskWaiting.end(), [&](const SessionID& session) {
            return session != reading.audience && !reading.census.unknownSessions.contains(session);
        });
    if (workspace > 0) {
        tags.push_back(
            {OverflowZone::workspace, static_cast<int>(workspace), OfficeLayout::workspaceOverflowPoint});
    }
    if (!occupancy.idleWaiting.empty()) {
        tags.push_back({OverflowZone::chill, static_cast<int>(occupancy.idleWaiting.size()),
                        OfficeLayout::chillOverflowPoint});
    }
    return tags;
}

std::vector<OverflowTag> freshOverflowTags(const Snapshot& snapshot, const OfficeLayout& layout) {
    const auto reading = OfficeReading::of(snapshot);
    return overflowTags(reading, OfficeOccupancy::assign(reading, layout, {}));
}

OwnerPlacement owner(const OfficeReading& reading, const OfficeLayout& layout) {
    // Away, off and busy outrank an audience: attending is reached only when the owner is
    // available. The snapshot pointer must be set, as OfficeReading::of does; a default reading
    // holds null.
    switch (reading.snapshot->ownerStatus) {
        case OwnerStatus::away:
        case OwnerStatus::off:
            return {{"owner"}, OwnerPosture::absent, layout.ownerAnchor};
        case OwnerStatus::busy:
            return {{"owner"}, OwnerPosture::exercising, layout.ownerGymSpot};
        case OwnerStatus::available:
            break;
    }
    const auto posture = reading.audience ? OwnerPosture::attending : OwnerPosture::working;
    return {{"owner"}, posture, layout.ownerAnchor};
}

}  // namespace glim::scene::placement
