#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ClaudeCodeTerminal.hpp"
#include "GlimTesting/FileInspection.hpp"

// The pinned Claude Code CLI, logged in with a subscription, stopped by its five-hour limit in a
// private terminal, and the quota recovery continuing it over the session's real messaging socket.
namespace glim::claude {
namespace {

using namespace std::chrono_literals;

const std::string firstPrompt = "Say hello";
const std::string secondPrompt = "Say hello again";

// What the owner's recovery prompt looks like inside a request's JSON.
std::string asInRequest(const std::string& text) {
    const std::string quoted = nlohmann::json(text).dump();
    return quoted.substr(1, quoted.size() - 2);
}

bool lastMessageMentions(const glim::testing::Conversation& conversation, const std::string& text) {
    return !conversation.messages.empty() &&
           conversation.messages.back().dump().find(text) != std::string::npos;
}

class RealClaudeCodeRecoveryTest : public glim::testing::RealClaudeCodeTerminalTest {
protected:
    const std::string recoveryPrompt = asInRequest(QuotaRecovery::recoveryPrompt({}));
    // The limit's reset as the server sent it, in seconds since 1970.
    std::atomic<std::int64_t> reset = 0;
    std::atomic<bool> limited = false;
    // Set by a test that moves its clock past the reset, for the server to follow.
    std::atomic<bool> lifted = false;
    std::atomic<int> recoveryRequests = 0;
    // Requests answered once the limit was over: the continued conversation.
    std::atomic<int> requestsAfterLimit = 0;
    // Set to each pass's time by the test.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Clock::system()->now());
    std::optional<QuotaRecovery> recovery;
    std::string session;

    // The server greets every request until one for the second prompt comes. From then on, as a
    // real server does, it rejects every request with the subscription's five-hour limit until
    // the limit resets about `resetAhead` later (or the test lifts it), whichever request the tool
    // sends first; the owner's recovery prompt is then answered with "Recovered.".
    void startLimitedAfter(std::chrono::seconds resetAhead) {
        prepare([this, resetAhead](const glim::testing::Conversation& conversation) {
            if (!limited && lastMessageMentions(conversation, secondPrompt)) {
                std::int64_t unset = 0;
                reset.compare_exchange_strong(unset, resetAfter(resetAhead));
                limited = true;
            }
            if (limited && !limitIsOver()) {
                return glim::testing::Reply{
                    "Rate limited",
                    {},
                    429,
                    {{"anthropic-ratelimit-unified-status", "rejected"},
                     {"anthropic-ratelimit-unified-reset", std::to_string(reset)},
                     {"anthropic-ratelimit-unified-representative-claim", "five_hour"}}};
            }
            if (lastMessageMentions(conversation, recoveryPrompt)) {
                ++recoveryRequests;
                return glim::testing::Reply{"Recovered."};
            }
            if (limited) ++requestsAfterLimit;
            return glim::testing::Reply{"Hello there."};
        });
        if (!model) return;
        variables.set("GLIMAGENTS_RECOVERY_TRACE", home.path("trace.jsonl"));
        openTerminal(subscriptionEnvironment());
        recovery.emplace(configuration(), QuotaRecovery::Environment{{"HOME", home.path()}}, clock);
    }

    // A subscription login, whose limit texts state the reset, in a zone of its own; whatever is
    // not meant for the model server goes to a port where nothing listens.
    std::vector<std::string> subscriptionEnvironment() const {
        std::vector<std::string> environment = claudeEnvironment();
        std::erase_if(environment,
                      [](const std::string& entry) { return entry.starts_with("ANTHROPIC_API_KEY="); });
        environment.insert(environment.end(), {"CLAUDE_CODE_OAUTH_TOKEN=dummy", "TZ=Europe/Berlin",
                                               "HTTPS_PROXY=http://127.0.0.1:9",
                                               "HTTP_PROXY=http://127.0.0.1:9", "NO_PROXY=127.0.0.1"});
        return environment;
    }

    bool limitIsOver() const {
        return lifted || static_cast<std::int64_t>(Clock::system()->now().unixSeconds()) >= reset;
    }

    std::optional<RecoveryObservation> observed() const {
        try {
            return recovery->observer().observe(session);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Runs the first prompt to its end, then stops the second on the limit; the observation of the
    // stopped session, or nothing when it did not stop within the patience.
    std::optional<RecoveryObservation> stopOnTheLimit() {
        const sys::ProcessResult started = terminal->start({GLIM_CLAUDE_CLI_PATH, firstPrompt}, work);
        EXPECT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
        const bool idle = glim::testing::eventually(
            [&] {
                const std::vector<std::string> idle = recovery->observer().idleSessionIDs();
                if (idle.size() != 1 || terminal->screen().find("Hello there.") == std::string::npos)
                    return false;
                session = idle.front();
                return true;
            },
            glim::testing::realPatience);
        if (!idle) return std::nullopt;
        terminal->type({secondPrompt, "Enter"});
        std::optional<RecoveryObservation> stopped;
        glim::testing::eventually(
            [&] {
                stopped = observed();
                return stopped && stopped->failureKind && stopped->session.status == "idle";
            },
            glim::testing::realPatience);
        return stopped;
    }

    std::optional<QuotaRecoveryJob> job() const {
        const QuotaRecoveryState state = recovery->readState();
        const auto found = state.jobs.find(session);
        if (found == state.jobs.end()) return std::nullopt;
        return found->second;
    }

    std::vector<std::string> tracedEvents() const {
        std::vector<std::string> names;
        for (const nlohmann::json& record : glim::testing::jsonLines(home.path("trace.jsonl")))
            names.push_back(record.value("event", ""));
        return names;
    }

    // The limit text states the reset cut to the minute.
    Date statedReset() const {
        const std::int64_t sent = reset;
        return Date::fromUnixSeconds(static_cast<double>(sent - sent % 60));
    }

    // `ahead` from now, but no earlier than the next whole minute, so that the minute the limit
    // text states is not before the failure.
    static std::int64_t resetAfter(std::chrono::seconds ahead) {
        const auto now = static_cast<std::int64_t>(Clock::system()->now().unixSeconds());
        const std::int64_t nextMinute = (now / 60 + 1) * 60;
        return std::max(now + ahead.count(), nextMinute);
    }
};

TEST_F(RealClaudeCodeRecoveryTest, ASessionStoppedByItsFiveHourLimitIsContinuedOverItsSocketOnce) {
    startLimitedAfter(1h);
    if (!model) return;
    const std::optional<RecoveryObservation> stopped = stopOnTheLimit();
    ASSERT_TRUE(stopped && stopped->failureKind) << "the session did not stop; the terminal shows:\n"
                                                 << terminal->screen();
    EXPECT_EQ(stopped->session.status, "idle");
    EXPECT_EQ(stopped->failureKind, "quota");
    EXPECT_EQ(stopped->limits, std::set<std::string>{"5h"});
    EXPECT_EQ(stopped->statedResets, (std::map<std::string, Date>{{"5h", statedReset()}}));
    EXPECT_TRUE(stopped->lastAssistantIsError);

    recovery->setEnabled(true);
    lifted = true;
    clock->setNow(Date::fromUnixSeconds(static_cast<double>(reset + 181)));
    recovery->tick(clock->now());
    const std::optional<QuotaRecoveryJob> sent = job();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->kind, "quota");
    EXPECT_EQ(sent->phase, RecoveryPhase::sent) << sent->detail;
    ASSERT_TRUE(glim::testing::eventually([&] { return recoveryRequests > 0; }, glim::testing::realPatience))
        << "the recovery prompt did not reach the model; the terminal shows:\n"
        << terminal->screen();
    ASSERT_TRUE(terminal->shows("Recovered.")) << terminal->screen();

    std::optional<QuotaRecoveryJob> settled;
    glim::testing::eventually(
        [&] {
            recovery->tick(clock->now());
            settled = job();
            return settled && settled->phase != RecoveryPhase::sent;
        },
        glim::testing::realPatience);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->phase, RecoveryPhase::confirmed) << settled->detail;
    EXPECT_EQ(settled->messageID, sent->messageID);
    EXPECT_EQ(recoveryRequests, 1);
    const std::vector<std::string> events = tracedEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "dispatch_written"), 1);
}

// Waits for the tool's own continue, which comes 30-90 s after the reset.
class SlowRealClaudeCodeRecoveryTest : public RealClaudeCodeRecoveryTest {};

TEST_F(SlowRealClaudeCodeRecoveryTest, TheToolsOwnContinueComesFirstAndTheJobEndsUnsent) {
    startLimitedAfter(40s);
    if (!model) return;
    const std::optional<RecoveryObservation> stopped = stopOnTheLimit();
    ASSERT_TRUE(stopped && stopped->failureKind == "quota")
        << "the session did not stop; the terminal shows:\n"
        << terminal->screen();

    recovery->setEnabled(true);
    clock->setNow(Clock::system()->now());
    recovery->tick(clock->now());
    const std::optional<QuotaRecoveryJob> waiting = job();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->phase, RecoveryPhase::waiting) << waiting->detail;
    ASSERT_TRUE(waiting->dueAt);
    EXPECT_EQ(*waiting->dueAt, statedReset().advanced(180));

    const bool continued = glim::testing::eventually(
        [&] {
            const std::optional<RecoveryObservation> now = observed();
            return requestsAfterLimit > 0 && now && !now->failureKind && now->session.status == "idle";
        },
        4min);
    ASSERT_TRUE(continued) << "the tool did not continue by itself; the terminal shows:\n"
                           << terminal->screen();

    clock->setNow(waiting->dueAt->advanced(1));
    recovery->tick(clock->now());
    const std::optional<QuotaRecoveryJob> ended = job();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->phase, RecoveryPhase::cancelled);
    EXPECT_EQ(ended->detail, "Conversation changed after scheduling; no prompt sent");
    EXPECT_FALSE(ended->messageID);
    EXPECT_EQ(recoveryRequests, 0);
    const std::vector<std::string> events = tracedEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "dispatch_started"), 0);
}

}  // namespace
}  // namespace glim::claude
