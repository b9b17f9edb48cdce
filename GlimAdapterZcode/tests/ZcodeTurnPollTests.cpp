/*
 * Checks how polling ZCode's database ends turns that hooks have marked as begun. A prompt event
 * leaves a mark for its session, the tests write turn rows as ZCode would, and a poll turns a
 * finished row into a turn-ended event and removes the mark. Cancelled turns also pause request
 * handling for the session until its next prompt or Stop. The last test drives the book of marks
 * directly to play through a mark that changes between reading it and ending the turn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "GlimAdapterZcode/Hooks/ZcodeBook.hpp"
#include "GlimAdapterZcode/tests/ZcodeDatabaseFixture.hpp"
#include "GlimAdapterZcode/tests/ZcodeFixtures.hpp"

namespace glim::zcode {
namespace {

using testing::kindsOf;
using testing::observed;
using testing::payload;
using testing::sessionID;
using testing::ZcodeDatabaseWriter;
using Kind = AgentEventKind;

// Milliseconds since 1970 of a date, as ZCode stores them.
long long millisecondsOf(Date date) {
    // Rounds down, so 1,000.0004 seconds becomes 1,000,000 milliseconds, the same cut the book
    // makes for its marks.
    return static_cast<long long>(std::floor(date.unixSeconds() * 1000.0));
}

class ZcodeTurnPollTest : public ::testing::Test, protected testing::ZcodeAdapterFixture {
protected:
    // The adapter fixture is a base class and so is built before the writer, which needs its
    // database path.
    ZcodeTurnPollTest() : writer(databasePath(), ZcodeDatabaseWriter::Journal::wal) {}

    // A prompt received 0.4 ms after a whole millisecond.
    Date prompted(const std::string& session = sessionID) {
        // The extra 0.4 ms makes each prompt test the rounding. A row starts on the whole
        // millisecond, so a mark that kept the fraction would be later than its own turn, and the
        // row would pass for an older one.
        const Date received =
            Date::fromUnixSeconds(std::floor(clock().now().unixSeconds() * 1000.0) / 1000.0 + 0.0004);
        events(observed(payload("UserPromptSubmit", {{"session_id", session}}), received));
        return received;
    }
    // Keeps the order of the polled events, which the test of several sessions relies on.
    std::vector<TurnOutcome> outcomes(const std::vector<AgentEvent>& polled) const {
        std::vector<TurnOutcome> found;
        for (const auto& ended : kindsOf<Kind::TurnEnded>(polled)) found.push_back(ended.outcome);
        return found;
    }

    ZcodeDatabaseWriter writer;
};

TEST_F(ZcodeTurnPollTest, AMarkedTurnEndsOnceItsRowIsFinishedAndTheMarkIsCutToTheMillisecond) {
    const long long start = millisecondsOf(prompted());
    // A running row ends nothing and must leave the mark in place, or the poll after the update
    // would find no turn to end.
    writer.addTurn(sessionID, "running", start);
    EXPECT_TRUE(poll().empty());

    // The statement has no condition and changes every row, which is enough as this test has only
    // one.
    writer.execute("update turn_usage set status = 'completed', completed_at = " +
                   std::to_string(start + 900));
    const std::vector<AgentEvent> polled = poll();
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(outcomes(polled), std::vector<TurnOutcome>{TurnOutcome{TurnOutcome::Completed{}}});
    EXPECT_EQ(polled[0].session, (SessionID{ZcodeAdapter::harnessID(), sessionID}));
    // The event is dated by the row's completion time, 900 ms after the start, while the
    // observation time comes from the clock, which has not moved.
    EXPECT_EQ(polled[0].timestamp, Date::fromUnixSeconds(static_cast<double>(start + 900) / 1000.0));
    EXPECT_EQ(polled[0].observedAt, clock().now());
    EXPECT_EQ(polled[0].delivery, Delivery::live);
    // The mark is gone with its turn.
    EXPECT_TRUE(poll().empty());
}

TEST_F(ZcodeTurnPollTest, OutcomesOfTheDatabaseBecomeTurnOutcomes) {
    struct Case {
        std::string session;
        std::string status;
        std::optional<std::string> errorType;
        TurnOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"done", "completed", std::nullopt, TurnOutcome{TurnOutcome::Completed{}}},
        {"stopped", "cancelled", std::nullopt, TurnOutcome{TurnOutcome::Aborted{}}},
        {"broken", "error", std::nullopt,
         TurnOutcome{TurnOutcome::Failed{"the turn failed in ZCode: unknown_error"}}},
        {"limited", "error", "rate_limit",
         TurnOutcome{TurnOutcome::Failed{"the turn failed in ZCode: rate_limit"}}},
    };
    std::vector<TurnOutcome> expected;
    for (const Case& one : cases) {
        // The prompt is sent while the arguments are evaluated, so the mark exists before the row
        // is written, and the row starts at the mark's millisecond. The missing completion time is
        // what makes the events fall back to the clock below.
        writer.addTurn(one.session, one.status, millisecondsOf(prompted(one.session)), std::nullopt,
                       one.errorType);
        expected.push_back(one.outcome);
    }
    // Sessions in ascending order of their identifiers.
    const std::vector<AgentEvent> polled = poll();
    std::vector<std::string> order;
    for (const AgentEvent& event : polled) order.push_back(event.session.native);
    EXPECT_EQ(order, (std::vector<std::string>{"broken", "done", "limited", "stopped"}));
    // Broken, done, limited and stopped are cases 2, 0, 3 and 1 of the table, hence the order of
    // the indexes.
    EXPECT_EQ(outcomes(polled),
              (std::vector<TurnOutcome>{expected[2], expected[0], expected[3], expected[1]}));
    // Without a completion time the event is dated now.
    for (const AgentEvent& event : polled) EXPECT_EQ(event.timestamp, clock().now());
}

TEST_F(ZcodeTurnPollTest, ACancelledTurnPausesHandOffsUntilTheNextPromptOrStop) {
    const SessionID session{ZcodeAdapter::harnessID(), sessionID};
    writer.addTurn(sessionID, "cancelled", millisecondsOf(prompted()));
    // The cancelled row alone pauses nothing; the pause begins with the poll that reports it.
    EXPECT_TRUE(adapter().resolvesRequests(session));
    EXPECT_EQ(outcomes(poll()), std::vector<TurnOutcome>{TurnOutcome{TurnOutcome::Aborted{}}});
    EXPECT_FALSE(adapter().resolvesRequests(session));
    prompted();
    EXPECT_TRUE(adapter().resolvesRequests(session));

    // The second cancelled row starts 5 ms after the current time, and the clock then moves 10 ms,
    // so the row lies after the new mark and in the past when the poll runs.
    writer.addTurn(sessionID, "cancelled", millisecondsOf(clock().now()) + 5);
    clock().advance(std::chrono::milliseconds(10));
    EXPECT_EQ(poll().size(), 1u);
    EXPECT_FALSE(adapter().resolvesRequests(session));
    events(observed(payload("Stop")));
    EXPECT_TRUE(adapter().resolvesRequests(session));
}

TEST_F(ZcodeTurnPollTest, AStopAnOlderTurnOrAnExpiredMarkGivesNothing) {
    // The Stop came before the poll.
    writer.addTurn("stopped", "completed", millisecondsOf(prompted("stopped")),
                   millisecondsOf(clock().now()));
    // The row is finished and would match its mark, so only the Stop, which removes the mark,
    // keeps the poll silent.
    events(observed(payload("Stop", {{"session_id", "stopped"}})));
    // The marked turn is not in the database yet, only an older one.
    writer.addTurn("older", "completed", millisecondsOf(clock().now()) - 5'000,
                   millisecondsOf(clock().now()) - 4'000);
    prompted("older");
    EXPECT_TRUE(poll().empty());

    // A mark older than the stall threshold is dropped, and later rows no longer end anything.
    const long long start = millisecondsOf(prompted("stale"));
    // The cast drops any fraction of the threshold and the added second makes up for it: 600.7
    // would give 601, still past the threshold. The advance also ages the mark of "older", set
    // before it, so the next poll drops both.
    clock().advance(std::chrono::seconds(static_cast<long long>(configuration().stallThresholdSeconds) + 1));
    EXPECT_TRUE(poll().empty());
    // The row starts exactly at the dropped mark, so it would end the turn if the mark were still
    // there.
    writer.addTurn("stale", "completed", start, start + 1);
    EXPECT_TRUE(poll().empty());
    writer.addTurn("older", "completed", millisecondsOf(clock().now()), std::nullopt);
    EXPECT_TRUE(poll().empty());
}

// The poll reads the marks, asks the database outside the lock, then ends the turn. A Stop or a new
// prompt in between must win: the poll's event would otherwise end a turn it never saw.
TEST(ZcodeTurnMarks, APollEndsATurnOnlyWhileItsMarkIsTheOneItRead) {
    ZcodeBook book;
    const Date first = Date::fromUnixSeconds(1'000.0004);
    // The mark is the prompt's time cut to the millisecond: 1,000.0004 becomes 1,000.0.
    book.updateTurnMarks("UserPromptSubmit", "s", first);
    const Date mark = book.turnMarks().at("s");
    EXPECT_EQ(mark, Date::fromUnixSeconds(1'000.0));

    int yielded = 0;
    book.updateTurnMarks("Stop", "s", first.advanced(1));
    // The Stop has removed the mark, so ending the turn with the copy read earlier fails. It
    // neither runs the callback nor pauses the session, although a pause is asked for.
    EXPECT_FALSE(book.endTurn("s", mark, true, [&] { ++yielded; }));
    EXPECT_FALSE(book.isPaused("s"));

    book.updateTurnMarks("UserPromptSubmit", "s", first);
    const Date read = book.turnMarks().at("s");
    // The new prompt replaces the mark 1,000.0 by 1,002.0. Ending the turn or dropping the mark
    // with the old value must then fail and leave the new mark untouched, since it belongs to
    // another turn.
    book.updateTurnMarks("UserPromptSubmit", "s", first.advanced(2));
    EXPECT_FALSE(book.endTurn("s", read, true, [&] { ++yielded; }));
    EXPECT_FALSE(book.dropMark("s", read));
    EXPECT_EQ(yielded, 0);
    EXPECT_EQ(book.turnMarks().at("s"), Date::fromUnixSeconds(1'002.0));

    // With the current mark the call does everything at once: the callback runs one time, the
    // session is paused and the mark is removed.
    EXPECT_TRUE(book.endTurn("s", book.turnMarks().at("s"), true, [&] { ++yielded; }));
    EXPECT_EQ(yielded, 1);
    EXPECT_TRUE(book.isPaused("s"));
    EXPECT_TRUE(book.turnMarks().empty());
}

}  // namespace
}  // namespace glim::zcode
