/*
 * Checks how sessions are given desks and idle slots. assignZone handles one zone from its
 * previous seats, its contenders and its slot count; assign sorts a snapshot's sessions into the
 * two zones and uses the last occupancy as the previous seats. Holders keep their slots where they
 * can, the free ones go to the most recently active, and those left over wait in order.
 */
#include "GlimScene/Placement/OfficeOccupancy.hpp"
#include "OfficeFixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace glim::scene {
namespace {

using namespace glim::scene::fixtures;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

const SessionID a = session("codex", "a");
const SessionID b = session("codex", "b");
const SessionID c = session("codex", "c");
const SessionID d = session("codex", "d");
// Byte order puts the capital first; a locale's order would not.
const SessionID upper = session("codex", "Zeta");
const SessionID lower = session("codex", "alpha");

// A larger secondsAgo means older activity. Contenders left at the default tie on time, so their
// order falls to the session id.
Contender readable(const SessionID& id, double secondsAgo = 10) {
    return {id, baseDate.advanced(-secondsAgo), true};
}

Contender unreadable(const SessionID& id, double secondsAgo = 10) {
    return {id, baseDate.advanced(-secondsAgo), false};
}

TEST(OfficeOccupancyTests, EmptySnapshotGivesEmptyOccupancy) {
    EXPECT_EQ(OfficeOccupancy::assign(snapshot({}), OfficeLayout::standard(), {}), OfficeOccupancy{});
}

// Activity 10, 20 and 30 seconds ago ranks b, c, a, so b and c fill slots 0 and 1 and a is left
// waiting.
TEST(OfficeOccupancyTests, LatestActivityTakesTheLowestSlots) {
    const auto zone = OfficeOccupancy::assignZone({}, {readable(a, 30), readable(b, 10), readable(c, 20)}, 2);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(b, 0), Pair(c, 1)));
    EXPECT_THAT(zone.waiting, ElementsAre(a));
}

TEST(OfficeOccupancyTests, EqualTimesGoBySessionBytesNotLocale) {
    const auto zone = OfficeOccupancy::assignZone({}, {readable(lower), readable(upper)}, 2);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(upper, 0), Pair(lower, 1)));
}

// a stays in slot 3 although b was active later and slots below are free; b takes the lowest free
// one.
TEST(OfficeOccupancyTests, SeatedSessionKeepsItsSlot) {
    const auto zone = OfficeOccupancy::assignZone({{a, 3}}, {readable(b, 1), readable(a, 50)}, 6);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(a, 3), Pair(b, 0)));
}

// Holders met out of session order, and a session listed twice, which keeps one slot.
TEST(OfficeOccupancyTests, HoldersKeepTheirSlotsWhateverTheContendersOrder) {
    // Slots 2 and 0 are held, so d gets slot 1, the one left. b cannot be read and has no slot, so
    // it waits.
    const auto zone = OfficeOccupancy::assignZone(
        {{a, 2}, {c, 0}}, {readable(d, 1), readable(c), unreadable(b), readable(a), readable(c)}, 3);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(a, 2), Pair(c, 0), Pair(d, 1)));
    EXPECT_THAT(zone.waiting, ElementsAre(b));
}

// A slot that no longer exists gives no claim, and its holder competes like a newcomer. With four
// slots, a loses slot 6 and comes second to the more recent b.
TEST(OfficeOccupancyTests, SlotsOutOfRangeOrNegativeAreDropped) {
    const auto past = OfficeOccupancy::assignZone({{a, 6}}, {readable(b, 1), readable(a, 50)}, 4);
    EXPECT_THAT(past.seats, UnorderedElementsAre(Pair(b, 0), Pair(a, 1)));
    const auto negative = OfficeOccupancy::assignZone({{a, -1}, {b, 0}}, {readable(a), readable(b)}, 2);
    EXPECT_THAT(negative.seats, UnorderedElementsAre(Pair(b, 0), Pair(a, 1)));
}

// Both slots are held. a can be read and is not displaced; b cannot, so d, the more recent
// newcomer, takes slot 1. b then waits behind c, who can be read.
TEST(OfficeOccupancyTests, ReadableNewcomerTakesTheSlotOfAnUnknownHolder) {
    const auto zone = OfficeOccupancy::assignZone(
        {{a, 0}, {b, 1}}, {readable(a), unreadable(b), readable(d, 1), readable(c, 2)}, 2);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(a, 0), Pair(d, 1)));
    EXPECT_THAT(zone.waiting, ElementsAre(c, b));
}

TEST(OfficeOccupancyTests, UnknownHolderKeepsItsSlotWhileNobodyNeedsIt) {
    const auto zone = OfficeOccupancy::assignZone({{b, 1}}, {readable(a), unreadable(b)}, 2);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(a, 0), Pair(b, 1)));
    EXPECT_THAT(zone.waiting, IsEmpty());
}

// b was active more recently than c, but being readable ranks before time.
TEST(OfficeOccupancyTests, UnknownWithoutSlotWaitsBehindReadableSessions) {
    const auto zone =
        OfficeOccupancy::assignZone({{a, 0}}, {readable(a), unreadable(b, 1), readable(c, 5)}, 1);
    EXPECT_THAT(zone.seats, UnorderedElementsAre(Pair(a, 0)));
    EXPECT_THAT(zone.waiting, ElementsAre(c, b));
}

// With no slots even the held slot 0 is out of range, so a loses it and comes last, as it cannot
// be read.
TEST(OfficeOccupancyTests, ZeroSlotsSendEveryoneToWaitReadableFirst) {
    const auto zone =
        OfficeOccupancy::assignZone({{a, 0}}, {unreadable(a, 1), readable(b, 20), readable(c, 5)}, 0);
    EXPECT_THAT(zone.seats, IsEmpty());
    EXPECT_THAT(zone.waiting, ElementsAre(c, b, a));
}

// The first occupancy is passed in as the previous one. Once a is idle it no longer contends for
// the desk, so its claim must lapse before free slots are dealt out, or b would wait one pass
// longer.
TEST(OfficeOccupancyTests, SessionTurningIdleFreesItsDeskInTheSamePass) {
    OfficeLayout layout;
    layout.deskSlots.resize(1);
    const auto first =
        OfficeOccupancy::assign(snapshot({agent(a, working(), 1), agent(b, working(), 5)}), layout, {});
    EXPECT_THAT(first.desks, UnorderedElementsAre(Pair(a, 0)));
    EXPECT_THAT(first.deskWaiting, ElementsAre(b));
    const auto second =
        OfficeOccupancy::assign(snapshot({agent(a, idle(), 1), agent(b, working(), 5)}), layout, first);
    EXPECT_THAT(second.desks, UnorderedElementsAre(Pair(b, 0)));
    EXPECT_THAT(second.idle, UnorderedElementsAre(Pair(a, 0)));
    EXPECT_THAT(second.deskWaiting, IsEmpty());
}

TEST(OfficeOccupancyTests, ErroredSessionsHoldNoSlotAndDoNotWait) {
    const auto occupancy =
        OfficeOccupancy::assign(snapshot({agent(a, errored())}), OfficeLayout::standard(), {});
    EXPECT_EQ(occupancy, OfficeOccupancy{});
}

// Unknown sessions are listed apart from the contenders as well, so that later steps can tell them
// from readable ones. An open question gives a the needsInput badge although its agent is working.
TEST(OfficeOccupancyTests, BlockedAndUnknownSessionsContendForDesks) {
    const auto snap =
        snapshot({agent(a, working(), 1), agent(b, unknown(), 2), agent(c, idle())}, {approval(d, "r", 1)});
    const auto reading = OfficeReading::of(snap);
    EXPECT_EQ(reading.census.workspaceContenders.size(), 2U);
    EXPECT_THAT(reading.census.unknownSessions, ElementsAre(b));
    EXPECT_EQ(reading.census.chillContenders.size(), 1U);
    const auto blocked = OfficeReading::of(snapshot({agent(a, working())}, {}, {question(a, "q", 1)}));
    EXPECT_THAT(blocked.census.badges, ElementsAre(Pair(a, Badge::needsInput)));
}

// Seats alone carry over from one pass to the next. The waiting lists here contradict the
// snapshot, even naming c, who is not in it, and the result must not change.
TEST(OfficeOccupancyTests, PreviousWaitingListsAreIgnored) {
    const auto snap = snapshot({agent(a, working(), 1), agent(b, working(), 5)});
    OfficeLayout layout;
    layout.deskSlots.resize(1);
    OfficeOccupancy previous;
    previous.deskWaiting = {a};
    previous.idleWaiting = {b, c};
    EXPECT_EQ(OfficeOccupancy::assign(snap, layout, previous), OfficeOccupancy::assign(snap, layout, {}));
}

}  // namespace
}  // namespace glim::scene
