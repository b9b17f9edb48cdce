/*
 * Checks how recovery reports on disk become observations and how a continuation is delivered
 * through command and receipt files. Observing also removes reports of ended processes and old
 * receipts, so some tests look at the folder afterwards. Where a delivery has to wait, it runs on
 * a second thread while the test plays the extension by writing receipts and moving the manual
 * clock.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "GlimAdapterPi/Recovery/PiRecoveryProvider.hpp"
#include "GlimAdapterPi/tests/PiRecoveryFixture.hpp"
#include "GlimTesting/FileInspection.hpp"

namespace glim::pi {
namespace {

using testing::RecoveryFolder;

// Copies the three fields that tie an observation to its report. The failure times stay unset, and
// the accepted delivery below shows that deliver works without them.
SessionRecoveryObservation failedObservation(const nlohmann::ordered_json& report) {
    return {.sessionID = report["sessionID"].get<std::string>(),
            .incarnation = report["incarnation"].get<std::string>(),
            .marker = report["marker"].get<std::string>(),
            .state = "failed",
            .failureKind = RecoveryFailureKind::transient};
}

nlohmann::ordered_json failedReport(const std::string& session) {
    nlohmann::ordered_json report = RecoveryFolder::report(session, "failed");
    report["failureKind"] = "transient";
    report["failedAt"] = "2026-12-31T12:00:00.000Z";
    return report;
}

TEST(PiRecoveryProvider, ObservesLiveReportsInSessionOrder) {
    RecoveryFolder folder;
    PiRecoveryProvider provider(folder.directory, folder.clock);
    // Written as b, a, c but expected back as a, b, c, so the result can't simply follow the order
    // of writing.
    folder.write("session-1-token-b.json", failedReport("b"));
    folder.write("session-1-token-a.json", RecoveryFolder::report("a", "running"));
    nlohmann::ordered_json wholeSeconds = failedReport("c");
    // No fraction of a second here, while failedAt carries milliseconds; both spellings must
    // parse. One hour after noon is 1798718400 + 3600 = 1798722000.
    wholeSeconds["retryAt"] = "2026-12-31T13:00:00Z";
    folder.write("session-1-token-c.json", wholeSeconds);
    const std::vector<SessionRecoveryObservation> observed = provider.observations({});
    ASSERT_EQ(observed.size(), 3u);
    EXPECT_EQ(observed[0].sessionID, "a");
    EXPECT_EQ(observed[1].sessionID, "b");
    EXPECT_EQ(observed[1].failureKind, RecoveryFailureKind::transient);
    EXPECT_EQ(observed[1].failedAt, Date::fromUnixSeconds(1798718400));
    EXPECT_EQ(observed[2].retryAt, Date::fromUnixSeconds(1798722000));
}

TEST(PiRecoveryProvider, UnreadableOrForeignReportsAreNotObserved) {
    RecoveryFolder folder;
    PiRecoveryProvider provider(folder.directory, folder.clock);
    // The first three reports are valid apart from one change each, so one that slips through
    // points at a single rule.
    nlohmann::ordered_json otherKind = failedReport("kind");
    otherKind["failureKind"] = "other";
    nlohmann::ordered_json noZone = failedReport("zone");
    noZone["failedAt"] = "2026-12-31T12:00:00";
    nlohmann::ordered_json otherPid = failedReport("pid");
    // The pid field still holds the live process id, so it is the mismatch with the incarnation's
    // first part that excludes this report.
    otherPid["incarnation"] = "1:token:pid";
    folder.write("session-x-kind.json", otherKind);
    folder.write("session-x-zone.json", noZone);
    folder.write("session-x-pid.json", otherPid);
    folder.write("session-x-broken.json", nlohmann::ordered_json("not an object"));
    folder.write("other-x.json", failedReport("other"));
    EXPECT_TRUE(provider.observations({}).empty());
}

TEST(PiRecoveryProvider, ReportsOfGoneProcessesAndOldReceiptsAreRemoved) {
    RecoveryFolder folder;
    PiRecoveryProvider provider(folder.directory, folder.clock);
    const int dead = RecoveryFolder::deadPid();
    folder.write("session-dead.json", RecoveryFolder::report("gone", "failed", dead));
    folder.write("session-live.json", RecoveryFolder::report("here", "running"));
    folder.write("receipt-old.json", nlohmann::ordered_json{{"messageID", "old"}, {"status", "accepted"}});
    // File times come from the real clock, so the manual clock is set two hours past it.
    // receipt-old, written just now, then looks two hours old, while receipt-new gets a time two
    // hours ahead and looks fresh. The live session report is as old as receipt-old and is still
    // observed.
    folder.clock->setNow(Date::fromSystemClock(std::chrono::system_clock::now()).advanced(2 * 3600));
    folder.write("receipt-new.json", nlohmann::ordered_json{{"messageID", "new"}, {"status", "accepted"}});
    std::filesystem::last_write_time(folder.directory + "/receipt-new.json",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(2));
    const std::vector<SessionRecoveryObservation> observed = provider.observations({});
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0].sessionID, "here");
    EXPECT_FALSE(folder.has("session-dead.json"));
    EXPECT_FALSE(folder.has("receipt-old.json"));
    EXPECT_TRUE(folder.has("receipt-new.json"));
}

// A report written before its process id's present holder started names another, earlier process.
TEST(PiRecoveryProvider, AReportOfAReusedProcessIdIsRemoved) {
    RecoveryFolder folder;
    PiRecoveryProvider provider(folder.directory, folder.clock);
    const std::string report = folder.write("session-reused.json", RecoveryFolder::report("old", "failed"));
    // The report names this test process, which is running, so the process id alone would let it
    // pass. A file time a year back puts it before the process started.
    std::filesystem::last_write_time(
        report, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    EXPECT_TRUE(provider.observations({}).empty());
    EXPECT_FALSE(folder.has("session-reused.json"));
}

TEST(PiRecoveryProvider, MissingFolderObservesNothing) {
    RecoveryFolder folder;
    PiRecoveryProvider provider(folder.root.path("nowhere"), folder.clock);
    EXPECT_TRUE(provider.observations({}).empty());
}

TEST(PiRecoveryProvider, RefusedDeliveries) {
    RecoveryFolder folder;
    PiRecoveryProvider provider(folder.directory, folder.clock);
    const nlohmann::ordered_json report = failedReport("s");
    folder.write("session-s.json", report);
    const SessionRecoveryObservation observed = failedObservation(report);
    SessionRecoveryObservation blocked = observed;
    blocked.state = "blocked";
    // Turns the outcome into text so that each refusal is compared by its exact message. The calls
    // run on the test thread and nobody advances the clock, so a case here must be refused before
    // deliver starts to wait.
    const auto failure = [&](const SessionRecoveryObservation& observation, const std::string& id,
                             const std::string& prompt = "Continue.") {
        try {
            provider.deliver(observation, id, prompt, {});
        } catch (const PiRecoveryError& error) {
            return error.description();
        }
        return std::string("delivered");
    };
    EXPECT_EQ(failure(blocked, "id1"), "Invalid Pi recovery request");
    // A dot is enough to make a message id invalid; the id becomes part of the command and receipt
    // file names.
    EXPECT_EQ(failure(observed, "a.b"), "Invalid Pi recovery request");
    EXPECT_EQ(failure(observed, "id1", ""), "Invalid Pi recovery request");
    SessionRecoveryObservation stale = observed;
    stale.marker = "older";
    EXPECT_EQ(failure(stale, "id2"), "Pi failure marker is no longer current or recovery is blocked");
    SessionRecoveryObservation other = observed;
    other.incarnation = "9:token:s";
    EXPECT_EQ(failure(other, "id3"), "Pi session incarnation changed");
    // An existing receipt reserves its message id, even though no command file for id4 was
    // written.
    folder.write("receipt-id4.json", nlohmann::ordered_json{{"messageID", "id4"}, {"status", "accepted"}});
    EXPECT_EQ(failure(observed, "id4"), "Pi recovery message id4 already exists");
    EXPECT_FALSE(folder.has("command-id1.json"));
    EXPECT_FALSE(folder.has("command-id2.json"));
}

TEST(PiRecoveryProvider, DeliveryWaitsForTheReceipt) {
    // Each row lists the receipt states written in turn and the text the delivery must end with. A
    // lone processing receipt keeps it waiting until the timeout, while an unknown status such as
    // queued ends it as an invalid acknowledgement.
    const struct {
        std::vector<std::string> statuses;
        std::string outcome;
    } cases[] = {
        {{"processing", "accepted"}, "delivered"},
        {{"processing"}, "Pi did not acknowledge the continuation before timeout"},
        {{"rejected"}, "Pi rejected the continuation: Session is not idle or its model changed"},
        {{"queued"}, "Pi returned an invalid recovery acknowledgement"},
    };
    for (const auto& row : cases) {
        RecoveryFolder folder;
        PiRecoveryProvider provider(folder.directory, folder.clock);
        const nlohmann::ordered_json report = failedReport("s");
        folder.write("session-s.json", report);
        // Declared after the folder, provider and report it uses by reference. A future from
        // std::async waits for its thread when destroyed, so these outlive the delivery.
        auto delivery = std::async(std::launch::async, [&] {
            try {
                provider.deliver(failedObservation(report), "M-1", "Continue.", {});
            } catch (const PiRecoveryError& error) {
                return error.description();
            }
            return std::string("delivered");
        });
        // A sleeper on the clock means that deliver has reached its wait, and by then the command
        // file must be on disk.
        ASSERT_TRUE(folder.clock->waitForSleepers(1, std::chrono::seconds(10)));
        const nlohmann::json command =
            nlohmann::json::parse(glim::testing::contents(folder.directory + "/command-M-1.json"));
        EXPECT_EQ(command["prompt"], "Continue.");
        EXPECT_EQ(command["marker"], report["marker"]);
        for (const std::string& status : row.statuses) {
            nlohmann::ordered_json receipt{{"messageID", "M-1"}, {"status", status}};
            if (status == "rejected") receipt["detail"] = "Session is not idle or its model changed";
            // The receipt is written before the clock moves, so the poll that wakes up can find
            // it. Between two states the test waits for the next sleep, or a later receipt could
            // replace one that was never read.
            folder.write("receipt-M-1.json", receipt);
            folder.clock->advance(PiRecoveryProvider::pollInterval);
            if (status != row.statuses.back()) {
                ASSERT_TRUE(folder.clock->waitForSleepers(1, std::chrono::seconds(10)));
            }
        }
        // Keeps stepping the clock until the delivery ends, which the timeout row needs because no
        // further receipt will end it.
        while (delivery.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            folder.clock->waitForSleepers(1, std::chrono::milliseconds(50));
            folder.clock->advance(PiRecoveryProvider::pollInterval);
        }
        EXPECT_EQ(delivery.get(), row.outcome);
        EXPECT_TRUE(folder.has("command-M-1.json")) << "the extension removes what it consumed";
    }
}

}  // namespace
}  // namespace glim::pi
