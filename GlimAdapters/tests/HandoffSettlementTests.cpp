/*
 * Checks how settleHandoff turns one agent event into a change of the away hand-off records, and
 * which changed records it returns to be passed on. Each test builds a Settlement, sets the
 * owner's status to away where needed, and then feeds events through settle in time order. A
 * finished turn opens a preparing record, and a later reply, session end or unreadable reply
 * closes it. The last test runs restoreHandoffs on a thread of its own to see an overdue record
 * closed by time alone. All of them share a manual clock that starts at 1000.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "GlimAdapters/Runtime/HandoffSettlement.hpp"
#include "GlimAdapters/tests/WatchTestAdapters.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using fakes::sessionInfo;
using fakes::startedEvent;

// Answers for every session alike through a flag, so a case can make prompting impossible without
// a different adapter.
class PromptableAdapter final : public hooks::fakes::TestAdapter {
public:
    using TestAdapter::TestAdapter;
    bool resolvesRequests(const SessionID&) override { return canPrompt; }
    bool canPrompt = true;
};

// Chooses which session id a case uses: the parent, its child, or one that the agent store has
// never heard of.
enum class Known { agent, subagent, unknown };

using OutcomeCase = decltype(TurnOutcome{}.value);

AgentEventKind turnEnded(OutcomeCase outcome) {
    return {AgentEventKind::TurnEnded{TurnOutcome{outcome}}};
}

// A real hand-off store, and a real agent store for the snapshot taken before each event.
struct Settlement {
    // Registers the harness and starts two sessions, the second with the first as its parent,
    // which makes it the subagent of the cases. The id named stranger is deliberately never
    // started, so no snapshot holds it.
    Settlement() {
        store->registerHarness(adapter->identity(), {});
        store->apply(startedEvent(sessionInfo(session, Date{900})));
        store->apply(startedEvent(sessionInfo(child, Date{900}, session)));
    }

    // Hands the event to settleHandoff together with the store's current snapshot. The event is
    // not applied to the agent store, so a session that ends here is still present in the
    // snapshot, as it would be just before the event. An empty result means there is nothing to
    // pass on, not that nothing was recorded.
    std::optional<AwayHandoff> settle(const SessionID& which, AgentEventKind kind, double at) {
        const AgentEvent event{
            .session = which, .kind = std::move(kind), .timestamp = Date{at}, .observedAt = Date{at}};
        return settleHandoff(event, *adapter, adapter->identity(), store->snapshot(), *handoffs);
    }

    std::vector<AwayHandoff> records() const { return handoffs->snapshot().records; }

    // Members are built in this order and destroyed in reverse: the clock has to exist before the
    // two stores that take it, and the directory has to outlive the hand-off store that is given
    // its path.
    testing::TemporaryDirectory dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
    std::shared_ptr<AgentStore> store = AgentStore::make({.clock = clock});
    std::shared_ptr<AwayHandoffStore> handoffs = AwayHandoffStore::make(dir.path(), clock);
    std::shared_ptr<PromptableAdapter> adapter =
        std::make_shared<PromptableAdapter>(hooks::fakes::testIdentity("feed", "Feed"));
    const SessionID session{HarnessID{"feed"}, "parent"};
    const SessionID child{HarnessID{"feed"}, "child"};
    const SessionID stranger{HarnessID{"feed"}, "stranger"};
};

TEST(HandoffSettlementTest, AFinishedTurnPreparesOnlyWhileAwayForAnEligibleSession) {
    struct Case {
        const char* name;
        bool away;
        Known known;
        bool canPrompt;
        OutcomeCase outcome;
        std::optional<AwayHandoff::State> recorded;
    };
    using S = AwayHandoff::State;
    // A failed turn and a subagent leave no record even while the owner is away. When prompting is
    // impossible, the two remaining kinds of session differ: a known one gets an unavailable
    // record, an unknown one gets none. An unknown session that can be prompted is treated like a
    // known one.
    const std::vector<Case> cases = {
        {"completed while available", false, Known::agent, true, TurnOutcome::Completed{}, std::nullopt},
        {"completed while away", true, Known::agent, true, TurnOutcome::Completed{}, S::preparing},
        {"aborted while away", true, Known::agent, true, TurnOutcome::Aborted{}, S::preparing},
        {"failed while away", true, Known::agent, true, TurnOutcome::Failed{"quota"}, std::nullopt},
        {"a subagent that could be prompted", true, Known::subagent, true, TurnOutcome::Completed{},
         std::nullopt},
        {"an unknown session that can be prompted", true, Known::unknown, true, TurnOutcome::Completed{},
         S::preparing},
        {"an unknown session that cannot", true, Known::unknown, false, TurnOutcome::Completed{},
         std::nullopt},
        {"a known session that cannot be prompted", true, Known::agent, false, TurnOutcome::Completed{},
         S::unavailable},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new fixture for each case keeps records and owner status from carrying over into the
        // next one.
        Settlement fresh;
        // Away begins at 950, before the turn ends at 1000, so the owner is already away when the
        // turn is settled.
        if (test.away) fresh.handoffs->followOwnerStatus(OwnerStatus::away, Date{950});
        fresh.adapter->canPrompt = test.canPrompt;
        const SessionID& which = test.known == Known::agent      ? fresh.session
                                 : test.known == Known::subagent ? fresh.child
                                                                 : fresh.stranger;
        const auto settled = fresh.settle(which, turnEnded(test.outcome), 1000);
        const auto stored = fresh.records();
        // Both sides are checked, since a preparing record is stored without being returned: an
        // empty result alone would not prove that nothing was recorded.
        if (!test.recorded) {
            EXPECT_TRUE(stored.empty());
            EXPECT_FALSE(settled.has_value());
            continue;
        }
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].state, *test.recorded);
        // Only a record that gave up at once goes on to Watch.
        EXPECT_EQ(settled.has_value(), *test.recorded == S::unavailable);
    }
}

TEST(HandoffSettlementTest, AnEndedSessionOrAnUnreadableReplyGivesUpItsPreparingRecord) {
    struct Case {
        const char* name;
        AgentEventKind kind;
        std::optional<std::string> reason;
    };
    // A case without a reason must leave the record preparing. The text that marks an unreadable
    // reply is matched with its letter case: "handoff settlement" closes the record, "Handoff
    // Settlement" does not. A crash closes it just as a normal end does.
    const std::vector<Case> cases = {
        {"ended",
         {AgentEventKind::SessionEnded{EndReason{EndReason::Finished{}}}},
         "The session ended before its Away handoff arrived."},
        {"crashed",
         {AgentEventKind::SessionEnded{EndReason{EndReason::Crashed{"signal 9"}}}},
         "The session ended before its Away handoff arrived."},
        {"unreadable hand-off",
         {AgentEventKind::Unknown{
             UnknownEvent::make("Stop", "handoff settlement carried no assistant message", std::nullopt)}},
         "The session finished, but its handoff could not be read."},
        {"other letter case",
         {AgentEventKind::Unknown{
             UnknownEvent::make("Stop", "Handoff Settlement carried nothing", std::nullopt)}},
         std::nullopt},
        {"another unknown event",
         {AgentEventKind::Unknown{UnknownEvent::make("Odd", "not mapped", std::nullopt)}},
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Settlement fresh;
        fresh.handoffs->followOwnerStatus(OwnerStatus::away, Date{950});
        // Opens the preparing record at 1000 that the event at 1010 then closes or leaves alone.
        fresh.settle(fresh.session, turnEnded(TurnOutcome::Completed{}), 1000);
        const auto settled = fresh.settle(fresh.session, test.kind, 1010);
        const auto stored = fresh.records();
        // There is one record in every case: the second event changes the existing record and
        // never adds another.
        ASSERT_EQ(stored.size(), 1u);
        if (!test.reason) {
            EXPECT_FALSE(settled.has_value());
            EXPECT_EQ(stored[0].state, AwayHandoff::State::preparing);
            continue;
        }
        ASSERT_TRUE(settled.has_value());
        EXPECT_EQ(settled->state, AwayHandoff::State::unavailable);
        EXPECT_EQ(stored[0].state, AwayHandoff::State::unavailable);
    }
}

// The owner is away, yet a session end creates no record by itself; it can only close one that a
// finished turn opened earlier.
TEST(HandoffSettlementTest, AnEndWithoutAPreparingRecordSettlesNothing) {
    Settlement fresh;
    fresh.handoffs->followOwnerStatus(OwnerStatus::away, Date{950});
    EXPECT_FALSE(
        fresh.settle(fresh.session, {AgentEventKind::SessionEnded{EndReason{EndReason::Finished{}}}}, 1010));
    EXPECT_TRUE(fresh.records().empty());
}

// The reply arrives 5 s after the turn ended and moves the same record from preparing to ready.
// Unlike the preparing step, this one returns the record, so it goes on.
TEST(HandoffSettlementTest, TheHandoffReplyMakesTheRecordReadyAndGoesOnToWatch) {
    Settlement fresh;
    fresh.handoffs->followOwnerStatus(OwnerStatus::away, Date{950});
    fresh.settle(fresh.session, turnEnded(TurnOutcome::Completed{}), 1000);
    const OutputEntry reply = OutputEntry::make({.text = "Completed: the parser.", .timestamp = Date{1005}});
    const auto settled = fresh.settle(fresh.session, {AgentEventKind::CompletionHandoff{reply}}, 1005);
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->state, AwayHandoff::State::ready);
    EXPECT_EQ(fresh.records().at(0).state, AwayHandoff::State::ready);
}

TEST(HandoffSettlementTest, WithoutPreparingRecordsAtStartTheExpiryLoopStillCloses) {
    Settlement fresh;
    fresh.handoffs->followOwnerStatus(OwnerStatus::away, Date{950});
    fresh.settle(fresh.session, turnEnded(TurnOutcome::Completed{}), 1000);
    // Moves the clock to overdueSeconds after the turn ended at 1000, so the record is already
    // overdue when the loop starts.
    fresh.clock->setNow(Date{1000 + AwayHandoffStore::overdueSeconds});
    std::stop_source stop;
    // The second argument is empty, so the loop has to find the overdue record in the store
    // itself.
    std::jthread restore(
        [&] { restoreHandoffs({fresh.adapter}, {}, *fresh.handoffs, *fresh.clock, stop.get_token()); });
    // Once the loop sleeps on the clock, its first pass is done and the record can be checked
    // without a race.
    fresh.clock->waitForSleepers(1, std::chrono::seconds(10));
    EXPECT_EQ(fresh.records().at(0).state, AwayHandoff::State::unavailable);
    // The loop listens to this stop source, not to the jthread's own token, so the stop must be
    // requested here; otherwise the join in the jthread's destructor would wait for a loop that
    // nobody told to end.
    stop.request_stop();
}

}  // namespace
}  // namespace glim::adapters
