/*
 * Runs an adapter from start to stop against a fixture with its own spool, database and clock.
 * Input is put in place on disk, events are taken from the stream, and time passes for the adapter
 * only when a test advances the clock. The adapter works alongside the test, so the waits have
 * real time limits while the poll and recheck intervals are counted on the fixture's clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "GlimAdapterZcode/tests/ZcodeDatabaseFixture.hpp"
#include "GlimAdapterZcode/tests/ZcodeFixtures.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimTesting/StreamWait.hpp"

namespace glim::zcode {
namespace {

using testing::payload;
using testing::sessionID;
using Kind = AgentEventKind;

// A spool record as the relay writes it.
std::string spoolLine(const nlohmann::json& body, Date receivedAt) {
    return nlohmann::json{{"received_at", ISO8601::format(receivedAt)}, {"payload", body}}.dump() + "\n";
}

TEST(ZcodeAdapterLifecycle, TheStreamCarriesTheSpoolAndThePollAndFinishesAfterStop) {
    testing::ZcodeAdapterFixture fixture({{"turnPollSeconds", "30"}}, false);
    const ZcodeSettings& settings = fixture.adapter().settings();
    // An ofstream doesn't create folders, so without this the spool would silently not be written.
    std::filesystem::create_directories(std::filesystem::path(settings.spoolPath).parent_path());
    // The temporary stream closes at the end of the statement, so both lines are in the file
    // before the adapter starts.
    std::ofstream(settings.spoolPath)
        << spoolLine(payload("UserPromptSubmit", {{"prompt", "go"}}), testing::hookTime) << "not a record\n";
    {
        // The block ends the writer's life before the adapter starts.
        testing::ZcodeDatabaseWriter writer(fixture.databasePath(),
                                            testing::ZcodeDatabaseWriter::Journal::wal);
        // The turn's time is the prompt's hook time in whole milliseconds, so the failed turn and
        // the spool's turn start together.
        writer.addTurn(sessionID, "error",
                       static_cast<long long>(std::floor(testing::hookTime.unixSeconds() * 1000)),
                       std::nullopt, "context_overflow");
    }

    auto stream = fixture.adapter().start({});
    // A second start is refused while the first stream is in use.
    EXPECT_THROW(fixture.adapter().start({}), glim::Error);
    std::vector<std::string> replayed;
    // Two spool lines give three events: the prompt opens both the session and its turn, and the
    // broken line still comes through, as "unknown".
    for (int index = 0; index < 3; ++index) {
        const std::optional<AgentEvent> event = glim::testing::nextWithin(stream, std::chrono::seconds(10));
        ASSERT_TRUE(event);
        replayed.push_back(event->kind.normalisedKind());
    }
    EXPECT_EQ(replayed, (std::vector<std::string>{"session started", "turn started", "unknown"}));

    // The poll runs every 30 s of the clock; the clock is moved on until it has run.
    std::optional<AgentEvent> ended;
    // One advance may come before the poll has gone to sleep, hence up to ten steps: 300 s on the
    // clock, but at most about 5 s of real waiting.
    for (int step = 0; step < 10 && !ended; ++step) {
        fixture.clock().advance(std::chrono::seconds(30));
        ended = glim::testing::nextWithin(stream, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(std::holds_alternative<Kind::TurnEnded>(ended->kind.value));
    EXPECT_EQ(std::get<Kind::TurnEnded>(ended->kind.value).outcome,
              TurnOutcome{TurnOutcome::Failed{"the turn failed in ZCode: context_overflow"}});

    fixture.adapter().stop({});
    std::optional<AgentEvent> rest;
    // Takes whatever was still queued at the stop, until the stream gives nothing more.
    do {
        rest = glim::testing::nextWithin(stream, std::chrono::seconds(10));
    } while (rest);
    // The completion time lies after the prompt, so the record isn't too late. There is no letter
    // because the spool holds neither a startup nor a command or change.
    EXPECT_TRUE(fixture.adapter().watchLetterRequest(SessionID{ZcodeAdapter::harnessID(), sessionID},
                                                     testing::hookTime.advanced(60), {}) == std::nullopt);
}

// Without ZCode's database the turn poll has nothing to look at: it waits on the shared recheck,
// so nothing but the recheck sleeps on the clock, and polls once the database is there.
TEST(ZcodeAdapterLifecycle, TheTurnPollWaitsForTheDatabase) {
    testing::ZcodeAdapterFixture fixture;
    auto stream = fixture.adapter().start({});
    for (int round = 0; round < 6; ++round) {
        // Waiting for the sleeper first makes sure that the advance wakes it and doesn't pass
        // before it sleeps.
        ASSERT_TRUE(fixture.clock().waitForSleepers(1, std::chrono::seconds(20)));
        fixture.clock().advance(PathRecheck::interval);
    }
    // A poll would be asleep again within this bound; none is.
    EXPECT_FALSE(fixture.clock().waitForSleepers(2, std::chrono::seconds(1)));

    {
        testing::ZcodeDatabaseWriter writer(fixture.databasePath(),
                                            testing::ZcodeDatabaseWriter::Journal::wal);
    }
    fixture.clock().advance(PathRecheck::interval);
    // Two sleepers are the recheck and the poll, which now has a database to read.
    EXPECT_TRUE(fixture.clock().waitForSleepers(2, std::chrono::seconds(20))) << "the poll never began";
    fixture.adapter().stop({});
}

}  // namespace
}  // namespace glim::zcode
