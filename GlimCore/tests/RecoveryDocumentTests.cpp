#include "GlimCore/Recovery/RecoveryDocument.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "GlimCore/Recovery/RecoveryStatus.hpp"
#include "GlimCore/tests/RecoveryFixtures.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimTesting/FileInspection.hpp"

namespace glim::recovery_test {
namespace {

using Kind = RecoveryFailureKind;
using Phase = RecoveryJobSnapshot::Phase;

RecoveryJob fullJob() {
    return {.provider = "pi",
            .observation = {.sessionID = "b/1",
                            .incarnation = "41:tok:b/1",
                            .marker = "turn-7",
                            .state = "failed",
                            .failureKind = Kind::quota,
                            .failedAt = Date{794'066'400.5},
                            .retryAt = Date{794'070'000},
                            .detail = "Usage limit reached"},
            .seriesStart = Date{794'066'405},
            .attempt = 2,
            .due = Date{794'070'060},
            .phase = "sending",
            .attemptedAt = Date{794'070'061.25},
            .detail = "Usage limit reached"};
}

// Every key, absent optionals left out, dates since 2001, keys sorted in every object.
TEST_F(RecoveryTest, TheDocumentIsWrittenSortedAndIndented) {
    RecoveryState state;
    std::filesystem::create_directories(stateDirectory);
    RecoveryDocument::write(stateDirectory, state);
    EXPECT_EQ(glim::testing::contents(RecoveryDocument::path(stateDirectory)), "{\n  \"jobs\" : {}\n}");

    RecoveryJob bare = fullJob();
    bare.observation = {
        .sessionID = "b/1", .incarnation = "i", .marker = "m", .state = "running", .detail = ""};
    bare.due.reset();
    bare.attemptedAt.reset();
    state.jobs = {{"pi:b/1", fullJob()}, {"a:b/1", bare}};
    std::filesystem::create_directories(directory);
    RecoveryDocument::write(directory, state);
    EXPECT_EQ(glim::testing::contents(RecoveryDocument::path(directory)),
              R"({
  "jobs" : {
    "a:b\/1" : {
      "attempt" : 2,
      "detail" : "Usage limit reached",
      "observation" : {
        "detail" : "",
        "incarnation" : "i",
        "marker" : "m",
        "sessionID" : "b\/1",
        "state" : "running"
      },
      "phase" : "sending",
      "provider" : "pi",
      "seriesStart" : 794066405
    },
    "pi:b\/1" : {
      "attempt" : 2,
      "attemptedAt" : 794070061.25,
      "detail" : "Usage limit reached",
      "due" : 794070060,
      "observation" : {
        "detail" : "Usage limit reached",
        "failedAt" : 794066400.5,
        "failureKind" : "quota",
        "incarnation" : "41:tok:b\/1",
        "marker" : "turn-7",
        "retryAt" : 794070000,
        "sessionID" : "b\/1",
        "state" : "failed"
      },
      "phase" : "sending",
      "provider" : "pi",
      "seriesStart" : 794066405
    }
  }
})");
    EXPECT_EQ(RecoveryDocument::read(directory), state);
    EXPECT_EQ(glim::testing::permissions(RecoveryDocument::path(directory)), 0600u);
    EXPECT_EQ(RecoveryDocument::read(temporary.path("nowhere")), RecoveryState{});
}

// A damaged document fails the pass and every reader, and stays as it was for the next pass.
TEST_F(RecoveryTest, ADamagedDocumentFailsThePassAndIsLeftAsItWas) {
    const std::string good = RecoveryDocument::encoded(RecoveryState{{{"pi:s", fullJob()}}});
    struct Case {
        std::string name;
        std::string from;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"unknown failure kind", R"("quota")", R"("Quota")"},
        {"missing required key", R"("marker" : "turn-7",)", ""},
        {"attempt of the wrong type", R"("attempt" : 2)", R"("attempt" : "2")"},
        {"date of the wrong type", R"("seriesStart" : 794066405)", R"("seriesStart" : "2026-03-01")"},
        {"not JSON", "{", "["},
    };
    const auto pi = provider();
    pi->reports = {failed("m1", Kind::transient, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = good;
        const auto found = damaged.find(c.from);
        ASSERT_NE(found, std::string::npos);
        damaged.replace(found, c.from.size(), c.to);
        std::filesystem::create_directories(directory);
        std::ofstream(RecoveryDocument::path(directory), std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_THROW(worker({pi}).tick(at(5)), DecodingError);
        EXPECT_THROW(recovery::statusText(directory), DecodingError);
        EXPECT_THROW(recovery::jobSnapshots(directory), DecodingError);
        EXPECT_THROW(recovery::cancelByOwner({"s"}, directory), DecodingError);
        EXPECT_EQ(glim::testing::contents(RecoveryDocument::path(directory)), damaged);
        EXPECT_NO_THROW(recovery::cancelByOwner({"nobody"}, temporary.path("missing")));
    }
    EXPECT_TRUE(pi->delivered().empty());
}

TEST_F(RecoveryTest, TheStatusTextListsEveryJobOnTwoLines) {
    EXPECT_EQ(recovery::statusText(directory), "");
    EXPECT_TRUE(recovery::jobSnapshots(directory).empty());

    RecoveryJob waiting = fullJob();
    waiting.observation.sessionID = "b";
    waiting.phase = "waiting";
    waiting.attempt = 1;
    waiting.due = ISO8601::parse("2026-03-01T14:05:00.900Z");
    RecoveryJob exhausted = waiting;
    exhausted.provider = "a";
    exhausted.observation.sessionID = "z";
    exhausted.phase = "exhausted";
    exhausted.attempt = 4;
    exhausted.due.reset();
    exhausted.detail = "Delivery not confirmed: timed out after 5 s. Not resent.";
    RecoveryJob strange = waiting;
    strange.observation.sessionID = "c";
    strange.phase = "paused";
    std::filesystem::create_directories(directory);
    RecoveryDocument::write(directory,
                            RecoveryState{{{"pi:b", waiting}, {"a:z", exhausted}, {"pi:c", strange}}});

    EXPECT_EQ(recovery::statusText(directory),
              "a z  exhausted  attempt 4/3  awaiting reported reset\n"
              "  Delivery not confirmed: timed out after 5 s. Not resent.\n"
              "pi b  waiting  attempt 1/3  2026-03-01T14:05:00Z\n"
              "  Usage limit reached\n"
              "pi c  paused  attempt 1/3  2026-03-01T14:05:00Z\n"
              "  Usage limit reached");

    std::vector<RecoveryJobSnapshot> snapshots = recovery::jobSnapshots(directory);
    ASSERT_EQ(snapshots.size(), 3u);
    const RecoveryJobSnapshot expected{.session = {HarnessID{"pi"}, "b"},
                                       .phase = Phase::waiting,
                                       .kind = Kind::quota,
                                       .dueAt = waiting.due,
                                       .dueIsUpperBound = false,
                                       .scheduledAt = waiting.observation.failedAt,
                                       .requiresEnabled = true,
                                       .attempt = 1,
                                       .detail = "Usage limit reached",
                                       .failedChildren = {}};
    EXPECT_EQ(snapshots[1], expected);
    EXPECT_EQ(snapshots[2].phase, Phase::unknown);
    EXPECT_EQ(snapshots[0].session, (SessionID{HarnessID{"a"}, "z"}));
}

// Provider errors may carry line breaks; the status stays two lines per job.
TEST_F(RecoveryTest, ADeliveryErrorWithALineBreakStaysOnItsLine) {
    const auto pi = provider();
    pi->reports = {failed("m1", Kind::transient, 0)};
    pi->reports[0].detail = "rate\r\nlimited\u200B";
    pi->deliveryError = "receipt missing\nafter 5 s";
    SessionRecoveryWorker recovery = worker({pi});
    recovery.tick(at(5));
    EXPECT_EQ(job()->detail, "rate  limited ");
    EXPECT_EQ(job()->observation.detail, "rate\r\nlimited\u200B");  // compared by the worker as reported
    recovery.tick(at(65));
    EXPECT_EQ(recovery::statusText(directory),
              "pi s  uncertain  attempt 1/3  2026-03-01T12:01:05Z\n"
              "  Delivery not confirmed: receipt missing after 5 s. Not resent.");
}

TEST_F(RecoveryTest, TheOwnerCancelsOnlyScheduledJobs) {
    recovery::cancelByOwner({"s"}, directory);
    EXPECT_FALSE(std::filesystem::exists(directory));

    RecoveryJob sent = fullJob();
    sent.observation.sessionID = "sent";
    sent.phase = "sent";
    RecoveryJob reset = fullJob();
    reset.observation.sessionID = "reset";
    reset.phase = "needs-reset";
    RecoveryJob other = reset;
    other.observation.sessionID = "other";
    std::filesystem::create_directories(directory);
    RecoveryDocument::write(directory,
                            RecoveryState{{{"pi:sent", sent}, {"pi:reset", reset}, {"pi:other", other}}});

    const std::string before = glim::testing::contents(RecoveryDocument::path(directory));
    recovery::cancelByOwner({"sent", "nobody"}, directory);
    EXPECT_EQ(glim::testing::contents(RecoveryDocument::path(directory)), before);

    recovery::cancelByOwner({"sent", "reset"}, directory);
    EXPECT_EQ(job("pi:sent")->phase, "sent");
    EXPECT_EQ(job("pi:reset")->phase, "cancelled");
    EXPECT_EQ(job("pi:reset")->detail, "Cancelled by owner");
    EXPECT_EQ(job("pi:other")->phase, "needs-reset");
}

TEST(RecoveryRecords, JobsOfTwoProvidersForOneSessionNeverCollide) {
    EXPECT_NE(RecoveryState::key("pi", "s"), RecoveryState::key("a", "s"));
    EXPECT_EQ(RecoveryState::key("pi", "s"), "pi:s");
    for (const char* text : {"Quota", "TRANSIENT", "", "quota "}) {
        EXPECT_EQ(parseRecoveryFailureKind(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace glim::recovery_test
