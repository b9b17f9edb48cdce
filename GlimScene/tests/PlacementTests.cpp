/*
 * Checks where the office puts each session, its badge and its owner, without drawing anything.
 * Most tests build a snapshot from the fixtures and send it through place, which turns it into a
 * reading, seats the sessions, and derives placements, overflow tags and the owner from that. A
 * test about keeping a desk calls place twice and passes the first occupancy to the second call.
 * The others ask single helpers directly, for variants, hair, texts and the anchor of a badge.
 */
#include "GlimScene/Placement/BadgeAnchor.hpp"
#include "GlimScene/Placement/CharacterLook.hpp"
#include "GlimScene/Placement/OfficeHair.hpp"
#include "GlimScene/Placement/OfficePlacement.hpp"
#include "OfficeFixtures.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace glim::scene {
namespace {

using namespace glim::scene::fixtures;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const SessionID a = session("codex", "a");
const SessionID b = session("codex", "b");
const SessionID c = session("codex", "c");

// One snapshot taken through the whole chain. The occupancy is kept so that a test can hand it to
// a later place call as the previous one. The members stand in the order in which place returns
// them.
struct Placed {
    OfficeReading reading;
    OfficeOccupancy occupancy;
    std::vector<SpritePlacement> placements;
    std::vector<OverflowTag> tags;
    OwnerPlacement owner;
};

// Runs the steps in the order they depend on each other: the occupancy needs the reading and the
// earlier occupancy, and placements and tags need both results. The default previous is empty, so
// sessions are seated afresh. No hair choice is given.
Placed place(const Snapshot& snap, const OfficeLayout& layout = OfficeLayout::standard(),
             const OfficeOccupancy& previous = {}) {
    auto reading = OfficeReading::of(snap);
    auto occupancy = OfficeOccupancy::assign(reading, layout, previous);
    auto placements = placement::placements(reading, occupancy, layout, nullptr);
    auto tags = placement::overflowTags(reading, occupancy);
    auto owner = placement::owner(reading, layout);
    // Moved only here, because the steps above still read them.
    return {std::move(reading), std::move(occupancy), std::move(placements), std::move(tags), owner};
}

TEST(OfficePlacementTests, EmptySnapshotLeavesTheOwnerWorking) {
    const auto snap = snapshot({});
    const auto placed = place(snap);
    EXPECT_THAT(placed.placements, IsEmpty());
    EXPECT_THAT(placed.tags, IsEmpty());
    EXPECT_EQ(placed.owner, (OwnerPlacement{{"owner"}, OwnerPosture::working, {64, 45}}));
}

TEST(OfficePlacementTests, OldestRequestStandsInTheAudienceAndKeepsItsDesk) {
    // b asked 9 seconds ago and a only 5, so b comes first among the placements although a sorts
    // before it. a waits at its desk with the same badge.
    const auto snap = snapshot({agent(a, working(), 1), agent(b, working(), 2)},
                               {approval(b, "r2", 9), approval(a, "r1", 5)});
    const auto placed = place(snap);
    ASSERT_EQ(placed.placements.size(), 2U);
    EXPECT_EQ(
        placed.placements[0],
        (SpritePlacement{
            b, {"codex"}, Posture::audience, "idle/west", Badge::needsApproval, std::nullopt, {90, 52}, 0}));
    EXPECT_EQ(placed.placements[1].session, a);
    EXPECT_EQ(placed.placements[1].posture, Posture::deskWork);
    EXPECT_EQ(placed.placements[1].badge, Badge::needsApproval);
    // b is drawn beside the owner, yet its entry among the desks stays.
    EXPECT_TRUE(placed.occupancy.desks.contains(b));
    EXPECT_EQ(placed.owner.posture, OwnerPosture::attending);
}

TEST(OfficePlacementTests, QuestionsGiveTheInputBadgeEverywhere) {
    // The badge follows the kind of request, not the place: a in the audience and b outside it
    // both show needsInput.
    const auto snap = snapshot({agent(a, working()), agent(b, working())}, {},
                               {question(a, "q1", 9), question(b, "q2", 2)});
    const auto placed = place(snap);
    ASSERT_EQ(placed.placements.size(), 2U);
    EXPECT_EQ(placed.placements[0].posture, Posture::audience);
    EXPECT_EQ(placed.placements[0].badge, Badge::needsInput);
    EXPECT_EQ(placed.placements[1].badge, Badge::needsInput);
}

TEST(OfficePlacementTests, RequestOfAnAbsentSessionGivesNoAudience) {
    // c has a request but no agent, so nobody stands in the audience and the owner goes on
    // working.
    const auto snap = snapshot({agent(a, working())}, {approval(c, "r1", 5)});
    const auto placed = place(snap);
    ASSERT_EQ(placed.placements.size(), 1U);
    EXPECT_EQ(placed.placements[0].posture, Posture::deskWork);
    EXPECT_EQ(placed.owner.posture, OwnerPosture::working);
}

TEST(OfficePlacementTests, OwnerByStatus) {
    // Every row is tried with the same open approval, so the status alone decides. An absent owner
    // still has a position, the same {64, 45} as at work, so the posture is what tells them apart.
    const std::vector<std::pair<OwnerStatus, OwnerPlacement>> cases = {
        {OwnerStatus::busy, {{"owner"}, OwnerPosture::exercising, {266, 78}}},
        {OwnerStatus::away, {{"owner"}, OwnerPosture::absent, {64, 45}}},
        {OwnerStatus::off, {{"owner"}, OwnerPosture::absent, {64, 45}}},
        {OwnerStatus::available, {{"owner"}, OwnerPosture::attending, {64, 45}}},
    };
    for (const auto& [status, expected] : cases) {
        const auto snap = snapshot({agent(a, working())}, {approval(a, "r1", 5)}, {}, status);
        EXPECT_EQ(place(snap).owner, expected) << toString(status);
    }
}

TEST(OfficePlacementTests, VariantsLooksAndOpacity) {
    const auto parent = session("codex", "parent");
    // Having a parent session turns codex into codex-child, and a variant that already ends in
    // -child gets no second ending.
    EXPECT_EQ(officeVariant(childAgent(a, parent, working(), "codex")), (SpriteVariantID{"codex-child"}));
    EXPECT_EQ(officeVariant(childAgent(a, parent, working(), "codex-child")),
              (SpriteVariantID{"codex-child"}));
    EXPECT_EQ(officeVariant(agent(a, working(), 1, "codex")), (SpriteVariantID{"codex"}));
    auto passthrough = agent(a, working());
    passthrough.isPassthrough = true;
    EXPECT_EQ(officeOpacity(passthrough), 0.8);
    EXPECT_EQ(officeOpacity(agent(a, working())), 1.0);
    EXPECT_TRUE(isChildVariant("neutral-child"));
    EXPECT_EQ(childVariant("neutral"), "neutral-child");
}

TEST(OfficePlacementTests, ErroredAgentsGoToCouchGymAndRowBySessionBytes) {
    std::vector<Agent> agents;
    // "Z" sorts before "a" by bytes.
    for (const auto* native : {"f", "e", "d", "c", "b", "Zed"}) {
        // Added in reverse order; the sort in snapshot puts them right.
        agents.push_back(agent(session("codex", native), errored()));
    }
    // Six sessions fill the places in order: two on the couch, two in the gym, two on the row.
    // Couch and gym places carry a zBias of 5, the row 0.
    const auto placed = place(snapshot(agents));
    ASSERT_EQ(placed.placements.size(), 6U);
    std::vector<std::tuple<std::string, Posture, LayoutPoint, double>> seen;
    for (const auto& each : placed.placements) {
        EXPECT_EQ(each.badge, Badge::errored);
        seen.emplace_back(each.session.native, each.posture, each.position, each.zBias);
    }
    EXPECT_THAT(seen, ElementsAre(std::tuple{"Zed", Posture::slumped, LayoutPoint{139, 75}, 5.0},
                                  std::tuple{"b", Posture::slumped, LayoutPoint{153, 75}, 5.0},
                                  std::tuple{"c", Posture::gymErrored, LayoutPoint{242, 36}, 5.0},
                                  std::tuple{"d", Posture::gymErrored, LayoutPoint{268.5, 36}, 5.0},
                                  std::tuple{"e", Posture::gymErrored, LayoutPoint{246, 40}, 0.0},
                                  std::tuple{"f", Posture::gymErrored, LayoutPoint{260, 40}, 0.0}));
    EXPECT_EQ(placed.placements[0].frame, "slump");
    EXPECT_EQ(placed.placements[2].frame, "idle/south");
}

TEST(OfficePlacementTests, OverflowTagsCountOnlyDrawableWaiters) {
    OfficeLayout layout;
    // Small numbers keep the sums plain: a takes the one desk, and four idle sessions on three
    // places leave one over.
    layout.deskSlots.resize(1);
    layout.idleSlots.resize(3);
    std::vector<Agent> agents{agent(a, working(), 1), agent(b, unknown(), 2), agent(c, working(), 3)};
    for (const auto* native : {"i1", "i2", "i3", "i4"}) {
        agents.push_back(agent(session("pi", native), idle()));
    }
    // c waits for a desk and stands in the audience: neither it nor the unknown b is counted.
    const auto audience = place(snapshot(agents, {approval(c, "r", 5)}), layout);
    EXPECT_THAT(audience.tags, ElementsAre(OverflowTag{OverflowZone::chill, 1, {72, 244}}));
    // Without the request c is an ordinary waiter, so the workspace tag shows 1. It would show 2
    // if the unknown b were counted.
    const auto plain = place(snapshot(agents), layout);
    EXPECT_THAT(plain.tags, ElementsAre(OverflowTag{OverflowZone::workspace, 1, {72, 118}},
                                        OverflowTag{OverflowZone::chill, 1, {72, 244}}));
    // Takes no earlier occupancy, like place with its default, so both have to give the same tags.
    EXPECT_EQ(placement::freshOverflowTags(snapshot(agents), layout), plain.tags);
}

TEST(OfficePlacementTests, OccupancyEntriesOutOfRangeOrWithoutAgentAreSkipped) {
    const auto snap = snapshot({agent(a, working())});
    const auto reading = OfficeReading::of(snap);
    OfficeOccupancy occupancy;
    // Filled in by hand instead of by assign. Desk 7 is out of range and b has no agent in the
    // snapshot; both entries are passed over, and a is not drawn at some other place instead.
    occupancy.desks = {{a, 7}, {b, 0}};
    EXPECT_THAT(placement::placements(reading, occupancy, OfficeLayout::standard(), nullptr), IsEmpty());
}

TEST(OfficePlacementTests, UnknownDeskHolderIsNotDrawnButKeepsItsDesk) {
    const auto first = place(snapshot({agent(a, working())}));
    // The first occupancy is what carries the desk over, since the second snapshot says nothing of
    // where a sat.
    const auto second = place(snapshot({agent(a, unknown())}), OfficeLayout::standard(), first.occupancy);
    EXPECT_THAT(second.placements, IsEmpty());
    EXPECT_EQ(second.occupancy.desks.at(a), 0);
}

// The session the owner just answered, standing with the owner while its shell call waited: an
// answer its harness goes on from draws it at the desk it held meanwhile; a request handed back to
// the harness still waits there, badged; only an end the harness gave no outcome for leaves it
// undrawn.
TEST(OfficePlacementTests, AnAnsweredSessionIsDrawnAtTheDeskItHeld) {
    using R = ApprovalResolution;
    // badge is compared only in rows where drawn is true.
    struct Row {
        const char* name;
        ApprovalResolution resolution;
        bool drawn;
        std::optional<Badge> badge;
    };
    const std::vector<Row> rows = {
        {"approved", {R::Approved{}}, true, std::nullopt},
        {"denied", {R::Denied{}}, true, std::nullopt},
        {"denied by status", {R::DeniedByStatus{OwnerStatus::away}}, true, std::nullopt},
        {"passed through", {R::PassedThrough{}}, true, Badge::needsApproval},
        {"taken back", {R::Relinquished{}}, false, std::nullopt},
    };
    const OfficeLayout layout = OfficeLayout::standard();
    for (const Row& row : rows) {
        Agent asking = agent(a, working());
        // reduce changes asking in place while each snapshot takes a copy, so one agent goes
        // through the whole story: a shell call 5 seconds before baseDate, blocked at 4 seconds
        // before, answered at baseDate.
        asking.reduce(
            {AgentEventKind::ToolCallStarted{ToolCall{
                .rawName = "Bash", .activity = Activity::instrumenting, .operation = "sleep 45; echo done"}}},
            baseDate.advanced(-5));
        const ApprovalRequest request = approval(a, "r1", 4);
        asking.reduce({AgentEventKind::Blocked{request}}, baseDate.advanced(-4));
        const Placed waiting = place(snapshot({asking, agent(b, working(), 20)}, {request}), layout);
        ASSERT_EQ(waiting.placements.at(0).posture, Posture::audience) << row.name;
        const int desk = waiting.occupancy.desks.at(a);

        asking.reduce({AgentEventKind::Unblocked{request.id, row.resolution}}, baseDate);
        // The request is no longer listed, so the badge of the passed-through row has to come from
        // the agent's own state. Handing on the waiting occupancy lets the session find its old
        // desk.
        const Placed answered = place(snapshot({asking, agent(b, working(), 20)}), layout, waiting.occupancy);
        const auto placed =
            std::find_if(answered.placements.begin(), answered.placements.end(),
                         [](const SpritePlacement& placement) { return placement.session == a; });
        // Holds for every row: the session that is not drawn keeps its desk too.
        EXPECT_EQ(answered.occupancy.desks.at(a), desk) << row.name;
        if (!row.drawn) {
            EXPECT_EQ(placed, answered.placements.end()) << row.name;
            continue;
        }
        ASSERT_NE(placed, answered.placements.end()) << row.name;
        EXPECT_EQ(placed->posture, Posture::deskWork) << row.name;
        EXPECT_EQ(placed->position, layout.deskSlots.at(static_cast<std::size_t>(desk)).position) << row.name;
        EXPECT_EQ(placed->badge, row.badge) << row.name;
    }
}

TEST(OfficePlacementTests, HairComesFromTheGivenChoice) {
    const auto snap = snapshot({agent(a, working()), agent(b, idle())});
    // The callback is given the agent, so each hair can be traced to its session: a gets a-hair.
    // It returns an optional, which leaves room for no hair.
    const auto placements = placement::freshPlacements(snap, OfficeLayout::standard(), [](const Agent& each) {
        return std::optional<std::string>(each.id.native + "-hair");
    });
    ASSERT_EQ(placements.size(), 2U);
    EXPECT_EQ(placements[0].hair, "a-hair");
    EXPECT_EQ(placements[1].posture, Posture::chillIdle);
    EXPECT_EQ(placements[1].frame, "idle/north");
    EXPECT_EQ(placements[1].position, (LayoutPoint{239, 140}));
}

TEST(OfficePlacementTests, OfficeHairAsksTheManifestWithTheTelemetry) {
    art::ArtManifest manifest;
    // The first list is matched with the telemetry's provider and the second with its model, where
    // claude is enough to match claude-sonnet. An agent without telemetry, like c below, gets no
    // hair.
    manifest.hairVendors["amber"] = {"amber", {"openai"}, {}};
    manifest.hairVendors["violet"] = {"violet", {}, {"claude"}};
    auto withModel = agent(a, working());
    // The fixture leaves telemetry unset, so it has to be filled before a member can be written
    // through it.
    withModel.telemetry = SessionTelemetry{};
    withModel.telemetry->model = "claude-sonnet";
    auto withProvider = agent(b, working());
    withProvider.telemetry = SessionTelemetry{};
    withProvider.telemetry->provider = "openai";
    EXPECT_EQ(officeHair(withModel, manifest), "violet");
    EXPECT_EQ(officeHair(withProvider, manifest), "amber");
    EXPECT_EQ(officeHair(agent(c, working()), manifest), std::nullopt);
}

TEST(OfficePlacementTests, PostureAndBadgeTexts) {
    EXPECT_EQ(parsePosture("gymErrored"), Posture::gymErrored);
    // Unknown text gives no posture instead of falling back to a default.
    EXPECT_EQ(parsePosture("sitting"), std::nullopt);
    EXPECT_EQ(fixedFrame(Posture::deskWork), std::nullopt);
    EXPECT_EQ(assetName(Badge::needsInput), "status/needs-input");
    EXPECT_EQ(parseBadge("errored"), Badge::errored);
    EXPECT_EQ(clip(OwnerPosture::exercising), "lift/south");
    // Even the absent owner has a clip, so a caller has to go by the posture to know whether
    // anyone is there.
    EXPECT_EQ(clip(OwnerPosture::absent), "idle/south");
}

TEST(BadgeAnchorTests, RidesAboveTheHeadUnlessTheRoomsTopEdgeWouldCutIt) {
    struct Case {
        const char* name;
        LayoutPoint feet;
        double height;
        LayoutPoint anchor;
    };
    // The expected points follow one rule: 8 to the right of the feet and 24 above them, if that y
    // is at least the picture's height, otherwise 8 below the feet. Feet at 56 give 32, which just
    // fits a height of 32; feet at 55.5 give 31.5, too little, so the anchor drops to 63.5. In the
    // gym 36 - 24 = 12 fails for a height of 23 and gives 44, but fits a height of 12.
    for (const Case& c : {
             Case{"a desk worker", {38, 156}, 32, {46, 132}},
             Case{"exactly at the top edge", {90, 56}, 32, {98, 32}},
             Case{"one pixel past it", {90, 55.5}, 32, {98, 63.5}},
             Case{"the gym", {242, 36}, 23, {250, 44}},
             Case{"the gym's second row", {246, 40}, 23, {254, 48}},
             Case{"a picture short enough to fit", {242, 36}, 12, {250, 12}},
         }) {
        EXPECT_EQ(badgeAnchor(c.feet, c.height), c.anchor) << c.name;
    }
}

}  // namespace
}  // namespace glim::scene
