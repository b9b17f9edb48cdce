/*
 * Checks the decisions taken between two applies: which sessions newly turned errored or joined
 * the audience, who walks or hops to a new place, and who walks on without a place. Each decision
 * compares the new Presentation with an ApplyHistory, which after() builds by recording earlier
 * presentations in turn. Walks under way are passed in by session, and a decision may hand back
 * the same shared walk, so some tests compare the pointers themselves.
 */
#include "GlimScene/Scene/OfficeDecision.hpp"
#include "OfficeFixtures.hpp"

#include <gmock/gmock.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace glim::scene {
namespace {

using fixtures::session;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;

const OfficeLayout layout = OfficeLayout::standard();
const std::map<SessionID, SharedWalk> noWalks;
const SessionID a = session("codex", "a");
const SessionID b = session("codex", "b");
const SessionID c = session("codex", "c");
const SessionID d = session("codex", "d");
const SessionID e = session("codex", "e");

// Provider, sprite and the trailing values are the same for all sessions, so differences in a test
// come from the posture, the place and the badge.
SpritePlacement placed(const SessionID& id, Posture posture, LayoutPoint point,
                       std::optional<Badge> badge = {}) {
    return {id, {"codex"}, posture, "idle/south", badge, std::nullopt, point, 0};
}
// Takes the point from the layout's own table, so it matches what the decisions look up by slot.
// The slot must exist, as the index is not checked.
SpritePlacement atDesk(const SessionID& id, int slot, std::optional<Badge> badge = {}) {
    return placed(id, Posture::deskWork, layout.deskSlots[static_cast<std::size_t>(slot)].position, badge);
}
SpritePlacement atIdle(const SessionID& id, int slot) {
    return placed(id, Posture::chillIdle, layout.idleSlots[static_cast<std::size_t>(slot)].position);
}
SpritePlacement inAudience(const SessionID& id) {
    return placed(id, Posture::audience, layout.audienceSpot, Badge::needsApproval);
}

// The placed sessions are live; so are `alsoLive`.
Presentation presenting(std::vector<SpritePlacement> placements, std::vector<SessionID> alsoLive = {},
                        std::vector<SessionID> errored = {}, Movement movement = Movement::walk) {
    Presentation presentation;
    for (const auto& placement : placements) {
        alsoLive.push_back(placement.session);
    }
    // The placements are moved from here, so the loop that reads their sessions has to run first.
    presentation.placements = std::move(placements);
    presentation.liveSessions = SessionSet(std::move(alsoLive));
    // Errored sessions are not made live here; a case that wants one live lists it in alsoLive as
    // well.
    presentation.erroredSessions = SessionSet(std::move(errored));
    presentation.movement = movement;
    return presentation;
}

// The history after these applies, in turn.
ApplyHistory after(const std::vector<Presentation>& applies, const SessionSet& sentToOverflow = {}) {
    // An empty list leaves a history without any apply, which the decisions treat as the first
    // apply. That differs from a recorded empty presentation, after which a new session counts as
    // a newcomer. The same sentToOverflow is recorded with every presentation.
    ApplyHistory history;
    for (const auto& presentation : applies) {
        history.record(presentation, layout, placedSessions(presentation), sentToOverflow);
    }
    return history;
}

// Gives the named place a walk set out from, or nothing if its origin is of another kind. The walk
// must not be null.
std::optional<RouteLocation> origin(const SharedWalk& walk) {
    if (const auto* location = std::get_if<RouteLocation>(&walk->origin)) return *location;
    return std::nullopt;
}

// Turning errored counts if the session was live at the last apply and not yet errored, so one
// that is errored as it turns up is no change. Joining the audience needs no earlier presence:
// straight in counts too. The expected pairs list the errored first, then the audience.
TEST(OfficeDecisionTest, ChangesAreTheErroredAndTheAudienceNewSinceTheLastApply) {
    struct Case {
        std::string name;
        std::vector<Presentation> before;
        Presentation now;
        SessionChanges expected;
    };
    const std::vector<Case> cases = {
        {"the first apply starts nothing", {}, presenting({inAudience(a)}, {b}, {b}), {}},
        {"a live session turns errored",
         {presenting({atDesk(a, 0)}, {b})},
         presenting({atDesk(a, 0)}, {b}, {b}),
         {SessionSet({b}), {}}},
        {"errored before already",
         {presenting({atDesk(a, 0)}, {b}, {b})},
         presenting({atDesk(a, 0)}, {b}, {b}),
         {}},
        {"errored as it turns up", {presenting({atDesk(a, 0)})}, presenting({atDesk(a, 0)}, {b}, {b}), {}},
        {"from the desk to the audience",
         {presenting({atDesk(a, 0)})},
         presenting({inAudience(a)}),
         {{}, SessionSet({a})}},
        {"straight into the audience", {presenting({})}, presenting({inAudience(a)}), {{}, SessionSet({a})}},
        {"still in the audience", {presenting({inAudience(a)})}, presenting({inAudience(a)}), {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(decideChanges(each.now, after(each.before)), each.expected);
    }
}

// The origin is looked for in order: the slot the session left, the overflow zone it waited in,
// its place in the arrivals, and last the entry. The overflow case also has an arrival, idle 7, to
// show which of the two wins. Staying put, slumping and the first apply start no walk.
TEST(OfficeDecisionTest, PlacedSessionsWalkFromWhereTheyComeFrom) {
    struct Case {
        std::string name;
        std::vector<Presentation> before;
        SessionSet sentToOverflow;
        std::map<SessionID, RouteLocation> arrivals;
        SpritePlacement now;
        std::optional<RouteLocation> from;  // none: no walk
    };
    const std::vector<Case> cases = {
        {"the first apply puts it in place", {}, {}, {}, atDesk(a, 1), std::nullopt},
        {"a newcomer comes in at the entry", {presenting({})}, {}, {}, atDesk(a, 1), RouteLocation::entry()},
        {"or from its place in the arrivals",
         {presenting({})},
         {},
         {{a, RouteLocation::idle(7)}},
         atDesk(a, 1),
         RouteLocation::idle(7)},
        {"or from the overflow zone it waited in",
         {presenting({}, {a})},
         SessionSet({a}),
         {{a, RouteLocation::idle(7)}},
         atIdle(a, 2),
         RouteLocation::overflow(OverflowZone::chill)},
        {"from the slot it left", {presenting({atDesk(a, 0)})}, {}, {}, atIdle(a, 3), RouteLocation::desk(0)},
        {"nowhere when it stays", {presenting({atDesk(a, 0)})}, {}, {}, atDesk(a, 0), std::nullopt},
        {"nowhere when slumped",
         {presenting({atDesk(a, 0)})},
         {},
         {},
         placed(a, Posture::slumped, {140, 80}),
         std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Presentation now = presenting({each.now});
        const PlacedMoves moves =
            decideMoves(layout, now, after(each.before, each.sentToOverflow), noWalks, each.arrivals);
        EXPECT_THAT(moves.jumps, IsEmpty());
        if (!each.from) {
            EXPECT_THAT(moves.walks, IsEmpty());
            continue;
        }
        ASSERT_THAT(moves.walks, ElementsAre(Key(a)));
        const SharedWalk& walk = moves.walks.at(a);
        EXPECT_EQ(origin(walk), each.from);
        EXPECT_EQ(walk->destination, each.now.position);
        // The steps must end exactly on the destination, or the figure would jump when the walk is
        // over and it is drawn in its slot.
        EXPECT_EQ(walk->steps.back().position, each.now.position);
    }
}

TEST(OfficeDecisionTest, AWalkUnderWayCarriesOnOrTurnsToTheNewPlace) {
    // The empty presentation comes first so that the second one is not the first apply.
    const ApplyHistory history = after({presenting({}), presenting({atDesk(a, 0), atDesk(b, 1)})});
    const SharedWalk toDesk =
        walks::makeWalk(layout, RouteLocation::entry(), RouteLocation::desk(0), atDesk(a, 0).position);
    const SharedWalk toOtherDesk =
        walks::makeWalk(layout, RouteLocation::entry(), RouteLocation::desk(1), atDesk(b, 1).position);
    // makeWalk can come back empty, so this has to hold before the walk is dereferenced below.
    ASSERT_TRUE(toDesk && toOtherDesk);
    // Puts b partway along, so that a new walk starting from its present point can be told from
    // one starting at the entry.
    toOtherDesk->progress = 100;
    const std::map<SessionID, SharedWalk> underWay{{a, toDesk}, {b, toOtherDesk}};

    const PlacedMoves moves =
        decideMoves(layout, presenting({atDesk(a, 0), atDesk(b, 2)}), history, underWay, {});
    ASSERT_THAT(moves.walks, ElementsAre(Key(a), Key(b)));
    EXPECT_EQ(moves.walks.at(a), toDesk) << "the same walk, not a copy";
    // b's desk changed from 1 to 2 on the way. It gets a new walk from where it stands, with
    // progress back at 0, while a, whose desk is unchanged, keeps its walk and the progress in it.
    const SharedWalk& turned = moves.walks.at(b);
    EXPECT_NE(turned, toOtherDesk);
    EXPECT_EQ(turned->start, toOtherDesk->position());
    EXPECT_EQ(turned->destination, atDesk(b, 2).position);
    EXPECT_EQ(turned->progress, 0);
}

// In jump mode a moved session gets a JumpOrigin instead of a walk. d has not moved and e is
// errored at the gym, so neither hops, though e's place did change.
TEST(OfficeDecisionTest, HopsReplaceWalksAndCutsMoveNobody) {
    const auto jumping = [](std::vector<SpritePlacement> placements, Movement movement) {
        return presenting(std::move(placements), {}, {}, movement);
    };
    const ApplyHistory history =
        after({jumping({atDesk(a, 0), atIdle(b, 1), atDesk(d, 2), atDesk(e, 3)}, Movement::jump)});
    const Presentation now = jumping(
        {atIdle(a, 0), atDesk(b, 1), atDesk(c, 4), atDesk(d, 2), placed(e, Posture::gymErrored, {242, 36})},
        Movement::jump);
    const PlacedMoves moves = decideMoves(layout, now, history, noWalks, {});
    EXPECT_THAT(moves.walks, IsEmpty());
    // An origin with a point means the hop also leaves the old place; an empty one is a landing
    // alone. b did come from idle 1, but a move onto a plain desk has no leaving part.
    EXPECT_EQ(moves.jumps, (std::map<SessionID, JumpOrigin>{
                               {a, JumpOrigin{atDesk(a, 0).position}},  // out of its old place
                               {b, JumpOrigin{}},                       // onto a plain desk: landing only
                               {c, JumpOrigin{}},                       // a newcomer
                           }));
    EXPECT_EQ(decideMoves(layout, now, ApplyHistory{}, noWalks, {}), PlacedMoves{}) << "the first apply";

    // a has a walk under way when the cut comes. The result holds neither that walk nor a hop.
    const SharedWalk walk =
        walks::makeWalk(layout, RouteLocation::entry(), RouteLocation::desk(5), atDesk(a, 5).position);
    EXPECT_EQ(
        decideMoves(layout, jumping({atDesk(a, 5), atDesk(c, 4)}, Movement::cut), history, {{a, walk}}, {}),
        PlacedMoves{});
}

// A visitor is placed while in the audience and unplaced once answered. The way back needs the
// history from before the visit, where desk 0 is the last slot a had, and it needs a to be live,
// the desk to be free and the movement to be walk. The later expectations take these conditions
// away one at a time.
TEST(OfficeDecisionTest, AVisitorLeavingTheAudienceWalksBackToItsFreeSlot) {
    // a sat at desk 0, then went to the owner.
    const ApplyHistory history = after({presenting({atDesk(a, 0)}), presenting({inAudience(a)})});
    // a is live but has no placement, which is what makes it a candidate for departing.
    const Presentation answered = presenting({}, {a});
    const Departures back =
        decideDepartures(layout, answered, {}, OfficeReading{}, OfficeOccupancy{}, history, noWalks);
    EXPECT_EQ(back.departing, SessionSet({a}));
    ASSERT_THAT(back.walks, ElementsAre(Key(a)));
    EXPECT_EQ(origin(back.walks.at(a)), RouteLocation::audience());
    EXPECT_EQ(back.walks.at(a)->destination, atDesk(a, 0).position);
    EXPECT_THAT(back.overflowWalkers, IsEmpty());

    const Presentation taken = presenting({atDesk(b, 0)}, {a});
    EXPECT_EQ(decideDepartures(layout, taken, placedSessions(taken), OfficeReading{}, OfficeOccupancy{},
                               history, noWalks),
              Departures{})
        << "someone else sits there now";
    EXPECT_EQ(
        decideDepartures(layout, presenting({}), {}, OfficeReading{}, OfficeOccupancy{}, history, noWalks),
        Departures{})
        << "gone from the snapshot";
    EXPECT_EQ(decideDepartures(layout, presenting({}, {a}, {}, Movement::jump), {}, OfficeReading{},
                               OfficeOccupancy{}, history, noWalks),
              Departures{})
        << "only walkers depart";
}

// a loses its placement while still walking to desk 1. As long as nobody is placed there, the walk
// goes on as the same object, so its progress is kept; no new route is made.
TEST(OfficeDecisionTest, AWalkerThatLostItsPlaceWalksOnToAFreeSlot) {
    const ApplyHistory history = after({presenting({}), presenting({atDesk(a, 1)})});
    const SharedWalk toDesk =
        walks::makeWalk(layout, RouteLocation::entry(), RouteLocation::desk(1), atDesk(a, 1).position);
    const Presentation unplaced = presenting({}, {a});
    const Departures walkingOn =
        decideDepartures(layout, unplaced, {}, OfficeReading{}, OfficeOccupancy{}, history, {{a, toDesk}});
    EXPECT_EQ(walkingOn.departing, SessionSet({a}));
    EXPECT_EQ(walkingOn.walks, (std::map<SessionID, SharedWalk>{{a, toDesk}}));

    // b now sits at desk 1, so a may not end its walk there, and with no other slot to return to
    // it gets no departure.
    const Presentation taken = presenting({atDesk(b, 1)}, {a});
    EXPECT_EQ(decideDepartures(layout, taken, placedSessions(taken), OfficeReading{}, OfficeOccupancy{},
                               history, {{a, toDesk}}),
              Departures{})
        << "its slot, the last ground it stood on, is taken";
}

// The waiting list a session is on picks its zone: deskWaiting leads to the workspace overflow,
// idleWaiting to the chill one. b keeps the walk it has, c was sent before and has no walk left, d
// is unknown and is not sent, and e is new and walks in from the entry.
TEST(OfficeDecisionTest, TheWaitingWalkInToTheirOverflowZoneOnce) {
    const SharedWalk toOverflow =
        walks::makeWalk(layout, RouteLocation::entry(), RouteLocation::overflow(OverflowZone::workspace),
                        OfficeLayout::workspaceOverflowPoint);
    ASSERT_TRUE(toOverflow);
    OfficeOccupancy occupancy;
    occupancy.deskWaiting = {b, c, d};
    occupancy.idleWaiting = {e};
    OfficeReading reading;
    reading.census.unknownSessions = SessionSet({d});
    const Presentation now = presenting({atDesk(a, 0)}, {b, c, d, e});
    // c already went there and stands waiting; b is on its way.
    const ApplyHistory history = after({presenting({atDesk(a, 0)}, {b, c})}, SessionSet({b, c}));

    const Departures departures =
        decideDepartures(layout, now, placedSessions(now), reading, occupancy, history, {{b, toOverflow}});
    // The walkers include b, who is still on the way, but only e is newly overflowed. Recording e
    // as sent is what keeps the next apply from walking it in again. Nobody here left a place, so
    // departing stays empty.
    EXPECT_EQ(departures.overflowWalkers, SessionSet({b, e}));
    EXPECT_EQ(departures.newlyOverflowed, SessionSet({e}));
    EXPECT_THAT(departures.departing, IsEmpty());
    ASSERT_THAT(departures.walks, ElementsAre(Key(b), Key(e)));
    EXPECT_EQ(departures.walks.at(b), toOverflow);
    EXPECT_EQ(origin(departures.walks.at(e)), RouteLocation::entry());
    EXPECT_EQ(departures.walks.at(e)->destination, OfficeLayout::chillOverflowPoint);
}

}  // namespace
}  // namespace glim::scene
