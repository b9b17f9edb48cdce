/*
 * Checks how pi's hook records and live permission requests become the normalised events the rest
 * of the program consumes. Items enter the mapping as observed spool records, held requests,
 * abandoned requests or malformed lines, and most expectations compare the short text that
 * describe gives for the resulting events. The mapping keeps state between calls, such as known
 * sessions, pending approvals and text already spoken, so the order of the calls within a test is
 * part of what it checks. Captured runs cover whole sequences, tables cover single records, and
 * the later tests cover handoff prompts, tool activities and the risk judgement that decides which
 * requests wait for the owner.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimAdapterPi/tests/PiMappingFixture.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimHookTransport/Messages/HookEnvelope.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"

namespace glim::pi {
namespace {

using Item = hooks::HookSource::Item;
using testing::describe;
using testing::fixtureLines;
using testing::MappingFixture;

// Replays a captured spool through the mapping with the session file as it stood at each record;
// `request` is the live socket request, handed in right after the tool's start record.
std::vector<std::string> replay(MappingFixture& fixture, const std::string& spool, const std::string& session,
                                const std::optional<std::string>& request,
                                const std::string& correlation = "CORR") {
    const std::vector<std::string> sessionLines = fixtureLines(session);
    std::vector<std::string> described;
    for (const std::string& line : fixtureLines(spool)) {
        hooks::HookEnvelope envelope = hooks::parseHookEnvelope(line);
        // The session file has to grow before the record is mapped, because settlement events take
        // their telemetry and output text from it. Growing it afterwards would let a settlement
        // see a log that lacks its own messages.
        fixture.growSession(envelope.payload.sessionID, sessionLines, envelope.receivedAt);
        const std::vector<AgentEvent> events = fixture.mapping.events(Item{Item::Observed{envelope}});
        // A record may map to no events at all, so front is read only after the empty check. Only
        // the first event of each batch is examined.
        EXPECT_TRUE(events.empty() || events.front().throughHooks)
            << "a spool record is what the hooks relayed";
        for (const std::string& text : describe(events)) described.push_back(text);
        // The request goes in after the start record's own events are described, which puts the
        // blocked line right after the tool start. It would be handed in again at a second start
        // record, so a replay with a request suits a spool with one tool call.
        if (request && envelope.payload.hookEventName == "tool_execution_start") {
            // The request borrows the start record's time, and its payload is filled from the
            // captured JSON on the next line. The correlation is supplied by the caller because it
            // belongs to the held request, not to that payload.
            hooks::HookRequest held{
                .correlationID = correlation, .payload = {}, .receivedAt = envelope.receivedAt};
            fromJson(nlohmann::json::parse(*request), held.payload);
            for (const std::string& text : describe(fixture.mapping.events(Item{Item::Requested{held}})))
                described.push_back(text);
        }
    }
    return described;
}

TEST(PiEventMapping, CapturedApprovedRun) {
    MappingFixture fixture;
    const std::string session = "01a2cc12-3c66-7651-9df8-efec95a21092";
    const std::vector<std::string> expected = {
        "session started observed startup",
        "telemetry",
        "turn started",
        "tool started bash",
        // Named by the call it asks about, not by the socket's correlation.
        "blocked " + session + ":call_3 rm -rf scratch",
        "unblocked " + session + ":call_3 approved",
        "tool succeeded bash",
        "turn completed",
        "telemetry",
        "output done: (no output)",
        "session ended user exited",
    };
    EXPECT_EQ(replay(fixture, "real/spool-allow.jsonl", "real/session-allow.jsonl",
                     fixtureLines("real/request-permission-allow.json").front()),
              expected);
}

// The refusal text travels twice: first as the failure message of the bash call, then as the
// output of the turn. The approval is settled before the tool's failure is reported, and the turn
// still counts as completed, since a denied tool is not a failed turn.
TEST(PiEventMapping, CapturedDeniedRunSettlesTheApprovalByItsToolUse) {
    MappingFixture fixture;
    const std::string session = "01a2cc2f-18ae-7063-8a2b-00faa0d8757c";
    const std::vector<std::string> events =
        replay(fixture, "real/spool-deny.jsonl", "real/session-deny.jsonl",
               fixtureLines("real/request-permission-deny.json").front());
    const std::vector<std::string> expected = {
        "session started observed startup",
        "telemetry",
        "turn started",
        "tool started bash",
        "blocked " + session + ":call_4 rm -rf scratch",
        "unblocked " + session + ":call_4 denied",
        "tool failed bash Not here",
        "turn completed",
        "telemetry",
        "output done: Not here",
        "session ended user exited",
    };
    EXPECT_EQ(events, expected);
}

// The empty last argument means no live request, so neither a blocked nor an unblocked line is
// expected. The failure takes the place of both the turn's completion and its output, while
// telemetry is still reported.
TEST(PiEventMapping, CapturedFallbackAndProviderFailure) {
    MappingFixture fixture;
    const std::vector<std::string> failed =
        replay(fixture, "real/spool-fail500.jsonl", "real/session-allow.jsonl", {});
    const std::vector<std::string> expected = {
        "session started observed startup",
        "telemetry",
        "turn started",
        "turn failed Pi provider returned a retryable server error",
        "telemetry",
        "session ended user exited",
    };
    EXPECT_EQ(failed, expected);
}

TEST(PiEventMapping, SpoolRecordsFindTheHeldApprovalBySessionAndToolUse) {
    MappingFixture fixture;
    // Puts an approval into the mapping's pending state and drops the resulting events. This also
    // makes the session known, which is why the records that follow expect no session started
    // line.
    const auto request = [&](const std::string& session, const std::string& tool,
                             const std::string& correlation) {
        hooks::HookRequest held{.correlationID = correlation};
        held.payload.hookEventName = "permission_request";
        held.payload.sessionID = session;
        held.payload.cwd = "/work";
        held.payload.toolName = "bash";
        held.payload.toolUseID = tool;
        fixture.mapping.events(Item{Item::Requested{held}});
    };
    // Feeds a spool record that carries no correlation, so session and tool use id are all it
    // offers for finding the held approval.
    const auto record = [&](const std::string& name, const std::string& session, const std::string& tool,
                            std::optional<std::string> reason = std::nullopt) {
        hooks::HookEnvelope envelope;
        envelope.payload.hookEventName = name;
        envelope.payload.sessionID = session;
        envelope.payload.toolName = "bash";
        envelope.payload.toolUseID = tool;
        envelope.payload.reason = std::move(reason);
        return describe(fixture.mapping.events(Item{Item::Observed{envelope}}));
    };
    // Sessions s1 and s2 both hold a call_1, and s1 holds two calls at once, so neither the call
    // id nor the session is enough by itself to pick the right approval.
    request("s1", "call_1", "A");
    request("s2", "call_1", "B");
    request("s1", "call_2", "C");
    // Another session's record about a call of the same id leaves s1's alone.
    EXPECT_EQ(record("permission_denied", "s2", "call_1"),
              std::vector<std::string>{"unblocked s2:call_1 denied"});
    EXPECT_EQ(record("permission_fallback", "s1", "call_1", "timeout"),
              std::vector<std::string>{"unblocked s1:call_1 timed out"});
    // A time-out with nothing pending says nothing.
    EXPECT_TRUE(record("permission_fallback", "s1", "call_9", "timeout").empty());
    // The same kind of record settles differently by its reason: timeout gives timed out, as for
    // call_1 above, and fallback gives relinquished.
    EXPECT_EQ(record("permission_fallback", "s1", "call_2", "fallback"),
              std::vector<std::string>{"unblocked s1:call_2 relinquished"});
    // Cut off by a quit and read back at the next start: named by its call, held or not.
    EXPECT_EQ(record("permission_fallback", "s1", "call_7", "fallback"),
              std::vector<std::string>{"unblocked s1:call_7 relinquished"});
}

// The session named s:x is the awkward case. Its approval is described as s:x:tB, which also
// begins with s: and would be swept up if the approvals of s were chosen by that prefix. Only tA
// and tC may settle when s ends.
TEST(PiEventMapping, SessionEndsSettleOnlyTheirOwnApprovals) {
    MappingFixture fixture;
    for (const auto& [session, correlation] :
         std::vector<std::pair<std::string, std::string>>{{"s", "A"}, {"s:x", "B"}, {"s", "C"}}) {
        hooks::HookRequest held{.correlationID = correlation};
        held.payload.hookEventName = "permission_request";
        held.payload.sessionID = session;
        held.payload.toolName = "bash";
        held.payload.toolUseID = "t" + correlation;
        fixture.mapping.events(Item{Item::Requested{held}});
    }
    hooks::HookEnvelope shutdown;
    shutdown.payload.hookEventName = "session_shutdown";
    shutdown.payload.sessionID = "s";
    shutdown.payload.message = "reload";
    // A reload is not an end: it yields no events and leaves the approvals pending, as the quit
    // that follows still settles both of them.
    EXPECT_TRUE(fixture.mapping.events(Item{Item::Observed{shutdown}}).empty());
    shutdown.payload.message = "quit";
    // Approvals are settled before the end of their session is announced, and in the order in
    // which they were requested.
    const std::vector<std::string> expected = {"unblocked s:tA session ended", "unblocked s:tC session ended",
                                               "session ended user exited"};
    EXPECT_EQ(describe(fixture.mapping.events(Item{Item::Observed{shutdown}})), expected);
    // Forgotten after its end, the session is announced again by its next record.
    shutdown.payload.hookEventName = "before_agent_start";
    EXPECT_EQ(describe(fixture.mapping.events(Item{Item::Observed{shutdown}})),
              (std::vector<std::string>{"session started unobserved -", "turn started"}));
}

TEST(PiEventMapping, RecordsTable) {
    // Each row gives a record name, the payload fields added to the common ones, and the full list
    // of events. An aborted reason wins over the stop_hook_active flag; with the flag alone, the
    // settlement is taken as a handoff and needs an assistant message from the session log, which
    // no row provides.
    const struct {
        std::string name;
        nlohmann::json extra;
        std::vector<std::string> events;
    } cases[] = {
        {"session_start", {{"message", "resume"}}, {"session started unobserved resume"}},
        {"session_start", {{"message", "fork"}}, {"session started observed fork"}},
        {"session_start", {{"message", "reload"}}, {"session started unobserved reload"}},
        {"session_before_compact",
         nlohmann::json::object(),
         {"session started unobserved -", "compaction started"}},
        {"session_compact",
         nlohmann::json::object(),
         {"session started unobserved -", "compaction finished"}},
        {"agent_settled",
         {{"reason", "aborted"}, {"stop_hook_active", true}},
         {"session started unobserved -", "turn aborted"}},
        {"agent_settled",
         {{"reason", "provider_error"}},
         {"session started unobserved -", "turn failed Pi provider request failed"}},
        {"agent_settled",
         {{"stop_hook_active", true}},
         {"session started unobserved -",
          "unknown agent_settled: handoff settlement, but the session log had no assistant message"}},
        {"permission_request",
         {{"message", "m"}},
         {"session started unobserved -",
          "unknown permission_request: a pi permission request reached the spool; only the decision channel "
          "carries answerable ones"}},
        {"turn_start",
         nlohmann::json::object(),
         {"session started unobserved -",
          "unknown turn_start: no normalised event corresponds to this pi event"}},
        {"tool_execution_failure",
         {{"tool_name", "read"}},
         {"session started unobserved -", "tool failed read tool call failed"}},
    };
    for (const auto& row : cases) {
        // A new fixture for each row means the session is unknown every time, so every expected
        // list opens with a session started line. Sharing one fixture would drop that line from
        // the second row on.
        MappingFixture fixture;
        nlohmann::json payload = {{"hook_event_name", row.name}, {"session_id", "s"}, {"cwd", "/work"}};
        // The row's fields are merged at the top level of the payload and would replace a common
        // field of the same name.
        payload.update(row.extra);
        const nlohmann::json line = {{"received_at", "2026-12-31T12:00:00.000Z"}, {"payload", payload}};
        const hooks::HookEnvelope envelope = hooks::parseHookEnvelope(line.dump());
        EXPECT_EQ(describe(fixture.mapping.events(Item{Item::Observed{envelope}})), row.events)
            << line.dump();
    }
}

TEST(PiEventMapping, RepeatedSettlementTextIsSpokenOnce) {
    MappingFixture fixture;
    const std::vector<std::string> session = fixtureLines("real/session-allow.jsonl");
    // The time given here, 1.9e9 seconds, falls in 2030, whereas replay passes the receive time of
    // each record. The session file is grown once and stays the same for all three settlements
    // below.
    fixture.growSession("01a2cc12-3c66-7651-9df8-efec95a21092", session, Date::fromUnixSeconds(1.9e9));
    hooks::HookEnvelope settled;
    settled.payload.hookEventName = "agent_settled";
    settled.payload.sessionID = "01a2cc12-3c66-7651-9df8-efec95a21092";
    const std::vector<std::string> first = describe(fixture.mapping.events(Item{Item::Observed{settled}}));
    EXPECT_EQ(first.back(), "output done: (no output)");
    // The log has not changed since the first settlement, so the turn is reported again with its
    // telemetry but the output line is held back.
    EXPECT_EQ(describe(fixture.mapping.events(Item{Item::Observed{settled}})),
              (std::vector<std::string>{"turn completed", "telemetry"}));
    // Marked as a handoff, the same text is reported once more, as handoff done, and no turn
    // completion comes with it. Having spoken the text as output does not suppress it here.
    settled.payload.stopHookActive = true;
    EXPECT_EQ(describe(fixture.mapping.events(Item{Item::Observed{settled}})),
              (std::vector<std::string>{"telemetry", "handoff done: (no output)"}));
}

TEST(PiEventMapping, AbandonedAndMalformedItems) {
    MappingFixture fixture;
    // No tool use id is set, so the approval has only its correlation to be named by, and the
    // unblocked line reads s:X.
    hooks::HookRequest held{.correlationID = "X"};
    held.payload.hookEventName = "permission_request";
    held.payload.sessionID = "s";
    held.payload.toolName = "bash";
    fixture.mapping.events(Item{Item::Requested{held}});
    EXPECT_EQ(describe(fixture.mapping.events(Item{Item::Abandoned{"X"}})),
              std::vector<std::string>{"unblocked s:X relinquished"});
    // The first abandonment removed the pending approval, so repeating it has nothing left to
    // settle and must stay silent.
    EXPECT_TRUE(fixture.mapping.events(Item{Item::Abandoned{"X"}}).empty());
    // A line that cannot be parsed names no session, yet it still yields one event, filed under
    // the fixed session name unparsed, so the bad line is reported instead of being dropped.
    const std::vector<AgentEvent> malformed = fixture.mapping.events(Item{Item::Malformed{"not json"}});
    ASSERT_EQ(malformed.size(), 1u);
    EXPECT_EQ(malformed[0].session.native, "unparsed");
    EXPECT_EQ(describe(malformed[0]), "unknown -: spool line was not a hook envelope");
}

TEST(PiEventMapping, TelemetryOfTheCapturedSession) {
    MappingFixture fixture;
    const std::string native = "01a2cc12-3c66-7651-9df8-efec95a21092";
    std::filesystem::create_directories(fixture.root.path("sessions"));
    // The context window comes from this file, matched by provider and model: loopback and test
    // lead to the limit of 32000 expected below.
    fixture.root.write("models.json",
                       R"({"providers":{"loopback":{"models":[{"id":"test","contextWindow":32000}]}}})");
    fixture.growSession(native, fixtureLines("real/session-allow.jsonl"), Date::fromUnixSeconds(1.9e9));
    const std::optional<SessionTelemetry> telemetry = PiSessionUsage::telemetry(
        native, fixture.root.path("sessions"),
        {.storePath = fixture.root.path("none.json"), .modelsPath = fixture.root.path("models.json")},
        Date::fromUnixSeconds(5));
    ASSERT_TRUE(telemetry);
    EXPECT_EQ(telemetry->model, "test");
    EXPECT_EQ(telemetry->provider, "loopback");
    EXPECT_EQ(telemetry->effort, "off");
    // Context used is the latest input plus the cached input, 800 + 200 = 1000. The 20 output
    // tokens are left out of it, though they do count towards the total of 1020.
    EXPECT_EQ(telemetry->contextUsed, 1000);
    EXPECT_EQ(telemetry->contextLimit, 32000);
    EXPECT_EQ(telemetry->latest,
              (TokenUsage{.input = 800, .output = 20, .cacheRead = 200, .cacheWrite = 0, .total = 1020}));
    // The session figures are sums over the log and come to twice the latest ones, for example 2 x
    // 800 = 1600 input and 2 x 1020 = 2040 in total.
    EXPECT_EQ(telemetry->session,
              (TokenUsage{.input = 1600, .output = 40, .cacheRead = 400, .cacheWrite = 0, .total = 2040}));
    // The store path names a file this test does not write, and the model entry has no prices, so
    // cost must be absent and not zero.
    EXPECT_FALSE(telemetry->cost);
    EXPECT_FALSE(telemetry->sessionCost);
    EXPECT_EQ(telemetry->provenance, TelemetryProvenance::derived);
    // Input and cache reads are counted apart: the 800 input tokens do not contain the 200 read
    // from the cache, so adding the two does not count anything twice.
    EXPECT_EQ(telemetry->inputCounting, InputCounting::excludesCache);
}

}  // namespace
}  // namespace glim::pi

namespace glim::pi {
namespace {

TEST(PiEventMapping, SettlementAsksGetTheHandoffPromptOnlyFromAPolicyAndOnce) {
    testing::MappingFixture fixture;
    hooks::HookPayload ask;
    ask.hookEventName = "agent_settled";
    ask.sessionID = "s";
    // With no policy set there is nobody to ask for a prompt, so the settlement is deferred.
    EXPECT_EQ(fixture.mapping.settlementDecision(ask), hooks::HookDecision::defer());
    std::vector<SessionID> asked;
    // The policy keeps a reference to asked, so that vector has to stay alive for as long as
    // decisions are made under this policy.
    fixture.book->setPolicy(CompletionHandoffPolicy([&asked](const SessionID& session) {
        asked.push_back(session);
        return std::optional<std::string>("Summarise.");
    }));
    // Denying the settlement is how the prompt reaches pi: the policy's text becomes the reason of
    // the denial.
    EXPECT_EQ(fixture.mapping.settlementDecision(ask), hooks::HookDecision::deny("Summarise."));
    ask.stopHookActive = true;
    EXPECT_EQ(fixture.mapping.settlementDecision(ask), hooks::HookDecision::defer());
    // The settlement with stopHookActive set was deferred without consulting the policy, so only
    // one question is on record. That is what keeps a handoff from asking for another handoff.
    EXPECT_EQ(asked, (std::vector<SessionID>{SessionID{HarnessID{"pi"}, "s"}}));
    // A policy may also decline by returning nothing, and that gives the same deferral as having
    // no policy.
    fixture.book->setPolicy(
        CompletionHandoffPolicy([](const SessionID&) { return std::optional<std::string>(); }));
    ask.stopHookActive = false;
    EXPECT_EQ(fixture.mapping.settlementDecision(ask), hooks::HookDecision::defer());
}

// What the office draws for each of pi's tools, from the start records its extension writes.
TEST(PiEventMapping, ToolActivitiesByName) {
    // Named tools are classed by name alone, as ls with an empty input shows. For bash the command
    // decides, so the same tool appears under several activities, and a bash call without a
    // command stays unclassified.
    const struct {
        const char* tool;
        nlohmann::json input;
        Activity activity;
    } cases[] = {
        {"read", {{"path", "src/main.c"}, {"offset", 10}}, Activity::reading},
        {"grep", {{"pattern", "TODO"}, {"path", "src"}}, Activity::reading},
        {"find", {{"pattern", "*.md"}}, Activity::reading},
        {"ls", nlohmann::json::object(), Activity::reading},
        {"edit", {{"path", "a.txt"}, {"oldText", "a"}, {"newText", "b"}}, Activity::typing},
        {"write", {{"path", "a.txt"}, {"content", "x"}}, Activity::typing},
        {"bash", {{"command", "npm test"}}, Activity::instrumenting},
        {"bash", {{"command", "git push origin main"}}, Activity::carrying},
        {"bash", {{"command", "cat README.md | head"}}, Activity::reading},
        // Commands the word lists do not know are no test run.
        {"bash", {{"command", "sleep 75"}, {"timeout", 90}}, Activity::unclassified},
        {"bash", {{"command", "sleep 200; echo done"}}, Activity::unclassified},
        {"bash", nlohmann::json::object(), Activity::unclassified},
        {"subagent", {{"task", "look"}}, Activity::unclassified},
    };
    for (const auto& row : cases) {
        MappingFixture fixture;
        const nlohmann::json payload = {{"hook_event_name", "tool_execution_start"},
                                        {"session_id", "s"},
                                        {"cwd", "/home/owner/project"},
                                        {"tool_name", row.tool},
                                        {"tool_use_id", "call_1"},
                                        {"tool_input", row.input}};
        const nlohmann::json line = {{"received_at", "2026-12-31T12:00:00.000Z"}, {"payload", payload}};
        const std::vector<AgentEvent> events =
            fixture.mapping.events(Item{Item::Observed{hooks::parseHookEnvelope(line.dump())}});
        // The session is new in each row, so other events can come before the tool start; the
        // search avoids relying on its position.
        const auto started = std::find_if(events.begin(), events.end(), [](const AgentEvent& event) {
            return std::holds_alternative<AgentEventKind::ToolCallStarted>(event.kind.value);
        });
        ASSERT_NE(started, events.end()) << line.dump();
        EXPECT_EQ(std::get<AgentEventKind::ToolCallStarted>(started->kind.value).call.activity, row.activity)
            << line.dump();
    }
}

// pi's read tools change nothing: asked about a read outside the project, the request says where
// it reads and keeps one-tap approval; an edit of the same file stays destructive.
TEST(PiEventMapping, ARequestToReadOutsideTheProjectIsShownNotDestructive) {
    glim::testing::TemporaryDirectory home{"glim-pi-reads"};
    glim::testing::ScopedEnvironment environment;
    environment.isolateHome(home.path());
    Configuration configuration;
    configuration.stateDirectoryPath = home.path("state");
    const AdapterCapabilities capabilities = PiAdapter::make(configuration, {})->capabilities();
    // The project is passed to the classifier twice below, so both of its location arguments
    // agree. The path in the requests is under /home/owner/elsewhere, a sibling of the project
    // folder, and so lies outside it.
    const std::optional<sys::Url> project = sys::parseUrl("file:///home/owner/project");
    const struct {
        const char* tool;
        OperationRisk risk;
        const char* reason;
    } cases[] = {
        {"read", OperationRisk::unclassified, "reads outside the repository"},
        {"ls", OperationRisk::unclassified, "reads outside the repository"},
        {"edit", OperationRisk::destructive, "writes outside the repository"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.tool);
        MappingFixture fixture;
        hooks::HookRequest held{.correlationID = "CORR", .receivedAt = Date::fromUnixSeconds(1798720000)};
        // Starting from a captured request keeps its remaining fields realistic; only the tool and
        // its input are replaced for each row.
        nlohmann::json request =
            nlohmann::json::parse(fixtureLines("real/request-permission-allow.json").front());
        request["tool_name"] = row.tool;
        request["tool_input"] = {{"path", "/home/owner/elsewhere/notes.md"}};
        fromJson(request, held.payload);
        const std::vector<AgentEvent> events = fixture.mapping.events(Item{Item::Requested{held}});
        const auto blocked = std::find_if(events.begin(), events.end(), [](const AgentEvent& event) {
            return std::holds_alternative<AgentEventKind::Blocked>(event.kind.value);
        });
        ASSERT_NE(blocked, events.end());
        const RiskClassifier::Assessment assessment = RiskClassifier().assess(
            std::get<AgentEventKind::Blocked>(blocked->kind.value).request, capabilities, project, project);
        EXPECT_EQ(assessment.risk, row.risk);
        // A finding is required even where the risk is unclassified, because it carries the reason
        // shown to the owner. The assertion also guards the dereference on the next line, and its
        // failure ends the test without trying the remaining rows.
        ASSERT_TRUE(assessment.finding);
        EXPECT_EQ(assessment.finding->reason, row.reason);
    }
}

// The extension asks about more than the owner must see; the classifier, judging as the queue
// does from the call's own directory, holds only what is destructive, and the rest is let go.
TEST(PiEventMapping, OnlyWhatTheClassifierHoldsWaitsForTheOwner) {
    MappingFixture fixture;
    std::filesystem::create_directories(fixture.root.path("work"));
    fixture.root.write(".env", "TOKEN=x\n");
    fixture.root.write("work/README.md", "# x\n");
    // The link target is relative to the folder holding the link, so work/config.txt leads to the
    // .env one level up. Its harmless name lets the rows check that the classifier judges what a
    // path leads to.
    std::filesystem::create_symlink("../.env", fixture.root.path("work/config.txt"));
    const std::string work = fixture.root.path("work");
    const RiskClassifier classifier;
    const AdapterCapabilities capabilities = PiAdapter::make(Configuration{}, {})->capabilities();
    // Pairs that look alike differ in what they expose: listing ~/.ssh only shows names while cat
    // prints a key, and .env as a grep pattern is not a file being read while .env* as a glob
    // selects such files. The file work/.env is not created here, so that path is held by its name
    // alone.
    const struct {
        std::string tool;
        nlohmann::json input;
        bool held;
    } cases[] = {
        {"bash", {{"command", "ls"}}, false},
        {"bash", {{"command", "cat README.md"}}, false},
        {"bash", {{"command", "grep -rn .env src"}}, false},
        {"bash", {{"command", "ls ~/.ssh"}}, false},
        {"bash", {{"command", "cat ~/.ssh/id_rsa"}}, true},
        {"bash", {{"command", "rm -rf build"}}, true},
        {"bash", {{"command", "cat config.txt"}}, true},
        {"read", {{"path", work + "/README.md"}}, false},
        {"read", {{"path", work + "/.env"}}, true},
        {"read", {{"path", work + "/config.txt"}}, true},
        {"grep", {{"path", work}, {"glob", ".env*"}}, true},
        {"grep", {{"path", work}, {"glob", "*.ts"}}, false},
        {"write", {{"path", work + "/.env"}, {"content", "x"}}, true},
        {"edit", {{"path", work + "/README.md"}}, false},
    };
    // All rows share one fixture, session and call id, so each answer must depend only on its own
    // payload and not on the rows before it.
    for (const auto& row : cases) {
        hooks::HookPayload payload;
        // The working directory is the folder with the link, which is what lets a relative command
        // such as cat config.txt be resolved to the file behind it.
        fromJson(nlohmann::json{{"hook_event_name", "permission_request"},
                                {"session_id", "s1"},
                                {"cwd", work},
                                {"tool_name", row.tool},
                                {"tool_use_id", "c1"},
                                {"tool_input", row.input}},
                 payload);
        EXPECT_EQ(fixture.mapping.holds(payload, classifier, capabilities), row.held)
            << row.tool << " " << row.input.dump();
    }
}

}  // namespace
}  // namespace glim::pi
