/*
 * Feeds recorded hook payloads through a CodexHookMapper and checks the agent events that come
 * out, what the mapper leaves in the shared CodexBook, and the answers it sends back. Requests go
 * in with a correlation and can be answered; observed envelopes carry only an optional event id
 * and a receive time. Tests start from a fresh Mapping, so nothing carries over between them, but
 * within a test the order of calls matters because later hooks are judged by what earlier ones
 * recorded. The last test hands the mapped approval on to RiskClassifier.
 */
#include <gtest/gtest.h>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Hooks/CodexHookMapper.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using Kind = AgentEventKind;
using Item = hooks::HookSource::Item;

// Members are initialised in declaration order, so the book, clock and answers must stay above the
// mapper that uses them. The mapper's callback captures this, so a copied or moved Mapping would
// still write into the old object's answers.
struct Mapping {
    std::shared_ptr<CodexBook> book = std::make_shared<CodexBook>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fixtureNow);
    std::vector<std::pair<std::string, hooks::HookDecision>> answers;
    CodexHookMapper mapper{
        book, clock,
        [](std::int32_t, std::optional<double>, const std::map<std::string, std::string>&) {
            // No host is ever found, so the expected surface below names the session only by the
            // first eight characters of its id.
            return std::optional<SessionHost>();
        },
        [this](const std::string& correlation, const hooks::HookDecision& decision) {
            // Answers are kept in the order sent, paired with the correlation they were given for,
            // so a test can check both the count and the address.
            answers.emplace_back(correlation, decision);
        }};

    std::vector<AgentEvent> requested(const hooks::HookPayload& payload, const std::string& correlation) {
        return mapper.map(Item{Item::Requested{hooks::HookRequest{correlation, payload, fixtureNow}}});
    }
    // The receive time matters to the mapper, which compares it with the session's noted progress;
    // the default puts every envelope at the fixture's own moment.
    std::vector<AgentEvent> observed(const hooks::HookPayload& payload,
                                     std::optional<std::string> eventID = {}, Date received = fixtureNow) {
        hooks::HookEnvelope envelope{
            .eventID = std::move(eventID), .receivedAt = received, .payload = payload};
        return mapper.map(Item{Item::Observed{envelope}});
    }
};

TEST(HookMappingTests, ARealPermissionRequestOfAnUnknownSessionStartsItAndBlocks) {
    Mapping mapping;
    const hooks::HookPayload payload = hookPayload("permission-request");
    const std::vector<AgentEvent> events = mapping.requested(payload, "corr-1");
    // The book does not know this session yet, so the mapper puts a start in front of the block;
    // consumers never see an approval for a session that was not announced.
    ASSERT_EQ(events.size(), 2u);
    const auto* start = std::get_if<Kind::SessionStarted>(&events[0].kind.value);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->info.displayHint, "default");
    // This start is inferred from a permission request. Only the session-start and subagent-start
    // hooks below give a start that counts as observed.
    EXPECT_FALSE(start->info.startObserved);
    const auto* blocked = std::get_if<Kind::Blocked>(&events[1].kind.value);
    ASSERT_NE(blocked, nullptr);
    const ApprovalRequest& request = blocked->request;
    // The id joins session and correlation, so "corr-1" gives the session id followed by
    // ":corr-1". The book must lead from that id back to the bare correlation, as checked at the
    // end, or a decision could not be routed to the waiting hook.
    EXPECT_EQ(request.id.rawValue, payload.sessionID + ":corr-1");
    EXPECT_EQ(request.toolName, "Bash");
    EXPECT_EQ(request.shellCommand, "touch marker-file");
    EXPECT_EQ(request.operation, "touch marker-file");
    EXPECT_EQ(request.summary, "Need to write the marker");
    EXPECT_TRUE(request.answerable);
    EXPECT_EQ(request.whereToGo->surface, "Codex session " + payload.sessionID.substr(0, 8));
    for (const AgentEvent& event : events) {
        EXPECT_EQ(event.nativeKind, "PermissionRequest");
        EXPECT_TRUE(event.throughHooks);
        EXPECT_EQ(event.session.native, payload.sessionID);
    }
    EXPECT_TRUE(mapping.book->isHookBacked(payload.sessionID));
    EXPECT_EQ(mapping.book->correlation(request.id), "corr-1");
}

TEST(HookMappingTests, RealObservedHooksMapToTheirEvents) {
    struct Case {
        std::string fixture;
        std::function<void(const std::vector<AgentEvent>&)> check;
    };
    // One row per fixture. An ASSERT inside a check leaves only that lambda, so the loop still
    // runs the remaining rows.
    const std::vector<Case> cases = {
        {"session-start",
         [](const auto& events) {
             ASSERT_EQ(events.size(), 1u);
             const auto& start = std::get<Kind::SessionStarted>(events[0].kind.value);
             EXPECT_TRUE(start.info.startObserved);
             EXPECT_EQ(start.info.displayHint, "default");
             EXPECT_EQ(start.info.workingDirectory.path, fixtureProject);
         }},
        {"subagent-start",
         [](const auto& events) {
             ASSERT_EQ(events.size(), 1u);
             const auto& start = std::get<Kind::SessionStarted>(events[0].kind.value);
             // A subagent gets a session of its own under the agent's id, with the session that
             // spawned it as parent.
             EXPECT_EQ(start.info.id.native, "01a2cc0e-40a8-7161-9614-804fdef20cfb");
             EXPECT_EQ(start.info.parentSessionID->native, "01a2cc0e-400f-7e12-875c-f8227a482574");
             EXPECT_TRUE(start.info.startObserved);
         }},
        {"session-end",
         [](const auto& events) {
             // The number of events is left open, but the end has to be the last of them.
             ASSERT_FALSE(events.empty());
             EXPECT_TRUE(std::holds_alternative<Kind::SessionEnded>(events.back().kind.value));
         }},
        {"stop",
         [](const auto& events) {
             ASSERT_EQ(events.size(), 1u);
             EXPECT_TRUE(std::holds_alternative<Kind::TurnEnded>(events[0].kind.value));
         }},
        {"stop-hook-active",
         [](const auto& events) {
             ASSERT_EQ(events.size(), 1u);
             // The same stop hook, once marked active, yields the final message as a handoff
             // report instead of a plain TurnEnded. The whole four-line text must survive
             // unchanged.
             const auto& handoff = std::get<Kind::CompletionHandoff>(events[0].kind.value);
             EXPECT_EQ(handoff.entry.text,
                       "Completed: the work.\nChanged: nothing.\nChecks: none.\nUnresolved: nothing.");
         }},
        {"user-prompt-submit",
         [](const auto& events) {
             ASSERT_EQ(events.size(), 1u);
             // A hook without a counterpart is passed on as Unknown with a reason rather than
             // dropped.
             EXPECT_EQ(std::get<Kind::Unknown>(events[0].kind.value).event.reason,
                       "no normalised event corresponds to this hook");
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fixture);
        // A new Mapping per row keeps sessions started by earlier fixtures out of the book, which
        // would otherwise change the expected event counts.
        Mapping mapping;
        const std::vector<AgentEvent> events = mapping.observed(hookPayload(test.fixture));
        test.check(events);
        for (const AgentEvent& event : events) EXPECT_TRUE(event.throughHooks);
    }
}

TEST(HookMappingTests, AHookInsideASubagentBelongsToTheSubagent) {
    Mapping mapping;
    hooks::HookPayload payload = hookPayload("permission-request");
    // With an agent id present, that id replaces the payload's session id on each event, the
    // inferred start included.
    payload.agentID = "child-agent";
    const std::vector<AgentEvent> events = mapping.requested(payload, "c");
    for (const AgentEvent& event : events) EXPECT_EQ(event.session.native, "child-agent");
}

TEST(HookMappingTests, StopRequestsAreAnsweredWithThePolicysPromptOrDeferred) {
    struct Case {
        std::string name;
        bool policy;
        std::optional<std::string> prompt;
        std::optional<bool> active;
        bool denied;
    };
    // Columns are policy installed, prompt it returns, hook already active, and denial expected.
    // Only the second row is denied: a policy, a prompt and a first stop. The last row has the
    // same prompt, but a stop that already follows a stop hook is let through, so the agent is not
    // asked again and again.
    const std::vector<Case> cases = {{"no policy", false, std::nullopt, false, false},
                                     {"a prompt", true, "Report back.", false, true},
                                     {"policy without prompt", true, std::nullopt, false, false},
                                     {"hook already active", true, "Report back.", true, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Mapping mapping;
        if (test.policy) {
            mapping.book->setHandoffPolicy(
                CompletionHandoffPolicy{[prompt = test.prompt](const SessionID&) { return prompt; }});
        }
        hooks::HookPayload payload = hookPayload("stop");
        payload.stopHookActive = test.active;
        mapping.requested(payload, "stop-1");
        // Exactly one answer goes out in every row, denied or not, because a requested hook is
        // waiting for one.
        ASSERT_EQ(mapping.answers.size(), 1u);
        EXPECT_EQ(mapping.answers[0].first, "stop-1");
        const auto* deny = std::get_if<hooks::HookDecision::Deny>(&mapping.answers[0].second.value);
        EXPECT_EQ(deny != nullptr, test.denied);
        if (deny) {
            // The policy's prompt travels as the denial message, which is how it reaches the
            // agent.
            EXPECT_EQ(deny->message, test.prompt);
        }
    }
}

TEST(HookMappingTests, AStopSettlesTheSessionsApprovals) {
    Mapping mapping;
    const hooks::HookPayload permission = hookPayload("permission-request");
    mapping.requested(permission, "corr-1");
    hooks::HookPayload other = hookPayload("stop");
    other.sessionID = "another-session";
    // A stop of a different session yields just its own TurnEnded and must leave the approval
    // opened above untouched.
    EXPECT_EQ(mapping.observed(other).size(), 1u);

    const hooks::HookPayload stop = hookPayload("stop");
    // The rest relies on both fixtures coming from one session; with different ids there would be
    // nothing to settle.
    ASSERT_EQ(stop.sessionID, permission.sessionID);
    const std::vector<AgentEvent> settled = mapping.observed(stop);
    ASSERT_EQ(settled.size(), 2u);
    // The approval is released before the turn ends, so nobody sees an ended turn that still has
    // an open request. It counts as resolved elsewhere because no decision passed through the
    // adapter.
    const auto& unblocked = std::get<Kind::Unblocked>(settled[0].kind.value);
    EXPECT_TRUE(std::holds_alternative<ApprovalResolution::ResolvedElsewhere>(unblocked.resolution.value));
    EXPECT_TRUE(std::holds_alternative<Kind::TurnEnded>(settled[1].kind.value));
    // Once settled, the id no longer leads to a correlation, so a late decision has nowhere to go.
    EXPECT_FALSE(mapping.book->correlation(unblocked.id).has_value());
}

TEST(HookMappingTests, SpoolPermissionRequestsAreKeyedByTheirEventAndDroppedOnceTheSessionMovedOn) {
    Mapping mapping;
    const hooks::HookPayload payload = hookPayload("permission-request");
    const std::vector<AgentEvent> first = mapping.observed(payload, std::nullopt, fixtureNow);
    const auto& blocked = std::get<Kind::Blocked>(first.back().kind.value);
    // There is no correlation and no event id here, so the mapper supplies the part after "spool-"
    // itself.
    EXPECT_TRUE(blocked.request.id.rawValue.starts_with(payload.sessionID + ":spool-"));
    // An observed request has no waiting hook behind it, so it can be shown but not answered.
    EXPECT_FALSE(blocked.request.answerable);

    mapping.book->noteProgress(codexSession(payload.sessionID), fixtureNow.advanced(10));
    // Progress was noted at +10 and this envelope was received at +5, so the request is older than
    // what the session has since done and yields no event. The new event id rules out a repeated
    // id as the cause.
    EXPECT_TRUE(mapping.observed(payload, "event-2", fixtureNow.advanced(5)).empty());
}

TEST(HookMappingTests, AnAbandonedRequestIsRelinquishedOnce) {
    Mapping mapping;
    mapping.requested(hookPayload("permission-request"), "corr-1");
    // An abandoned item carries the correlation alone; the mapper has to find the session and
    // approval through what the first request recorded.
    const std::vector<AgentEvent> events = mapping.mapper.map(Item{Item::Abandoned{"corr-1"}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ApprovalResolution::Relinquished>(
        std::get<Kind::Unblocked>(events[0].kind.value).resolution.value));
    // The first call used up the record, so a repeat yields nothing and the approval is not
    // released twice.
    EXPECT_TRUE(mapping.mapper.map(Item{Item::Abandoned{"corr-1"}}).empty());
}

TEST(HookMappingTests, AMalformedSpoolLineIsReportedForTheUnparsedSession) {
    Mapping mapping;
    const std::vector<AgentEvent> events = mapping.mapper.map(Item{Item::Malformed{"not json"}});
    ASSERT_EQ(events.size(), 1u);
    // A line that cannot be parsed names no session, so its event is filed under a fixed one
    // instead of being lost.
    EXPECT_EQ(events[0].session.native, "unparsed");
}

// Codex's read tools change nothing: a request to read outside the project says where it reads
// and keeps one-tap approval, while its file writes to the same place stay destructive.
TEST(HookMappingTests, ARequestToReadOutsideTheProjectIsShownNotDestructive) {
    const AdapterCapabilities capabilities =
        CodexAdapter::codexCapabilities(true, "/nonexistent/glim-fixture/.codex");
    const hooks::HookPayload asked = hookPayload("permission-request");
    const std::optional<sys::Url> project = sys::parseUrl("file://" + *asked.cwd);
    // The path is the same in all rows and only the tool name changes, so the difference in risk
    // can come only from how the capabilities describe each tool.
    const struct {
        const char* tool;
        OperationRisk risk;
        const char* reason;
    } cases[] = {
        {"read_file", OperationRisk::unclassified, "reads outside the repository"},
        {"list_dir", OperationRisk::unclassified, "reads outside the repository"},
        {"write_file", OperationRisk::destructive, "writes outside the repository"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        hooks::HookPayload payload = asked;
        payload.toolName = c.tool;
        payload.toolInput =
            hooks::JSONObject{{"path", hooks::JSONValue{"/nonexistent/glim-fixture/elsewhere/a.txt"}}};
        Mapping mapping;
        const std::vector<AgentEvent> events = mapping.requested(payload, "corr-read");
        ASSERT_FALSE(events.empty());
        // The inferred SessionStarted comes first for a new session, so the approval is the last
        // event.
        const auto* blocked = std::get_if<Kind::Blocked>(&events.back().kind.value);
        ASSERT_NE(blocked, nullptr);
        const RiskClassifier::Assessment assessment =
            RiskClassifier().assess(blocked->request, capabilities, project, project);
        EXPECT_EQ(assessment.risk, c.risk);
        ASSERT_TRUE(assessment.finding);
        EXPECT_EQ(assessment.finding->reason, c.reason);
    }
}

}  // namespace
}  // namespace glim::codex
