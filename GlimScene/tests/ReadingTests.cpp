/*
 * Checks the ordered set of sessions and the reading that picks one agent per session out of a
 * snapshot. Both get duplicate and unsorted input and must give back one entry per session, sorted
 * by id.
 */
#include "GlimScene/Placement/OfficeReading.hpp"
#include "GlimScene/Placement/SessionSet.hpp"
#include "OfficeFixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace glim::scene {
namespace {

using namespace glim::scene::fixtures;
using ::testing::ElementsAre;

const SessionID a = session("codex", "a");
const SessionID b = session("codex", "b");
// Byte order puts the capital first; a locale's order would not.
const SessionID upper = session("codex", "Zeta");
const SessionID other = session("pi", "a");

TEST(SessionSetTests, HoldsEachSessionOnceInByteOrder) {
    SessionSet set;
    for (const auto& each : {b, a, other, upper, b, a}) set.insert(each);
    // The first part of the id is compared before the native one: other is "pi", "a" and still
    // comes last, after "codex", "b".
    EXPECT_THAT(set, ElementsAre(upper, a, b, other));
    EXPECT_EQ(SessionSet({other, a, upper, b, a}), set);
    EXPECT_TRUE(set.contains(upper));
    EXPECT_FALSE(set.contains(session("codex", "zeta")));
    set.eraseIf([](const SessionID& session) { return session.native == "a"; });
    EXPECT_THAT(set, ElementsAre(upper, b));
}

// A snapshot that lists a session twice, or out of order, keeps the first agent listed.
TEST(OfficeReadingTests, TheFirstAgentOfASessionWinsInAnyOrder) {
    Snapshot snap = snapshot({});
    for (auto each : {agent(b, idle()), agent(a, working(), 5), agent(a, errored(), 1)}) {
        snap.agents.emplace_back(std::move(each));
    }
    const auto reading = OfficeReading::of(snap);
    ASSERT_EQ(reading.agentsInOrder.size(), 2U);
    EXPECT_EQ(reading.agentsInOrder[0]->id, a);
    EXPECT_EQ(reading.agentsInOrder[1]->id, b);
    ASSERT_NE(reading.agent(a), nullptr);
    // Compared by address: the reading points into snap, so snap has to outlive it. Index 1 is the
    // working agent; the errored one at index 2 has the same id and is passed over.
    EXPECT_EQ(reading.agent(a), &snap.agents[1].get());
    EXPECT_EQ(reading.agent(upper), nullptr);
}

}  // namespace
}  // namespace glim::scene
