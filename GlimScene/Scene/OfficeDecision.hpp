#pragma once

#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimScene/Placement/OfficeOccupancy.hpp"
#include "GlimScene/Placement/OfficeReading.hpp"
#include "GlimScene/Placement/SessionSet.hpp"
#include "GlimScene/Placement/SpritePlacement.hpp"
#include "GlimScene/Scene/ActiveWalk.hpp"
#include "GlimScene/Scene/Presentation.hpp"

#include <map>
#include <optional>
#include <string>

namespace glim::scene {

// Where a character hops from: out of a point, or only the landing.
struct JumpOrigin {
    std::optional<LayoutPoint> from;  // none: landing only

    bool operator==(const JumpOrigin&) const = default;
};

// What the office keeps of its applies for the next one to compare with.
struct ApplyHistory {
    bool appliedBefore = false;
    // The live sessions' last placements.
    std::map<SessionID, SpritePlacement> placements;
    SessionSet liveSessions;
    SessionSet erroredSessions;
    // The desk or chill place each live session last held: where it walks back to from the audience.
    std::map<SessionID, RouteLocation> grounded;
    // Sent to an overflow zone and not placed since.
    SessionSet overflowed;

    // Takes in an apply: its presentation, the sessions it placed and those it sent to an
    // overflow zone.
    void record(const Presentation& presentation, const OfficeLayout& layout, const SessionSet& placed,
                const SessionSet& newlyOverflowed);

    bool operator==(const ApplyHistory&) const = default;
};

// Sessions whose turn starts a one-off in this apply; none on the first apply.
struct SessionChanges {
    SessionSet newlyErrored;  // errored now, live and not errored before
    SessionSet newAudience;   // in the audience now, not before

    bool operator==(const SessionChanges&) const = default;
};

// How the placed characters reach their places: walks under `Movement::walk`, hops under
// `Movement::jump`, neither under `Movement::cut`.
struct PlacedMoves {
    // The walks that carry on, re-aimed or new.
    std::map<SessionID, SharedWalk> walks;
    std::map<SessionID, JumpOrigin> jumps;

    bool operator==(const PlacedMoves&) const = default;
};

// Characters that walk without a place of their own in this apply, under `Movement::walk` only.
struct Departures {
    std::map<SessionID, SharedWalk> walks;
    // Still live, placed no more: back to the slot they left or to their last desk or chill place.
    SessionSet departing;
    // Waiting for a slot: to an overflow zone, where they fade.
    SessionSet overflowWalkers;
    // Those of the overflow walkers that start out in this apply.
    SessionSet newlyOverflowed;

    bool operator==(const Departures&) const = default;
};

// What an apply starts, decided from its presentation and what the last apply left.
struct OfficeDecision {
    SessionChanges changes;
    PlacedMoves moves;
    Departures departures;

    bool operator==(const OfficeDecision&) const = default;
};

// The sessions of the presentation's placements.
SessionSet placedSessions(const Presentation& presentation);

SessionChanges decideChanges(const Presentation& presentation, const ApplyHistory& history);
// `underWay`: the walks before this apply. A placed session walks in from the entry, its
// overflow zone or its `arrivals` place, unless this is the first apply.
PlacedMoves decideMoves(const OfficeLayout& layout, const Presentation& presentation,
                        const ApplyHistory& history, const std::map<SessionID, SharedWalk>& underWay,
                        const std::map<SessionID, RouteLocation>& arrivals);
// `placed`: the presentation's placedSessions.
Departures decideDepartures(const OfficeLayout& layout, const Presentation& presentation,
                            const SessionSet& placed, const OfficeReading& reading,
                            const OfficeOccupancy& occupancy, const ApplyHistory& history,
                            const std::map<SessionID, SharedWalk>& underWay);

// The desk, chill place or audience a placement stands in; none for the postures that take no
// route.
std::optional<RouteLocation> routeLocation(const OfficeLayout& layout, const SpritePlacement& placement);
// A session seated at the desk or chill place at `point`; none when no slot stands there.
std::optional<SpritePlacement> slotPlacement(const OfficeLayout& layout, const SessionID& session,
                                             const SpriteVariantID& variant,
                                             const std::optional<std::string>& hair, LayoutPoint point);

}  // namespace glim::scene
