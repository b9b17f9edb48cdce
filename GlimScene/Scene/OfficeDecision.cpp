/*
 * Compares a new presentation with what the last apply left and decides what to set in motion; it
 * builds walks but touches no node. decideMoves handles the sessions that have a place,
 * decideDepartures those that lost theirs or wait for one, and decideChanges the one-off turns.
 * ApplyHistory::record has to run after these, because it overwrites the placements and sets they
 * compare with. A walk that still leads to the right place is passed on as the same shared object,
 * so its progress carries on.
 */
#include "GlimScene/Scene/OfficeDecision.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace glim::scene {

namespace {

// Whether a set holds `session`, asked for sessions in ascending order: `cursor` carries on from
// the last answer, so a walk over another session-ordered table pairs the two in one pass
// instead of searching the set for every entry.
bool reaches(SessionSet::const_iterator& cursor, const SessionSet& sessions, const SessionID& session) {
    // The cursor does not go back, so a session smaller than the one before would be missed. With
    // a and c in the set, asking a, b, c answers yes, no, yes, and b leaves the cursor on c.
    while (cursor != sessions.end() && *cursor < session) {
        ++cursor;
    }
    return cursor != sessions.end() && *cursor == session;
}

// Drops the entries of a session-ordered table whose session `kept` lacks.
template <typename Table, typename SessionOf>
void keepOnly(Table& table, const SessionSet& kept, SessionOf sessionOf) {
    auto candidate = kept.begin();
    for (auto entry = table.begin(); entry != table.end();) {
        if (reaches(candidate, kept, sessionOf(*entry))) {
            ++entry;
        } else {
            // erase returns the entry that follows; stepping on from the erased one would be
            // undefined.
            entry = table.erase(entry);
        }
    }
}

bool occupied(const std::vector<SpritePlacement>& placements, LayoutPoint point) {
    return std::any_of(placements.begin(), placements.end(),
                       [&](const SpritePlacement& placement) { return placement.position == point; });
}

}  // namespace

void ApplyHistory::record(const Presentation& presentation, const OfficeLayout& layout,
                          const SessionSet& placed, const SessionSet& newlyOverflowed) {
    for (const auto& placement : presentation.placements) {
        // A session in the audience or errored keeps its older entry, which is the place it can
        // walk back to.
        if (placement.posture != Posture::deskWork && placement.posture != Posture::chillIdle) {
            continue;
        }
        if (const auto location = routeLocation(layout, placement)) {
            grounded[placement.session] = *location;
        }
    }
    const auto& live = presentation.liveSessions;
    keepOnly(grounded, live, [](const auto& entry) -> const SessionID& { return entry.first; });
    keepOnly(placements, live, [](const auto& entry) -> const SessionID& { return entry.first; });
    // Runs after the pruning and overwrites just the sessions placed now. A live session without a
    // place keeps its last placement, from which decideDepartures learns where it was.
    for (const auto& placement : presentation.placements) {
        placements.insert_or_assign(placement.session, placement);
    }
    for (const auto& session : newlyOverflowed) {
        overflowed.insert(session);
    }
    // Comes after the insertion, so that a session both newly overflowed and placed or gone is
    // dropped at once.
    overflowed.eraseIf(
        [&](const SessionID& session) { return !live.contains(session) || placed.contains(session); });
    liveSessions = presentation.liveSessions;
    erroredSessions = presentation.erroredSessions;
    appliedBefore = true;
}

SessionSet placedSessions(const Presentation& presentation) {
    std::vector<SessionID> sessions;
    sessions.reserve(presentation.placements.size());
    for (const auto& placement : presentation.placements) {
        sessions.push_back(placement.session);
    }
    return SessionSet(std::move(sessions));
}

SessionChanges decideChanges(const Presentation& presentation, const ApplyHistory& history) {
    SessionChanges changes;
    if (!history.appliedBefore) {
        return changes;
    }
    // The errored are few; the live sessions are all of them.
    for (const auto& session : presentation.erroredSessions) {
        // A session that first appears with an error already set is left out, since it was not
        // live at the last apply.
        if (history.liveSessions.contains(session) && !history.erroredSessions.contains(session)) {
            changes.newlyErrored.insert(session);
        }
    }
    for (const auto& placement : presentation.placements) {
        if (placement.posture != Posture::audience) {
            continue;
        }
        const auto previous = history.placements.find(placement.session);
        // The history keeps the last placement of a live session through applies without a place,
        // so one that returns to the audience from such a gap is not new.
        if (previous == history.placements.end() || previous->second.posture != Posture::audience) {
            changes.newAudience.insert(placement.session);
        }
    }
    return changes;
}

PlacedMoves decideMoves(const OfficeLayout& layout, const Presentation& presentation,
                        const ApplyHistory& history, const std::map<SessionID, SharedWalk>& underWay,
                        const std::map<SessionID, RouteLocation>& arrivals) {
    PlacedMoves moves;
    if (presentation.movement == Movement::walk) {
        for (const auto& placement : presentation.placements) {
            const auto location = routeLocation(layout, placement);
            // A walk under way comes before the history: its character stands somewhere along the
            // way, not at its last placement.
            if (const auto walking = underWay.find(placement.session); walking != underWay.end()) {
                if (walking->second->destination == placement.position) {
                    moves.walks[placement.session] = walking->second;
                } else if (location) {
                    if (auto aimed =
                            walks::retargetWalk(layout, *walking->second, *location, placement.position)) {
                        moves.walks[placement.session] = std::move(aimed);
                    }
                }
                continue;
            }
            if (!location) {
                continue;
            }
            const auto previous = history.placements.find(placement.session);
            if (previous != history.placements.end()) {
                if (previous->second.position == placement.position) {
                    continue;
                }
                // None when the last posture was slumped or gymErrored; no walk is planned then.
                const auto from = routeLocation(layout, previous->second);
                const auto start = from ? layout.position(*from) : std::nullopt;
                if (!start) {
                    continue;
                }
                auto steps = motion::walkSteps(layout.route(*from, *location), *start);
                if (!steps.empty()) {
                    auto window = walks::doorWindow(layout, steps);
                    moves.walks[placement.session] = std::make_shared<ActiveWalk>(
                        ActiveWalk{*from, {*start}, *start, placement.position, std::move(steps), window, 0});
                }
            } else if (history.appliedBefore) {
                // The overflow zone wins over an arrival, and without either the entry is used. A
                // chillIdle session comes from the chill zone and the other postures from the
                // workspace zone, the same zones decideDepartures sends the two queues to.
                RouteLocation from = RouteLocation::entry();
                if (history.overflowed.contains(placement.session)) {
                    from = RouteLocation::overflow(placement.posture == Posture::chillIdle
                                                       ? OverflowZone::chill
                                                       : OverflowZone::workspace);
                } else if (const auto arrival = arrivals.find(placement.session); arrival != arrivals.end()) {
                    from = arrival->second;
                }
                if (auto walk = walks::makeWalk(layout, from, *location, placement.position)) {
                    moves.walks[placement.session] = std::move(walk);
                }
            }
        }
    } else if (presentation.movement == Movement::jump) {
        for (const auto& placement : presentation.placements) {
            if (placement.posture == Posture::slumped || placement.posture == Posture::gymErrored) {
                continue;
            }
            const auto previous = history.placements.find(placement.session);
            if (previous == history.placements.end()) {
                // Without an earlier placement there is no point to hop out of, so the session
                // just lands, and on the first apply not even that.
                if (history.appliedBefore) {
                    moves.jumps[placement.session] = JumpOrigin{};
                }
                continue;
            }
            if (previous->second.position == placement.position) {
                continue;
            }
            // At a desk without a badge the old point is dropped and the hop is a landing; with a
            // badge, or in the audience or a chill place, it starts from the old position.
            const bool plainDesk = placement.posture == Posture::deskWork && !placement.badge;
            moves.jumps[placement.session] = plainDesk ? JumpOrigin{} : JumpOrigin{previous->second.position};
        }
    }
    return moves;
}

Departures decideDepartures(const OfficeLayout& layout, const Presentation& presentation,
                            const SessionSet& placed, const OfficeReading& reading,
                            const OfficeOccupancy& occupancy, const ApplyHistory& history,
                            const std::map<SessionID, SharedWalk>& underWay) {
    Departures departures;
    if (presentation.movement != Movement::walk) {
        return departures;
    }
    const auto& placements = presentation.placements;
    auto placedCursor = placed.begin();
    auto liveCursor = presentation.liveSessions.begin();
    for (const auto& [session, last] : history.placements) {
        // For a placed session the second test is skipped and liveCursor stays behind; it catches
        // up at the next session asked for, as both tables run in the same order.
        if (reaches(placedCursor, placed, session) ||
            !reaches(liveCursor, presentation.liveSessions, session)) {
            continue;
        }
        const auto grounded = history.grounded.find(session);
        // True when the session has an earlier desk or chill place and no placement now stands on
        // it. The dereferences of grounded and of its position below rely on this test.
        const bool groundFree = grounded != history.grounded.end() && [&] {
            const auto point = layout.position(grounded->second);
            return point && !occupied(placements, *point);
        }();
        const auto walking = underWay.find(session);
        if (walking == underWay.end()) {
            // Without a walk to carry on, a return starts from the audience alone; a session last
            // seen in another posture gets no entry.
            if (last.posture == Posture::audience && groundFree) {
                if (auto walk = walks::makeWalk(layout, RouteLocation::audience(), grounded->second,
                                                *layout.position(grounded->second))) {
                    departures.walks[session] = std::move(walk);
                    departures.departing.insert(session);
                }
            }
            continue;
        }
        const auto& walk = walking->second;
        // slotPlacement serves as a test here: the walk carries on if it leads to a desk or chill
        // place that nobody has taken. Otherwise the session turns towards its last place, if that
        // is free, or gets no walk.
        if (slotPlacement(layout, session, last.variant, last.hair, walk->destination) &&
            !occupied(placements, walk->destination)) {
            departures.walks[session] = walk;
            departures.departing.insert(session);
        } else if (groundFree) {
            if (auto aimed = walks::retargetWalk(layout, *walk, grounded->second,
                                                 *layout.position(grounded->second))) {
                departures.walks[session] = std::move(aimed);
                departures.departing.insert(session);
            }
        }
    }
    const auto overflowArrivals = [&](const std::vector<SessionID>& waiting, OverflowZone zone) {
        const auto point = *layout.position(RouteLocation::overflow(zone));
        for (const auto& session : waiting) {
            const auto walking = underWay.find(session);
            const bool walkingThere = walking != underWay.end() && walking->second->destination == point;
            // Already waiting there, the common case: nothing to decide.
            if (!walkingThere && history.overflowed.contains(session)) {
                continue;
            }
            // The waiting are this reading's contenders, so each is live and has its agent.
            if (placed.contains(session) || history.placements.contains(session) ||
                reading.census.unknownSessions.contains(session)) {
                continue;
            }
            if (walkingThere) {
                departures.walks[session] = walking->second;
                departures.overflowWalkers.insert(session);
            } else if (auto walk = walks::makeWalk(layout, RouteLocation::entry(),
                                                   RouteLocation::overflow(zone), point)) {
                departures.walks[session] = std::move(walk);
                departures.overflowWalkers.insert(session);
                departures.newlyOverflowed.insert(session);
            }
        }
    };
    // A session waits in one zone only: the desks' contenders and the chill places' are apart.
    overflowArrivals(occupancy.deskWaiting, OverflowZone::workspace);
    overflowArrivals(occupancy.idleWaiting, OverflowZone::chill);
    return departures;
}

std::optional<RouteLocation> routeLocation(const OfficeLayout& layout, const SpritePlacement& placement) {
    const auto find = [&](const std::vector<Slot>& places, auto make) -> std::optional<RouteLocation> {
        // Positions are compared exactly, so a placement a fraction off a slot has no location.
        // The index of the first match becomes the number of the desk or chill place.
        for (std::size_t index = 0; index < places.size(); ++index) {
            if (places[index].position == placement.position) {
                return make(static_cast<int>(index));
            }
        }
        return std::nullopt;
    };
    switch (placement.posture) {
        case Posture::deskWork:
            return find(layout.deskSlots, RouteLocation::desk);
        case Posture::chillIdle:
            return find(layout.idleSlots, RouteLocation::idle);
        case Posture::audience:
            return RouteLocation::audience();
        case Posture::slumped:
        case Posture::gymErrored:
            break;
    }
    return std::nullopt;
}

std::optional<SpritePlacement> slotPlacement(const OfficeLayout& layout, const SessionID& session,
                                             const SpriteVariantID& variant,
                                             const std::optional<std::string>& hair, LayoutPoint point) {
    const auto seated = [&](Posture posture, const std::string& frame) {
        return SpritePlacement{session, variant, posture, frame, std::nullopt, hair, point, 0};
    };
    // Desks are searched first, so a point that were both a desk and a chill place gives the desk.
    // The posture and frame come from the slot, not from what the session last did.
    for (const auto& desk : layout.deskSlots) {
        if (desk.position == point) {
            return seated(Posture::deskWork, desk.frame);
        }
    }
    for (const auto& place : layout.idleSlots) {
        if (place.position == point) {
            return seated(Posture::chillIdle, place.frame);
        }
    }
    return std::nullopt;
}

}  // namespace glim::scene
