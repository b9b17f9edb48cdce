#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GlimAdapterCodex/Adapter/RolloutFollowers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using Kind = AgentEventKind;

constexpr std::chrono::seconds patience{20};
const std::string sessionID = "01a2cc08-22c4-7483-aeec-468f20740e0e";
const std::string metaLine =
    R"({"timestamp":"2026-12-31T12:00:00Z","type":"session_meta","payload":{"id":")" + sessionID +
    R"(","cwd":"/w"}})";

std::string tokenLine(int tokens) {
    return R"({"timestamp":"2026-12-31T12:20:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
           std::to_string(tokens) + "}}}}";
}

class RolloutFollowersTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-followers"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Clock::system()->now());
    std::shared_ptr<CodexBook> book = std::make_shared<CodexBook>();
    AsyncStream<AgentEvent>::Pair stream = AsyncStream<AgentEvent>::make();
    AsyncStream<AgentEvent>::Stream& events = stream.stream;
    const AsyncStream<AgentEvent>::Continuation& output = stream.continuation;
    RolloutFollowers followers{book, clock, home.path("sessions"), 7200, home.path("session_index.jsonl")};

    // A rollout under the name Codex gives it, holding `text` as written so far.
    std::string rollout(const std::string& text) const {
        const std::string folder = home.path("sessions/2026/12/31");
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/rollout-2026-12-31T12-23-35-" + sessionID + ".jsonl";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static void append(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }

    std::optional<AgentEvent> next() { return glim::testing::nextWithin(events, patience); }
    static std::optional<std::int64_t> tokensOf(const std::optional<AgentEvent>& event) {
        const auto* telemetry = event ? std::get_if<Kind::Telemetry>(&event->kind.value) : nullptr;
        return telemetry ? telemetry->telemetry.contextUsed : std::nullopt;
    }
    static bool isStart(const std::optional<AgentEvent>& event) {
        return event && std::holds_alternative<Kind::SessionStarted>(event->kind.value);
    }
};

// Given back, a rollout is followed neither by a direct request nor by a poll until it is longer
// than where it was left; then only what grew is mapped, and its session is not announced anew.
TEST_F(RolloutFollowersTest, AGivenBackRolloutWaitsUntilItGrows) {
    const std::string path = rollout(metaLine + "\n" + tokenLine(5) + "\n");
    followers.pollOnce(true, output);
    ASSERT_TRUE(isStart(next()));
    ASSERT_EQ(followers.followedRollouts(), std::vector{path});

    book->forgetKnown(sessionID);
    clock->advance(std::chrono::minutes(10));
    followers.pollOnce(false, output);
    ASSERT_TRUE(followers.followedRollouts().empty());

    followers.startFollowing(path, JSONLTailer::Beginning{}, output);
    followers.pollOnce(false, output);
    EXPECT_TRUE(followers.followedRollouts().empty());

    append(path, tokenLine(8) + "\n");
    followers.pollOnce(false, output);
    EXPECT_EQ(followers.followedRollouts(), std::vector{path});
    EXPECT_EQ(tokensOf(next()), 8);
}

// The ten idle minutes of an ended session's rollout count from its last line, not from when it was
// first followed.
TEST_F(RolloutFollowersTest, ALineDefersTheGivingBackOfAnEndedSessionsRollout) {
    const std::string path = rollout(metaLine + "\n");
    followers.pollOnce(true, output);
    ASSERT_TRUE(isStart(next()));
    book->forgetKnown(sessionID);

    clock->advance(std::chrono::minutes(6));
    append(path, tokenLine(7) + "\n");
    ASSERT_EQ(tokensOf(next()), 7);
    clock->advance(std::chrono::minutes(6));
    followers.pollOnce(false, output);
    EXPECT_EQ(followers.followedRollouts(), std::vector{path});

    clock->advance(std::chrono::minutes(10));
    followers.pollOnce(false, output);
    EXPECT_TRUE(followers.followedRollouts().empty());
}

// Codex writes a session's first line in pieces: asked to follow from the end while that line is
// unfinished, the follower reads from the beginning, so the session is announced once it ends.
TEST_F(RolloutFollowersTest, ARolloutWhoseFirstLineIsUnfinishedIsFollowedFromItsBeginning) {
    const std::string path = rollout(metaLine.substr(0, 40));
    followers.startFollowing(path, JSONLTailer::End{}, output);
    EXPECT_EQ(followers.followedRollouts(), std::vector{path});
    EXPECT_FALSE(book->sessionOfFile(path).has_value());

    append(path, metaLine.substr(40) + "\n" + tokenLine(3) + "\n");
    const std::optional<AgentEvent> start = next();
    ASSERT_TRUE(isStart(start));
    EXPECT_EQ(start->session.native, sessionID);
    EXPECT_EQ(tokensOf(next()), 3);
}

}  // namespace
}  // namespace glim::codex
