/*
 * Feeds hand-made events to one adapter's feed and checks which checkpoints come out of its
 * channel, and in what order. An event goes in through send, the feed works on the agent, hand-off
 * and rule stores, and sent empties the channel into a list. A test that is interested in one
 * event's checkpoints therefore drains the channel just before sending it. Times are small numbers
 * near 1000, so an expected checkpoint can be written out in full and compared whole.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapters/Runtime/AdapterFeed.hpp"
#include "GlimAdapters/tests/WatchTestAdapters.hpp"
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using Checkpoint = WatchLetters::Checkpoint;

// Both times get the same value, so the dates expected in the checkpoints hold whichever of the
// two the feed takes.
AgentEvent event(const SessionID& session, AgentEventKind kind, double at,
                 Delivery delivery = Delivery::live) {
    return AgentEvent{.session = session,
                      .kind = std::move(kind),
                      .timestamp = Date{at},
                      .observedAt = Date{at},
                      .delivery = delivery};
}

AgentEvent endedEvent(const SessionID& session, EndReason reason, double at,
                      Delivery delivery = Delivery::live) {
    return event(session, {AgentEventKind::SessionEnded{std::move(reason)}}, at, delivery);
}

// One adapter's feed into a real store, hand-off store and rule store, with the checkpoint
// channel read back by the test.
class FeedCheckpoints {
public:
    explicit FeedCheckpoints(bool supervisable) {
        // The unsupervisable case leaves the capability unset instead of setting it to false, so
        // it stands for a harness that makes no statement about it. The capabilities must be
        // filled in before registerHarness hands them to the store below.
        adapter->capabilities_.supervisable = supervisable ? std::optional(true) : std::nullopt;
        adapter->capabilities_.requestsCompletionHandoffs = true;
        store->registerHarness(adapter->identity(), adapter->capabilities());
        auto [stream, continuation] = WatchLetters::Channel::make();
        checkpoints_.emplace(std::move(stream));
        // The feed is built with no channel, because the channel is only made here in the
        // constructor body. Without this assignment the tests would have nothing to read back.
        feed_.checkpoints = continuation;
    }

    void send(const AgentEvent& sent) { feed_.handle(sent); }

    // Takes what is queued without waiting and leaves the channel empty, so a second call returns
    // only checkpoints sent since the first. An empty list means that none was queued at the time
    // of the call.
    std::vector<Checkpoint> sent() {
        std::vector<Checkpoint> taken;
        while (auto checkpoint = checkpoints_->tryNext()) taken.push_back(*checkpoint);
        return taken;
    }

    // Members are initialised in this order: the directory and clock come before the stores that
    // take them, and the stores and adapter before feed_, whose initialiser reads them. Moving one
    // down would hand an unbuilt member to another.
    testing::TemporaryDirectory dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
    std::shared_ptr<fakes::WatchAdapter> adapter =
        std::make_shared<fakes::WatchAdapter>(hooks::fakes::testIdentity("feed", "Feed"));
    std::shared_ptr<AgentStore> store = AgentStore::make({.clock = clock});
    std::shared_ptr<AwayHandoffStore> handoffs = AwayHandoffStore::make(dir.path(), clock);
    const SessionID session{HarnessID{"feed"}, "session-1"};

private:
    AdapterFeed feed_{.store = store,
                      .observeOnly = false,
                      .adapter = adapter,
                      .identity = adapter->identity(),
                      .handoffs = handoffs,
                      .rules = std::make_shared<ApprovalRuleStore>(
                          std::make_shared<LocalApprovalRulePersistence>(dir.path()), clock),
                      .resolver = {},
                      .classifier = {},
                      .observer = std::nullopt,
                      .overflow = {},
                      .checkpoints = std::nullopt};
    std::optional<WatchLetters::Channel::Stream> checkpoints_;
};

TEST(AdapterFeedCheckpointsTest, OnlyLiveTopLevelStartsWithARepositoryOfASupervisableHarnessAreSent) {
    FeedCheckpoints supervised(true);
    const SessionID helper{HarnessID{"feed"}, "helper"};
    const SessionInfo info = fakes::sessionInfo(supervised.session, Date{1000});
    SessionInfo withoutRepository = fakes::sessionInfo(SessionID{HarnessID{"feed"}, "bare"}, Date{1001});
    withoutRepository.repositoryRoot.reset();
    // Four starts go in and one checkpoint comes out. Each of the three later starts breaks a
    // single condition: one is replayed, one has a parent session, and one has no repository root.
    supervised.send(fakes::startedEvent(info));
    AgentEvent replayed =
        fakes::startedEvent(fakes::sessionInfo(SessionID{HarnessID{"feed"}, "old"}, Date{900}));
    replayed.delivery = Delivery::replayed;
    supervised.send(replayed);
    supervised.send(fakes::startedEvent(fakes::sessionInfo(helper, Date{1002}, supervised.session)));
    supervised.send(fakes::startedEvent(withoutRepository));
    EXPECT_EQ(supervised.sent(),
              (std::vector<Checkpoint>{Checkpoint{Checkpoint::Started{info, Date{1000}}}}));

    FeedCheckpoints unsupervised(false);
    // This start has the same form as the one accepted above, which leaves the harness's
    // capability as the difference that silences it.
    unsupervised.send(fakes::startedEvent(fakes::sessionInfo(unsupervised.session, Date{1000})));
    EXPECT_TRUE(unsupervised.sent().empty());
}

struct EndCase {
    const char* what;
    OwnerStatus owner;
    EndReason reason;
    bool mayWrite;
};

// Two conditions must hold together for mayWrite: the owner is available or busy, and the session
// finished or was exited by the user. A crash or a lost session is refused even with the owner
// available.
const EndCase endCases[] = {
    {"finished while available", OwnerStatus::available, {EndReason::Finished{}}, true},
    {"exited while busy", OwnerStatus::busy, {EndReason::UserExited{}}, true},
    {"finished while away", OwnerStatus::away, {EndReason::Finished{}}, false},
    {"finished while off", OwnerStatus::off, {EndReason::Finished{}}, false},
    {"crashed while available", OwnerStatus::available, {EndReason::Crashed{"signal 9"}}, false},
    {"lost while available", OwnerStatus::available, {EndReason::LostTrack{}}, false},
};

TEST(AdapterFeedCheckpointsTest, AnEndMayBeWrittenOnlyForANormalEndTheOwnerWasThereFor) {
    for (const EndCase& entry : endCases) {
        // The harness is not supervisable here, yet its ends are still expected: that capability
        // holds back starts, not ends.
        FeedCheckpoints feed(false);
        feed.send(fakes::startedEvent(fakes::sessionInfo(feed.session, Date{1000})));
        feed.send(event(feed.session, {AgentEventKind::SessionTitled{"Parser work"}}, 1001));
        feed.store->setOwnerStatus(entry.owner, std::nullopt);
        // Drops whatever the setup events sent, so the comparison below sees the end's checkpoint
        // alone.
        feed.sent();
        feed.send(endedEvent(feed.session, entry.reason, 1010));
        EXPECT_EQ(feed.sent(), (std::vector<Checkpoint>{Checkpoint{Checkpoint::Ended{
                                   feed.session, Date{1010}, entry.mayWrite, "Parser work"}}}))
            << entry.what;
    }
}

TEST(AdapterFeedCheckpointsTest, AnEndThatSettledAHandoffSendsItFirstAndMayNotBeWritten) {
    FeedCheckpoints feed(false);
    feed.send(fakes::startedEvent(fakes::sessionInfo(feed.session, Date{1000})));
    feed.store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    // The hand-off store is told the owner is away while the agent store still says busy. Busy
    // with a normal finish would allow writing, as in the table above, so the false expected at
    // the end comes from the settled hand-off and not from the owner's status.
    feed.handoffs->followOwnerStatus(OwnerStatus::away, Date{1000});
    feed.send(event(feed.session, {AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, 1005));
    ASSERT_EQ(feed.handoffs->snapshot().records.size(), 1u);
    feed.sent();

    feed.send(endedEvent(feed.session, {EndReason::Finished{}}, 1010));
    const auto sent = feed.sent();
    ASSERT_EQ(sent.size(), 2u);
    // The order matters as much as the content: the hand-off's record, already moved to
    // unavailable, has to come before the end that settled it.
    const auto* handoff = std::get_if<Checkpoint::Handoff>(&sent[0].value);
    ASSERT_NE(handoff, nullptr);
    EXPECT_EQ(handoff->record.session, feed.session);
    EXPECT_EQ(handoff->record.state, AwayHandoff::State::unavailable);
    EXPECT_EQ(sent[1], (Checkpoint{Checkpoint::Ended{feed.session, Date{1010}, false, std::nullopt}}));
}

TEST(AdapterFeedCheckpointsTest, ReplayedEndsAndEndsOfUnknownSessionsAreSentOnlyWhenLive) {
    FeedCheckpoints feed(false);
    const SessionID unknown{HarnessID{"feed"}, "never-started"};
    feed.send(endedEvent(unknown, {EndReason::Finished{}}, 1010, Delivery::replayed));
    EXPECT_TRUE(feed.sent().empty());
    // The same end sent live does get through, although the store never saw the session start. No
    // title is known for it, so that field stays empty.
    feed.send(endedEvent(unknown, {EndReason::Finished{}}, 1011));
    EXPECT_EQ(
        feed.sent(),
        (std::vector<Checkpoint>{Checkpoint{Checkpoint::Ended{unknown, Date{1011}, true, std::nullopt}}}));
}

}  // namespace
}  // namespace glim::adapters
