/*
 * Checks what a queued request offers its owner and how a resolver hands decisions on to harness
 * adapters. The first test sets kind, risk and flags on a QueueItem and compares five yes-or-no
 * answers. The resolver tests put FakeAdapter objects behind an AdapterApprovalResolver, make
 * calls, and then read what the fakes recorded or which AdapterError came out. The last test sends
 * calls through the function pair made by ruleStoreResolver, so that route ends at the same kind
 * of fake.
 */
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/QueueItem.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/tests/QueueTestFixture.hpp"

namespace glim {
namespace {

using testing::FakeAdapter;
using testing::fullCapabilities;

const SessionID codexSession{{"codex"}, "s1"};

ApprovalRequest approvalOf(const SessionID& session) {
    return ApprovalRequest{.id = {"a1"}, .session = session, .operation = "ls", .answerable = true};
}

InputRequest inputOf(const SessionID& session) {
    return InputRequest{.id = {"q1"}, .session = session, .answerable = true};
}

// The error a call threw, absent when it threw none.
std::optional<AdapterError> thrown(const std::function<void()>& call) {
    // Only AdapterError is turned into a value. Another exception type escapes and fails the test,
    // so an empty result does mean that the call finished normally.
    try {
        call();
    } catch (const AdapterError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(QueueItemTest, WhatARowOffersFollowsItsKindRiskAndFlags) {
    // One context serves every row that needs one. The dereference relies on "git status" being a
    // command that normalizes.
    const ApprovalRuleContext context{
        "file:///home/dev/app", {"codex"}, *RuleCommand::normalized("git status")};
    struct Case {
        std::string name;
        bool question;
        bool canResolveHere;
        std::optional<OperationRisk> risk;
        bool deliversReason;
        bool hasContext;
        // Expected: offersRule, allowsOneTapApproval, canApproveHere, canDenyWithReason, canAnswerHere.
        std::vector<bool> offers;
    };
    // Read the rows in pairs to see which input moves which answer. With a context and resolution
    // here, a destructive approval loses both the rule and one tap but can still be approved,
    // while an unknown risk loses one tap and keeps the rule. A question offers a rule as soon as
    // it has a context, yet none of the approve or deny actions.
    const std::vector<Case> cases = {
        {"unclassified approval",
         false,
         true,
         OperationRisk::unclassified,
         true,
         true,
         {true, true, true, true, false}},
        {"low approval without reasons",
         false,
         true,
         OperationRisk::low,
         false,
         true,
         {true, true, true, false, false}},
        {"destructive approval",
         false,
         true,
         OperationRisk::destructive,
         true,
         true,
         {false, false, true, true, false}},
        {"approval of unknown risk",
         false,
         true,
         std::nullopt,
         false,
         true,
         {true, false, true, false, false}},
        {"approval without a context",
         false,
         true,
         OperationRisk::low,
         false,
         false,
         {false, true, true, false, false}},
        {"approval answerable only in its harness",
         false,
         false,
         OperationRisk::low,
         true,
         true,
         {false, false, false, false, false}},
        {"question", true, true, std::nullopt, true, false, {false, false, false, false, true}},
        {"question given a context", true, true, std::nullopt, true, true, {true, false, false, false, true}},
        {"question answerable only in its harness",
         true,
         false,
         std::nullopt,
         true,
         false,
         {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both arms are wrapped in PendingRequest because the conditional operator needs one
        // common type for an approval and a question.
        QueueItem item{.request = c.question ? PendingRequest{inputOf(codexSession)}
                                             : PendingRequest{approvalOf(codexSession)}};
        item.risk = c.risk;
        item.canResolveHere = c.canResolveHere;
        item.deliversDecisionReason = c.deliversReason;
        // Without this assignment ruleContext stays empty, which is what takes the rule offer away
        // in "approval without a context".
        if (c.hasContext) item.ruleContext = context;
        EXPECT_EQ((std::vector<bool>{item.offersRule(), item.allowsOneTapApproval(), item.canApproveHere(),
                                     item.canDenyWithReason(), item.canAnswerHere()}),
                  c.offers);
        EXPECT_EQ(item.id(), item.request.id());
    }
}

TEST(AdapterApprovalResolverTest, EachCallReachesTheFirstAdapterOfTheRequestsHarness) {
    // Two adapters share the harness id "codex", so position in the list is the sole thing that
    // can decide between them.
    auto first = std::make_shared<FakeAdapter>("codex", "Codex", fullCapabilities());
    auto second = std::make_shared<FakeAdapter>("codex", "Codex again", fullCapabilities());
    AdapterApprovalResolver resolver({first, second});

    const ApprovalDecision deny{ApprovalDecision::Deny{"no"}};
    resolver.resolve(deny, approvalOf(codexSession));
    resolver.answer(inputOf(codexSession), InputAnswer{.freeText = {{"q", "yes"}}});
    resolver.decline(inputOf(codexSession), "away");
    resolver.passThrough({inputOf(codexSession)});

    // These size checks are ASSERT, not EXPECT, because the next line indexes element 0 and must
    // not run on an empty vector.
    ASSERT_EQ(first->resolved.size(), 1u);
    EXPECT_EQ(first->resolved[0].first, deny);
    ASSERT_EQ(first->answered.size(), 1u);
    EXPECT_EQ(first->answered[0].second.freeText.at("q"), "yes");
    ASSERT_EQ(first->declined.size(), 1u);
    EXPECT_EQ(first->declined[0].second, "away");
    EXPECT_EQ(first->passedThrough, std::vector<PendingRequest>{{inputOf(codexSession)}});
    // A zero total on the second adapter rules out a broadcast, which the checks on the first
    // adapter alone would miss.
    EXPECT_EQ(second->deliveries(), 0);
    EXPECT_EQ(resolver.capabilities({"codex"}), fullCapabilities());
}

TEST(AdapterApprovalResolverTest, AMissingAdapterOrCapabilityIsUnavailableAndSendsNothing) {
    // This adapter is registered but has no capabilities, and answersHere = false also closes the
    // hand-back route, which does not depend on them.
    auto codex = std::make_shared<FakeAdapter>("codex", "Codex", AdapterCapabilities{});
    codex->answersHere = false;
    AdapterApprovalResolver resolver({codex});
    // No adapter exists for "pi", so the loop below runs the same calls once for a missing
    // capability and once for a missing adapter.
    const SessionID piSession{{"pi"}, "s9"};
    const auto unavailableFor = [](const std::string& harness) {
        // The error carries the harness id, so the codex and pi rounds expect different values and
        // a mixed-up id would show.
        return std::optional(AdapterError::resolutionUnavailable({harness}));
    };

    for (const SessionID& session : {codexSession, piSession}) {
        SCOPED_TRACE(session.description());
        const std::string harness = session.harness.rawValue;
        EXPECT_EQ(thrown([&] { resolver.resolve({ApprovalDecision::Approve{}}, approvalOf(session)); }),
                  unavailableFor(harness));
        EXPECT_EQ(thrown([&] { resolver.answer(inputOf(session), {}); }), unavailableFor(harness));
        EXPECT_EQ(thrown([&] { resolver.decline(inputOf(session), "away"); }), unavailableFor(harness));
        EXPECT_EQ(thrown([&] { resolver.passThrough({approvalOf(session)}); }), unavailableFor(harness));
        EXPECT_FALSE(resolver.canAnswer({approvalOf(session)}));
    }
    // An unknown harness gives no value at all, which differs from a known adapter whose
    // capability set is empty.
    EXPECT_EQ(resolver.capabilities({"pi"}), std::nullopt);
    EXPECT_EQ(codex->deliveries(), 0);
}

TEST(AdapterApprovalResolverTest, CapabilitiesAreReadAtEveryCallAndAdapterErrorsPassUnchanged) {
    auto codex = std::make_shared<FakeAdapter>("codex", "Codex", AdapterCapabilities{});
    AdapterApprovalResolver resolver({codex});

    // A hand-back needs only that the adapter can answer the request.
    resolver.passThrough({approvalOf(codexSession)});
    EXPECT_EQ(codex->passedThrough.size(), 1u);

    // The change comes after the resolver was built, so a resolver that had copied the
    // capabilities in its constructor would fail here.
    codex->setCapabilities(AdapterCapabilities{.resolvesApprovals = true});
    EXPECT_EQ(resolver.capabilities({"codex"}), AdapterCapabilities{.resolvesApprovals = true});
    // The approval capability is present by now, so the call gets as far as the adapter. Its own
    // error has to come out, not a resolutionUnavailable put in its place.
    codex->failure = AdapterError::requestNoLongerPending({"a1"});
    EXPECT_EQ(thrown([&] { resolver.resolve({ApprovalDecision::Approve{}}, approvalOf(codexSession)); }),
              codex->failure);
}

TEST(AdapterApprovalResolverTest, TheRuleStoreReachesAdaptersThroughTheResolver) {
    auto codex = std::make_shared<FakeAdapter>("codex", "Codex", fullCapabilities());
    // The resolver is created inside the call and the test keeps no pointer to it, so the seam
    // itself has to keep it alive for the calls below.
    const ApprovalRuleStore::Resolver seam = ruleStoreResolver(
        std::make_shared<AdapterApprovalResolver>(std::vector<std::shared_ptr<HarnessAdapter>>{codex}));

    EXPECT_EQ(seam.capabilities({"codex"}), fullCapabilities());
    EXPECT_EQ(seam.capabilities({"pi"}), std::nullopt);
    seam.resolve({ApprovalDecision::Approve{}}, approvalOf(codexSession));
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(codex->resolved[0].first, ApprovalDecision{ApprovalDecision::Approve{}});
    // Only the presence of an AdapterError is checked. The session names a harness without an
    // adapter, and the seam must let that failure reach its caller.
    EXPECT_TRUE(thrown([&] { seam.resolve({ApprovalDecision::Approve{}}, approvalOf({{"pi"}, "s9"})); }));
}

}  // namespace
}  // namespace glim
