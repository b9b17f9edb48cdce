/*
 * Runs a ReportingSender against a loopback HTTP server, a temporary state directory and a
 * hand-moved clock, then checks both the requests received and the files left on disk. Events go
 * from record() to pending.jsonl, then at a flush or timer tick into an inflight- file and a POST,
 * and end deleted or, after a 429, in retry.jsonl. Part of this happens on other threads, so the
 * tests use barrier(), eventually() or the server's own wait before they assert. The last two
 * tests check batch building and time text without a sender.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimReporting/Sender/ReportingBatches.hpp"
#include "GlimReporting/Sender/ReportingSender.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::reporting {
namespace {

using testing::ReportingTestServer;

const Date start = Date::fromUnixSeconds(1'772'625'600);  // 2026-03-04T12:00Z
const ReportingContext context{*UUID::parse("0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10"),
                               {"1.0"},
                               {"1"},
                               {"6.1"},
                               ReportingArchitecture::x86_64};

// Gives each index its own version text, so a test can tell from a body or a file which events
// survived and in what order: 40 becomes "0.40", 1000 becomes "1.0" and 5011 becomes "5.11".
ReportingEvent numbered(int index) {
    return {
        ReportingEvent::UpdateInstalled{{std::to_string(index / 1000) + "." + std::to_string(index % 1000)}}};
}

// Uses the same context that makeSender() passes on, because tests compare this text byte for
// byte, newline included, with what the sender writes for a recorded event.
std::string lineOf(const ReportingEvent& event) {
    return json::writeJson(encodeReportingEnvelope({context, event})) + "\n";
}

std::string linesOf(int first, int count) {
    std::string lines;
    for (int index = first; index < first + count; ++index) lines += lineOf(numbered(index));
    return lines;
}

// Waits, within a bound, for what the sender's queue and the client's thread will get to.
template <class Condition>
bool eventually(ReportingSender& sender, Condition condition) {
    // The barrier comes first so the condition sees the files after the queued work is done. An
    // answer may still arrive later on the client's thread, hence the repeats: 1000 tries 10 ms
    // apart give up after roughly ten seconds.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        sender.barrier();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Reads the events back as the version texts numbered() made. A missing or mistyped field throws,
// so a malformed body fails the test rather than giving a shorter list.
std::vector<std::string> eventsIn(const ReportingTestServer::Received& request) {
    std::vector<std::string> versions;
    const nlohmann::json body = json::parseJson(request.body);
    for (const auto& event : body.at("events"))
        versions.push_back(event.at("previousVersion").get<std::string>());
    return versions;
}

class ReportingSenderTest : public ::testing::Test {
protected:
    // The purge callback captures the fixture, which outlives the senders because they are locals
    // of the test bodies. It appends to purged without a lock, so tests read that vector after a
    // barrier().
    std::unique_ptr<ReportingSender> makeSender(bool enabled = true, std::string endpoint = "",
                                                bool purgeOwed = false) {
        return std::make_unique<ReportingSender>(ReportingSender::Options{
            .enabled = enabled,
            .endpoint = endpoint.empty() ? server.url() : endpoint,
            .context = context,
            .stateDirectory = state.path(),
            .policy = {},
            .allowInsecureLoopback = true,
            .clock = clock,
            .purgeOwed = purgeOwed,
            .purgeGeneration = 7,
            .onPurged = [this](std::int64_t generation) { purged.push_back(generation); },
        });
    }

    std::string path(const std::string& name) const { return state.path("reporting/" + name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    std::string contents(const std::string& name) const { return glim::testing::contents(path(name)); }
    // Creates the directory itself, since most tests seed the queue before a sender exists to do
    // so.
    void writePending(const std::string& lines) const {
        std::filesystem::create_directories(state.path("reporting"));
        state.write("reporting/pending.jsonl", lines);
    }
    // An absent directory counts as no files, so an empty result also covers the time before
    // anything was written.
    std::vector<std::string> inflightFiles() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(state.path("reporting"))) return names;
        for (const auto& name : glim::testing::namesIn(state.path("reporting")))
            if (name.starts_with("inflight-")) names.push_back(name);
        return names;
    }

    glim::testing::TemporaryDirectory state{"glim-sender"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    ReportingTestServer server;
    std::vector<std::int64_t> purged;
};

TEST_F(ReportingSenderTest, SendsQueuedLinesInBodiesOfTwentyAndDropsOversizedLines) {
    std::string padded = lineOf(numbered(999));
    // The spaces go in before the closing brace and the newline, so the line stays valid JSON and
    // can be dropped for its size alone.
    padded.insert(padded.size() - 2, std::string(9000, ' '));
    writePending(padded + linesOf(0, 45));
    auto sender = makeSender();
    sender->flush();
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(eventually(*sender, [&] { return inflightFiles().empty(); }));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 3U);
    EXPECT_EQ(eventsIn(received[0]).size(), 20U);
    EXPECT_EQ(eventsIn(received[1]).size(), 20U);
    // The 45 remaining lines split as 20, 20 and 5, so the third body holds indexes 40 to 44.
    EXPECT_EQ(eventsIn(received[2]), (std::vector<std::string>{"0.40", "0.41", "0.42", "0.43", "0.44"}));
    for (const auto& request : received) {
        EXPECT_EQ(request.path, "/v1/events");
        EXPECT_LE(request.body.size(), ReportingBatch::maxBodyBytes);
        EXPECT_NO_THROW(decodeReportingBatch(json::parseJson(request.body), 2026));
    }
    EXPECT_FALSE(exists("pending.jsonl"));
    // The manual clock has not moved since the fixture was built, so the stored time is exactly
    // the start date.
    EXPECT_EQ(contents("last-sent"), "1772625600.0");
}

TEST_F(ReportingSenderTest, ARefusedBatchIsKeptAndGoesFirstNextTime) {
    server.answer("/v1/events", 429);
    writePending(linesOf(0, 3));
    auto sender = makeSender();
    sender->flush();
    // Both conditions are needed: the refused lines must have reached retry.jsonl and the
    // in-flight file must be gone before the contents are compared.
    ASSERT_TRUE(eventually(*sender, [&] { return exists("retry.jsonl") && inflightFiles().empty(); }));
    EXPECT_EQ(contents("retry.jsonl"), linesOf(0, 3));
    server.answer("/v1/events", 201);
    sender->record(numbered(3));
    sender->flush();
    ASSERT_TRUE(server.waitForRequests(2));
    // The three refused lines precede the newly recorded one and share a body with it, which shows
    // that retry.jsonl is read ahead of pending.jsonl.
    EXPECT_EQ(eventsIn(server.received()[1]), (std::vector<std::string>{"0.0", "0.1", "0.2", "0.3"}));
    ASSERT_TRUE(eventually(*sender, [&] { return inflightFiles().empty(); }));
    EXPECT_FALSE(exists("retry.jsonl"));
}

TEST_F(ReportingSenderTest, EveryOtherAnswerEndsTheBatch) {
    for (const int status : {500, 302, 404}) {
        // Each status gets its own directory and server, so the exact file listing and the request
        // count below cannot pick up anything from the previous round.
        glim::testing::TemporaryDirectory fresh{"glim-sender"};
        ReportingTestServer answering;
        answering.answer("/v1/events", status);
        std::filesystem::create_directories(fresh.path("reporting"));
        fresh.write("reporting/pending.jsonl", linesOf(0, 2));
        ReportingSender sender({.enabled = true,
                                .endpoint = answering.url(),
                                .context = context,
                                .stateDirectory = fresh.path(),
                                .allowInsecureLoopback = true,
                                .clock = clock});
        sender.flush();
        ASSERT_TRUE(answering.waitForRequests(1));
        ASSERT_TRUE(eventually(sender, [&] {
            return glim::testing::namesIn(fresh.path("reporting")) == std::vector<std::string>{"last-sent"};
        })) << status;
        // A second flush would send again if the failed batch had been kept anywhere; the request
        // count staying at one shows it was discarded.
        sender.flush();
        sender.barrier();
        for (const auto& request : answering.received()) EXPECT_NE(request.path, "/moved");
        EXPECT_EQ(answering.received().size(), 1U) << status;
    }
}

// Checks both sides of the limit: the 1000th line still fits, while the 1001st pushes out the
// oldest, leaving indexes 1 to 1000.
TEST_F(ReportingSenderTest, KeepsTheNewestThousandLines) {
    writePending(linesOf(0, 999));
    auto sender = makeSender();
    sender->record(numbered(999));
    sender->barrier();
    EXPECT_EQ(contents("pending.jsonl"), linesOf(0, 1000));
    sender->record(numbered(1000));
    sender->barrier();
    EXPECT_EQ(contents("pending.jsonl"), linesOf(1, 1000));
}

TEST_F(ReportingSenderTest, RefusedLinesGiveWayFirst) {
    server.answer("/v1/events", 429);
    writePending(linesOf(5000, 20));
    auto sender = makeSender();
    sender->flush();
    ASSERT_TRUE(eventually(*sender, [&] { return exists("retry.jsonl") && inflightFiles().empty(); }));
    // Replaces the queue file under a running sender, so the total has to come from what is on
    // disk and not from a count of recorded events.
    writePending(linesOf(0, 990));
    sender->record(numbered(990));
    sender->barrier();
    // 20 refused lines plus 991 pending ones make 1011, which is 11 over the limit. All 11 come
    // off the old end of retry.jsonl, leaving 5011 to 5019, and pending.jsonl loses nothing.
    EXPECT_EQ(contents("retry.jsonl"), linesOf(5011, 9));
    EXPECT_EQ(contents("pending.jsonl"), linesOf(0, 991));
}

TEST_F(ReportingSenderTest, RewritesAPendingFileWithABrokenLastLine) {
    // The fragment has no newline, so a plain append would join the next event to it and spoil
    // that line too. The expected file has the fragment gone and the new event on a line of its
    // own.
    writePending(linesOf(0, 2) + "{\"type\":\"appLau");
    auto sender = makeSender();
    sender->record(numbered(2));
    sender->barrier();
    EXPECT_EQ(contents("pending.jsonl"), linesOf(0, 3));
}

TEST_F(ReportingSenderTest, WhatAQuitLeftOnItsWayIsPostedAtTheNextStart) {
    glim::testing::Gate gate;
    server.hold(gate);
    writePending(linesOf(0, 2));
    {
        auto sender = makeSender();
        sender->flush();
        // Leaving the block destroys the sender while its request is held at the server, so the
        // batch has no answer yet and its in-flight file must stay behind for the next start.
        ASSERT_TRUE(gate.waitUntilEntered());
    }
    gate.release();
    ASSERT_EQ(inflightFiles().size(), 1U);
    auto next = makeSender();
    next->start();
    ASSERT_TRUE(server.waitForRequests(2));
    // Request 0 is the held one, recorded on arrival; request 1 is the same batch posted again
    // from the file. A batch can therefore reach the service twice.
    EXPECT_EQ(eventsIn(server.received()[1]), (std::vector<std::string>{"0.0", "0.1"}));
    ASSERT_TRUE(eventually(*next, [&] { return inflightFiles().empty(); }));
}

TEST_F(ReportingSenderTest, SwitchingOffMidSendDeletesEverythingAndOnReportsThePurge) {
    glim::testing::Gate gate;
    server.hold(gate);
    writePending(linesOf(0, 2));
    auto sender = makeSender();
    sender->flush();
    ASSERT_TRUE(gate.waitUntilEntered());
    // Recorded while the first two events are in flight, so switching off has both an in-flight
    // file and a pending file to delete.
    sender->record(numbered(2));
    sender->setEnabled(false, 8);
    // The barrier runs before the gate opens, so the deletion has to happen without waiting for
    // the server's answer.
    sender->barrier();
    gate.release();
    EXPECT_TRUE(inflightFiles().empty());
    EXPECT_FALSE(exists("pending.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(state.path("reporting-disabled")));
    sender->record(numbered(3));
    sender->flush();
    sender->barrier();
    EXPECT_FALSE(exists("pending.jsonl"));
    // Switching off deletes at once but reports nothing. Generation 8 is handed to the callback
    // when reporting is switched on again, which also removes the marker.
    EXPECT_TRUE(purged.empty());
    sender->setEnabled(true, std::nullopt);
    sender->barrier();
    EXPECT_EQ(purged, (std::vector<std::int64_t>{8}));
    EXPECT_FALSE(std::filesystem::exists(state.path("reporting-disabled")));
    sender->record(numbered(4));
    sender->barrier();
    EXPECT_EQ(contents("pending.jsonl"), lineOf(numbered(4)));
}

TEST_F(ReportingSenderTest, AMarkerFromAnEarlierRunIsCleanedBeforeAnythingIsSent) {
    writePending(linesOf(0, 2));
    state.write("reporting-disabled", "");
    auto sender = makeSender();
    sender->flush();
    sender->barrier();
    // No setEnabled() call supplied a generation in this run, so the callback gets the 7 from the
    // options.
    EXPECT_EQ(purged, (std::vector<std::int64_t>{7}));
    EXPECT_FALSE(exists("pending.jsonl"));
    EXPECT_TRUE(server.received().empty());
}

TEST_F(ReportingSenderTest, WithoutConsentNothingIsWrittenOrSent) {
    auto sender = makeSender(false);
    for (int index = 0; index < 5; ++index) sender->record(numbered(index));
    sender->start();
    sender->flush();
    sender->barrier();
    // The whole state directory is listed, so even creating an empty reporting folder would fail
    // here.
    EXPECT_TRUE(glim::testing::namesIn(state.path()).empty());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(ReportingSenderTest, ARefusedAddressIsNeverWrittenToOrReached) {
    // These are refused although makeSender() allows insecure loopback: another loopback host over
    // plain HTTP, a different scheme, and an address carrying credentials.
    for (const std::string endpoint :
         {"http://127.0.0.2:1", "ftp://127.0.0.1", "https://user:pw@127.0.0.1"}) {
        auto sender = makeSender(true, endpoint);
        sender->record(numbered(0));
        sender->flush();
        sender->barrier();
    }
    {
        // The test server's own address, accepted elsewhere in these tests, is refused once
        // insecure loopback is not allowed.
        ReportingSender strict({.enabled = true,
                                .endpoint = server.url(),
                                .context = context,
                                .stateDirectory = state.path(),
                                .allowInsecureLoopback = false,
                                .clock = clock});
        strict.record(numbered(0));
        strict.flush();
        strict.barrier();
    }
    EXPECT_TRUE(glim::testing::namesIn(state.path()).empty());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(ReportingSenderTest, TheTimerSendsOncePerInterval) {
    auto sender = makeSender();
    sender->start();
    sender->record(numbered(0));
    // The timer must already be asleep on the manual clock before time moves; otherwise the
    // advance could pass before the sleep began and the send would never come.
    ASSERT_TRUE(clock->waitForSleepers(1, std::chrono::seconds(10)));
    clock->advance(std::chrono::seconds(120));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(eventually(*sender, [&] { return inflightFiles().empty(); }));
    sender->record(numbered(1));
    ASSERT_TRUE(clock->waitForSleepers(1, std::chrono::seconds(10)));
    clock->advance(std::chrono::seconds(900));
    sender->barrier();
    // Once the timer sleeps again it has dealt with the 900 second advance, and the barrier then
    // runs anything it queued, so a count still at one means it chose not to send.
    ASSERT_TRUE(clock->waitForSleepers(1, std::chrono::seconds(10)));
    sender->barrier();
    EXPECT_EQ(server.received().size(), 1U);
    EXPECT_TRUE(exists("pending.jsonl"));
    // 900 and 2700 make 3600 seconds since the first send, enough for the next one.
    clock->advance(std::chrono::seconds(2700));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(eventsIn(server.received()[1]), (std::vector<std::string>{"0.1"}));
}

TEST(ReportingBatches, GroupBySizeAndCount) {
    const std::string line3000 = std::string(3000, 'a') + "\n";
    const auto batches = makeReportingBatches({line3000, line3000, line3000});
    ASSERT_EQ(batches.size(), 2U);
    EXPECT_EQ(batches[0].size(), 2U);
    // The wrapper {"events":[ and ]} takes 13 bytes and line ends are left out, so two lines make
    // 13 + 3000 + 1 + 3000 = 6014. A third with its comma would make 9015, past the 8192 limit.
    EXPECT_EQ(makeReportingBody(batches[0]).size(), 6014U);
    // With the 13 wrapper bytes this line fills a body to exactly 8192 and is accepted; one more
    // byte gives 8193 and the line is dropped.
    const std::string edge = std::string(8192 - 13, 'b') + "\n";
    EXPECT_EQ(makeReportingBatches({edge}).size(), 1U);
    EXPECT_TRUE(makeReportingBatches({std::string(8192 - 12, 'b') + "\n"}).empty());
    EXPECT_EQ(makeReportingBody({"{\"a\":1}\n", "{\"b\":2}\n"}), R"({"events":[{"a":1},{"b":2}]})");
}

TEST(ReportingSender, TimeText) {
    EXPECT_EQ(reportingTimeText(1772625600), "1772625600.0");
    EXPECT_EQ(reportingTimeText(1772625600.25), "1772625600.25");
}

}  // namespace
}  // namespace glim::reporting
