/*
 * Checks the practice data behind the office tour: a cast and a step go in, and a snapshot of
 * agents, a store and an approval queue come out. Each member's session is found by its place in
 * the cast, as "practice-" plus the index. A decision made through the queue has to show in both
 * the store and the queue. Anything that would hand the request on to a harness has to be refused
 * and leave it waiting.
 */
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Tour/OfficeTourPractice.hpp"
#include "Tinyquarter/Tour/PracticeResolver.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Step = OfficeTourStep;

// The order matters. Member zero is the one that asks, so the tests expect its session to belong
// to "claude-code" and treat the later members as workers.
std::vector<HarnessIdentity> threeMembers() {
    return {{HarnessID{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d97757"},
            {HarnessID{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"},
            {HarnessID{"pi"}, "pi", SpriteVariantID{"pi"}, "#7f6df2"}};
}

// The result refers to an agent held by the snapshot, so the snapshot must outlive it. An unknown
// id throws, which fails the running test with the id in the message.
const Agent& agentOf(const Snapshot& snapshot, const SessionID& id) {
    for (const auto& agent : snapshot.agents)
        if (agent->id == id) return agent.get();
    throw std::runtime_error("no agent " + id.description());
}

bool working(const Agent& agent) {
    return std::holds_alternative<AgentState::Working>(agent.state.value);
}

class PracticeTest : public ::testing::Test {
protected:
    // Time stands still here unless a test advances it, so results do not depend on when the tests
    // run.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
};

TEST_F(PracticeTest, AnEmptyCastHasNothingToShow) {
    // The application object has to exist before makePane builds its view.
    glim::testing::qtApplication();
    const OfficeTourPractice practice({}, Step::request, clock);
    EXPECT_TRUE(practice.snapshot().agents.empty());
    EXPECT_TRUE(practice.snapshot().approvals.empty());
    EXPECT_TRUE(practice.items().empty());
    // With nobody in the cast the pane still takes the width it was asked for, but has neither a
    // card nor a request.
    const auto pane = practice.makePane(nullptr, 320, 476);
    EXPECT_FALSE(pane->card());
    EXPECT_FALSE(pane->request());
    EXPECT_EQ(pane->width(), 320);
}

TEST_F(PracticeTest, OnlyMemberZeroAsksAndOnlyAtTheRequestSteps) {
    const std::vector<HarnessIdentity> cast = threeMembers();
    // Each of the two steps has its own command, so a request built for the wrong step fails the
    // comparison.
    for (const auto& [step, command] : std::vector<std::pair<Step, std::string>>{
             {Step::request, "echo 'Hello, office!'"}, {Step::hudRequest, "echo 'Hello, HUD!'"}}) {
        const OfficeTourPractice practice(cast, step, clock);
        const Snapshot& snapshot = practice.snapshot();
        ASSERT_EQ(snapshot.agents.size(), 3u);
        // These size checks are fatal because front() on an empty list is undefined.
        ASSERT_EQ(snapshot.approvals.size(), 1u);
        const ApprovalRequest& request = snapshot.approvals.front();
        EXPECT_EQ(request.id.rawValue, "practice");
        EXPECT_EQ(request.session, (SessionID{HarnessID{"claude-code"}, "practice-0"}));
        EXPECT_EQ(request.operation, command);
        EXPECT_EQ(request.shellCommand, command);
        EXPECT_EQ(request.toolName, "Bash");
        EXPECT_EQ(request.summary, "Print a greeting");
        EXPECT_TRUE(request.answerable);
        ASSERT_EQ(practice.items().size(), 1u);
        EXPECT_TRUE(practice.items().front().canResolveHere);

        const Agent& first = agentOf(snapshot, request.session);
        EXPECT_EQ(first.info.title, "Office tour");
        EXPECT_EQ(first.info.projectPath(), "/Practice");
        // Starts at 1 because member zero is the one asking. For i = 1 the id is "codex" with
        // "practice-1", and that agent works and has no title.
        for (std::size_t i = 1; i < 3; ++i) {
            const Agent& member = agentOf(snapshot, SessionID{cast[i].id, "practice-" + std::to_string(i)});
            EXPECT_TRUE(working(member)) << i;
            EXPECT_EQ(member.info.title, std::nullopt);
        }
    }
    // At a step without a request member zero works like the others, so the loop covers the whole
    // cast.
    const OfficeTourPractice calm(cast, Step::closeHUD, clock);
    EXPECT_TRUE(calm.items().empty());
    for (const auto& agent : calm.snapshot().agents) EXPECT_TRUE(working(agent.get()));
}

TEST_F(PracticeTest, ApprovingOrDenyingEmptiesTheApprovals) {
    for (const ApprovalDecision& decision :
         {ApprovalDecision{ApprovalDecision::Approve{}},
          ApprovalDecision{ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}}}) {
        // Made anew for each decision, since resolving uses up the only request.
        const OfficeTourPractice practice(threeMembers(), Step::hudRequest, clock);
        const ResolutionOutcome outcome =
            practice.queue()->decide(practice.items().front(), decision, ResolutionRoute::owner);
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value))
            << decision.value.index();
        // The snapshot is taken from the store again after the decision, so this sees the change
        // and not the state the practice began with.
        EXPECT_TRUE(practice.store()->snapshot().approvals.empty());
        EXPECT_TRUE(practice.queue()->items().empty());
    }
}

TEST_F(PracticeTest, NothingCanLeaveForAHarness) {
    const OfficeTourPractice practice(threeMembers(), Step::request, clock);
    PracticeResolver resolver(PracticeResolver::practiceCapabilities());
    const PendingRequest& pending = practice.items().front().request;
    const SessionID session = pending.session();
    const InputRequest question{.id = InputRequestID{"q"}, .session = session, .answerable = true};
    const AdapterError::Case unavailable = AdapterError::ResolutionUnavailable{HarnessID{"claude-code"}};
    // Turns a refusal into a value that can be compared. An attempt that returns normally gives
    // nullopt, which never equals the expected case, and an exception of another type escapes and
    // fails the test.
    const auto refusal = [&](const std::function<void()>& attempt) -> std::optional<AdapterError::Case> {
        try {
            attempt();
        } catch (const AdapterError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    EXPECT_EQ(refusal([&] { resolver.passThrough(pending); }), unavailable);
    EXPECT_EQ(refusal([&] { resolver.answer(question, InputAnswer{}); }), unavailable);
    EXPECT_EQ(refusal([&] { resolver.decline(question, "later"); }), unavailable);
    EXPECT_FALSE(resolver.canAnswer(pending));
    // The capabilities do not depend on the harness asked about, so even an id outside the cast
    // gets the same answer.
    EXPECT_EQ(resolver.capabilities(HarnessID{"not-in-the-cast"}), PracticeResolver::practiceCapabilities());
    // Passing through from the queue is refused too, and the request still waits.
    const ResolutionOutcome passed = practice.queue()->passThrough(practice.items().front());
    EXPECT_FALSE(std::holds_alternative<ResolutionOutcome::PassedThrough>(passed.value));
    EXPECT_EQ(practice.store()->snapshot().approvals.size(), 1u);
}

}  // namespace
}  // namespace glim::app
