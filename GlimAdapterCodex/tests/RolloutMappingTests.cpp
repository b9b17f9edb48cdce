/*
 * Feeds recorded and hand-written Codex rollout lines through a MappedRollout and checks the
 * AgentEvents that come out. Recorded rollouts are fed by fixture name, hand-written ones as lines
 * together with a file path. The mapper keeps state between feeds and holds it per path, so a
 * session_meta line must go in before the other lines of that path, and a test that continues a
 * rollout has to reuse the same path. Assertions pick out one kind of event with eventsOf and read
 * a call's result through outcomeOf and failureOf.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using Kind = AgentEventKind;

// The names are what feed and rolloutLines take. Tests below also name fixtures directly, so one
// missing from this list still works there, but its records are no longer checked for Unknown
// events.
const std::vector<std::string> realRollouts = {
    "shell-call", "failing-command", "apply-patch",    "async-question",    "code-mode-script",
    "approval",   "denial",          "owner-approval", "blocking-question", "model-error",
    "hand-off",   "subagent-parent", "subagent-child"};

// Gives the outcome of the first finish event with this call ID. An empty result means the call
// never finished in these events, which is itself an expected result for an asynchronous question.
// Later finishes of the same call are not looked at, so a test that cares about them walks the
// events itself.
std::optional<ToolOutcome> outcomeOf(const std::vector<AgentEvent>& events, const std::string& callID) {
    for (const Kind::ToolCallFinished& finished : eventsOf<Kind::ToolCallFinished>(events)) {
        if (finished.call.callID == callID) return finished.outcome;
    }
    return std::nullopt;
}

// Flattens three situations into one string, so that a table can hold the expected text and a
// single EXPECT_EQ can compare it: no finish at all, a failure with its output, and a success.
// Every outcome that is not Failed reads as succeeded.
std::string failureOf(const std::optional<ToolOutcome>& outcome) {
    if (!outcome) return "<no outcome>";
    // get_if yields null when the variant holds another alternative, which is what selects the
    // succeeded marker below.
    const auto* failed = std::get_if<ToolOutcome::Failed>(&outcome->value);
    return failed ? failed->output : "<succeeded>";
}

// Unknown is what the mapper emits for a payload type it does not recognise. A record that yields
// no event at all passes unnoticed here, so this guards against unrecognised records and not
// against lost ones.
TEST(RolloutMappingTests, EveryRecordOfARealRolloutIsMappedOrKnownToBeSilent) {
    for (const std::string& name : realRollouts) {
        SCOPED_TRACE(name);
        // A mapper for each fixture keeps the calls and sessions of one rollout from affecting the
        // next.
        MappedRollout rollout;
        const std::vector<AgentEvent> events = rollout.feed(name);
        for (const Kind::Unknown& unknown : eventsOf<Kind::Unknown>(events)) {
            // ADD_FAILURE does not stop the test, so one run lists every unrecognised record of
            // every fixture. The native kind is optional, hence the dash.
            ADD_FAILURE() << unknown.event.reason << ": " << unknown.event.nativeKind.value_or("-");
        }
        // This has to be fatal, because front() on an empty vector in the next check would be
        // undefined.
        ASSERT_FALSE(eventsOf<Kind::SessionStarted>(events).empty());
        EXPECT_EQ(eventsOf<Kind::SessionStarted>(events).front().info.workingDirectory.path, fixtureProject);
        EXPECT_TRUE(std::ranges::none_of(events, &AgentEvent::throughHooks))
            << "a rollout proves nothing of the hooks";
    }
}

// Each fixture's command runs under the call ID call_0_0, so one lookup serves all rows. A denial
// can come with a reason, as in "denied: Not in this repository", or stand alone as "denied".
TEST(RolloutMappingTests, CommandOutcomesComeFromTheCompletedItemsBeforeTheOutputs) {
    struct Case {
        std::string rollout;
        std::string failure;  // "<succeeded>" when the call succeeds
    };
    const std::vector<Case> cases = {
        {"shell-call", "<succeeded>"},
        {"failing-command", "non-zero exit"},
        {"denial", "denied: Not in this repository"},
        {"owner-approval", "denied"},
        {"approval", "<succeeded>"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rollout);
        MappedRollout rollout;
        const std::vector<AgentEvent> events = rollout.feed(test.rollout);
        const std::optional<ToolOutcome> outcome = outcomeOf(events, "call_0_0");
        EXPECT_EQ(failureOf(outcome), test.failure);
        // outcomeOf hands back the outcome without its call, so the events are walked again for
        // outcomeReported. Every finish of the call must carry it, not just the first.
        for (const Kind::ToolCallFinished& finished : eventsOf<Kind::ToolCallFinished>(events)) {
            if (finished.call.callID == "call_0_0") {
                EXPECT_EQ(finished.call.outcomeReported, true);
            }
        }
    }
}

// Codex tells a refusal as a process it could not create; the row reads as other harnesses' do.
TEST(RolloutMappingTests, ARefusedCallReadsDeniedWithTheReasonTheOwnerGave) {
    struct Case {
        std::string output;  // the call's output as Codex writes it
        std::string failure;
    };
    // Stock refusal texts such as "rejected by user" say nothing about the reason and shrink to
    // "denied", while any other text follows "denied: ". Escapes are undone on the way, so the
    // reason with quotes around "no" comes out with plain quotes. An output that is no refusal, or
    // whose quoted reason breaks off before its closing quote, stays exactly as written.
    const std::vector<Case> cases = {
        {R"x(exec_command failed: CreateProcess { message: "Rejected(\"Denied from the approval queue.\")" })x",
         "denied"},
        {R"x(exec_command failed: CreateProcess { message: "Rejected(\"rejected by user\")" })x", "denied"},
        {R"x(exec_command failed: CreateProcess { message: "Rejected(\"\")" })x", "denied"},
        {R"x(exec_command failed: CreateProcess { message: "Rejected(\"Keep the logs; no network.\")" })x",
         "denied: Keep the logs; no network."},
        {R"x(exec_command failed: CreateProcess { message: "Rejected(\"say \\\"no\\\"\")" })x",
         R"x(denied: say "no")x"},
        {"exec_command failed: spawn error", "exec_command failed: spawn error"},
        {R"x(exec_command failed: CreateProcess { message: "Rejected(\"cut)x",
         R"x(exec_command failed: CreateProcess { message: "Rejected(\"cut)x"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.output);
        // Starts from a recorded denial and swaps only the output text, so the records around it
        // keep the order and shape of a real rollout.
        std::vector<std::string> lines = rolloutLines("denial");
        bool rewritten = false;
        for (std::string& line : lines) {
            nlohmann::json record = nlohmann::json::parse(line);
            // The default for a missing type lets such payloads be skipped instead of throwing.
            // Skipped lines stay byte for byte as recorded, since only a changed record is dumped
            // back.
            if (record["payload"].value("type", "") != "function_call_output") continue;
            record["payload"]["output"] = test.output;
            line = record.dump();
            rewritten = true;
        }
        // Without this check, a fixture that held no function_call_output would be fed unchanged,
        // and the rows would be compared with its own recorded denial.
        ASSERT_TRUE(rewritten);
        MappedRollout rollout;
        const std::vector<AgentEvent> events =
            rollout.feed(lines, "/nonexistent/glim-fixture/.codex/sessions/denial.jsonl");
        EXPECT_EQ(failureOf(outcomeOf(events, "call_0_0")), test.failure);
    }
}

// The fingerprint needs printed output to work from: a bare exit code without any text gets none,
// as the table of small shapes further down shows.
TEST(RolloutMappingTests, AFailingCommandIsFingerprintedByItsOutputAndShowsWhatItPrinted) {
    MappedRollout rollout;
    const std::vector<AgentEvent> events = rollout.feed("failing-command");
    const auto finished = eventsOf<Kind::ToolCallFinished>(events);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished.front().call.failureFingerprint.has_value());
    bool shown = false;
    for (const Kind::Output& output : eventsOf<Kind::Output>(events)) {
        // A call's printed text arrives on a stream named "out:" plus its call ID. The flag is
        // assigned and not accumulated, so the last entry of that stream decides the result.
        if (output.entry.streamID == "out:call_0_0")
            shown = output.entry.text.find("No such file or directory") != std::string::npos;
    }
    EXPECT_TRUE(shown);
}

// rawName keeps the tool name Codex used, while shellCommand and operation both carry the command
// itself. They are checked apart because the operation can differ from the command, as it does for
// a script with several calls.
TEST(RolloutMappingTests, ShellCallStartsWithItsCommandAndActivity) {
    MappedRollout rollout;
    const auto started = eventsOf<Kind::ToolCallStarted>(rollout.feed("shell-call"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().call.rawName, "exec_command");
    EXPECT_EQ(started.front().call.shellCommand, "echo hello-marker");
    EXPECT_EQ(started.front().call.operation, "echo hello-marker");
    EXPECT_TRUE(started.front().call.argumentsFingerprint.has_value());
}

TEST(RolloutMappingTests, EveryCodexToolCallReadsAsWhatItDoes) {
    // Calls as Codex writes them, from its real rollouts and in their shape.
    const auto startedIn = [](const std::string& rollout) {
        MappedRollout mapped;
        return eventsOf<Kind::ToolCallStarted>(mapped.feed(rollout));
    };
    const auto shellCall = startedIn("shell-call");
    ASSERT_EQ(shellCall.size(), 1u);
    // echo is no test run: the shell's words name it instead.
    EXPECT_EQ(shellCall.front().call.activity, Activity::unclassified);
    // The flag makes the loop prove something: if the fixture held no spawn_agent call, every
    // iteration would be skipped and the activity check would never run.
    bool spawned = false;
    for (const Kind::ToolCallStarted& started : startedIn("subagent-parent")) {
        if (started.call.rawName != "spawn_agent") continue;
        spawned = true;
        EXPECT_EQ(started.call.activity, Activity::conferring);
    }
    EXPECT_TRUE(spawned);

    const std::string meta =
        R"({"timestamp":"2026-01-01T00:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w"}})";
    // The arguments go in as a string and not as an object, because the payload carries them as
    // JSON text inside JSON. dump() adds the second level of escaping.
    const auto call = [](const std::string& name, const std::string& arguments) {
        return nlohmann::json{
            {"type", "response_item"},
            {"payload",
             {{"type", "function_call"}, {"name", name}, {"call_id", "c"}, {"arguments", arguments}}}}
            .dump();
    };
    struct Case {
        std::string tool;
        std::string arguments;
        Activity activity;
    };
    // For a shell tool the command's words decide, so "cargo test" is instrumenting and "cat" is
    // reading under the same exec_command. The two shell tools name their argument differently,
    // cmd and command. The other tools go by their own name. An unknown tool, an unknown command
    // or a missing command ends as unclassified and not as an error.
    const std::vector<Case> cases = {
        {"exec_command", R"({"cmd":"cargo test --workspace"})", Activity::instrumenting},
        {"exec_command", R"({"cmd":"cat src/main.rs"})", Activity::reading},
        {"shell_command", R"({"command":"ls -la"})", Activity::reading},
        {"shell_command", R"({"command":"./configure --prefix=/usr"})", Activity::unclassified},
        {"exec_command", R"({"cmd":"sleep 75"})", Activity::unclassified},
        {"exec_command", R"({"yield_time_ms":1000})", Activity::unclassified},
        {"write_stdin", R"({"session_id":3,"chars":"y\n"})", Activity::unclassified},
        {"apply_patch", R"({"input":"*** Begin Patch"})", Activity::typing},
        {"view_image", R"({"path":"shot.png"})", Activity::reading},
        {"tool_search", R"({"query":"calendar"})", Activity::reading},
        {"web_search", R"({"query":"qt6 layouts"})", Activity::carrying},
        {"spawn_agent", R"({"message":"Count the files here."})", Activity::conferring},
        {"send_input", R"({"id":"a1","message":"go on"})", Activity::conferring},
        {"wait_agent", R"({"ids":["a1"]})", Activity::conferring},
        {"close_agent", R"({"id":"a1"})", Activity::conferring},
        {"update_plan", R"({"plan":[{"step":"read","status":"in_progress"}]})", Activity::thinking},
        {"brand_new_tool", R"({})", Activity::unclassified},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tool + " " + test.arguments);
        // All rows use the call ID "c", so each needs a mapper that has not seen that call yet.
        MappedRollout rollout;
        // The session line must come first, since lines before it yield nothing. Its own events
        // are dropped here, which leaves the next feed with just those of the call.
        rollout.feed({meta}, "/nonexistent/rollout-small.jsonl");
        const auto started = eventsOf<Kind::ToolCallStarted>(
            rollout.feed({call(test.tool, test.arguments)}, "/nonexistent/rollout-small.jsonl"));
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started.front().call.activity, test.activity);
    }
}

// Records as Codex 0.177.4 writes them when a command waits for input and the model types into it.
TEST(RolloutMappingTests, TypingIntoARunningCommandReadsAsThatCommand) {
    const std::string meta =
        R"({"timestamp":"2027-01-03T06:47:15Z","type":"session_meta","payload":{"id":"s1","cwd":"/w"}})";
    // Unlike the helper in the previous test, this one takes the arguments as JSON and dumps them
    // itself, and it takes a call ID, because the calls here share one mapper and must be told
    // apart.
    const auto call = [](const std::string& id, const std::string& name, const nlohmann::json& arguments) {
        return nlohmann::json{{"timestamp", "2027-01-03T06:47:16Z"},
                              {"type", "response_item"},
                              {"payload",
                               {{"type", "function_call"},
                                {"status", "completed"},
                                {"name", name},
                                {"arguments", arguments.dump()},
                                {"call_id", id}}}}
            .dump();
    };
    const auto output = [](const std::string& id, const std::string& text) {
        return nlohmann::json{
            {"timestamp", "2027-01-03T06:47:17Z"},
            {"type", "response_item"},
            {"payload", {{"type", "function_call_output"}, {"call_id", id}, {"output", text}}}}
            .dump();
    };
    // The session number in this text is the link the test depends on: the output of call_0 ties
    // 35359 to its command, and a later write_stdin refers to the command by that number alone.
    const std::string running =
        "Chunk ID: d790d3\nWall time: 0.3010 seconds\nProcess running with session ID 35359\n"
        "Original token count: 0\nOutput:\n";
    // The reply to the typing reports an exit and carries no session number.
    const std::string exited =
        "Chunk ID: d25629\nWall time: 0.0024 seconds\nProcess exited with code 0\n"
        "Original token count: 5\nOutput:\nhello\r\ngot-hello\r\n";
    const std::string file = "/nonexistent/rollout-stdin.jsonl";
    const nlohmann::json typed = {{"chars", "hello\n"}, {"session_id", 35359}, {"yield_time_ms", 1000}};
    // Feeds the lines to the first rollout's path and returns a copy of the last call they
    // started, or nothing if none did. The copy matters because the vector of events ends with the
    // lambda.
    const auto started = [&](MappedRollout& rollout, const std::vector<std::string>& lines) {
        const auto calls = eventsOf<Kind::ToolCallStarted>(rollout.feed(lines, file));
        return calls.empty() ? std::optional<ToolCall>() : std::optional(calls.back().call);
    };

    MappedRollout rollout;
    rollout.feed({meta}, file);
    const std::string waiting = "read line; echo got-$line";
    // The returned call is ignored. This feed is there to let the mapper see the command start and
    // then learn its session number from the output; both records are needed before typing can be
    // traced back.
    started(rollout,
            {call("call_0", "exec_command", {{"cmd", waiting}, {"tty", true}, {"yield_time_ms", 300}}),
             output("call_0", running)});
    // write_stdin carries no command of its own. The mapper goes from session_id 35359 to call_0
    // and takes over its command.
    std::optional<ToolCall> stdin = started(rollout, {call("call_1", "write_stdin", typed)});
    ASSERT_TRUE(stdin);
    EXPECT_EQ(stdin->activity, Activity::unclassified) << "no test run: the shell's words name it";
    EXPECT_EQ(stdin->shellCommand, waiting);
    EXPECT_EQ(stdin->operation, waiting) << "the activity and the lead-up name the command, not write_stdin";
    rollout.feed({output("call_1", exited)}, file);

    // A test run typed into is still a test run; a session nothing ran, or one left from an
    // earlier turn, reads as a tool without words of its own.
    started(rollout, {call("call_2", "exec_command", {{"cmd", "cargo test"}, {"tty", true}}),
                      output("call_2", "Process running with session ID 7\nOutput:\n")});
    // The activity is inherited along with the command: session 7 belongs to "cargo test", so
    // typing into it counts as instrumenting too.
    stdin = started(rollout, {call("call_3", "write_stdin", {{"chars", ""}, {"session_id", 7}})});
    ASSERT_TRUE(stdin);
    EXPECT_EQ(stdin->activity, Activity::instrumenting);
    EXPECT_EQ(stdin->shellCommand, "cargo test");
    // No output has announced session 8, so there is no command to borrow and both optional texts
    // stay empty.
    stdin = started(rollout, {call("call_4", "write_stdin", {{"chars", "q"}, {"session_id", 8}})});
    ASSERT_TRUE(stdin);
    EXPECT_EQ(stdin->activity, Activity::unclassified);
    EXPECT_EQ(stdin->shellCommand, std::nullopt);
    EXPECT_EQ(stdin->operation, std::nullopt);
    // The end of the turn forgets the sessions of this rollout. Session 7 gave "cargo test" a
    // moment ago and gives nothing in the next call.
    rollout.feed(
        {R"({"timestamp":"2027-01-03T06:48:00Z","type":"event_msg","payload":{"type":"task_complete"}})"},
        file);
    stdin = started(rollout, {call("call_5", "write_stdin", {{"chars", ""}, {"session_id", 7}})});
    ASSERT_TRUE(stdin);
    EXPECT_EQ(stdin->shellCommand, std::nullopt);

    // Session numbers are another rollout's own.
    const std::string other = "/nonexistent/rollout-other.jsonl";
    // The second rollout announces the same number 7 for "npm test". It goes through the same
    // mapper on purpose, so that a lookup by number alone, without the path, would mix the two up.
    rollout.feed(
        {R"({"timestamp":"2027-01-03T06:49:00Z","type":"session_meta","payload":{"id":"s2","cwd":"/w"}})",
         call("call_6", "exec_command", {{"cmd", "npm test"}}),
         output("call_6", "Process running with session ID 7\nOutput:\n")},
        other);
    // Still nothing in the first rollout, whose session 7 ended with its turn, although the other
    // rollout now has a live one.
    EXPECT_EQ(
        started(rollout, {call("call_7", "write_stdin", {{"chars", ""}, {"session_id", 7}})})->shellCommand,
        std::nullopt);
    // The started helper is bound to the first path, so this call is fed directly to the other
    // one.
    const auto typedThere = eventsOf<Kind::ToolCallStarted>(
        rollout.feed({call("call_8", "write_stdin", {{"chars", ""}, {"session_id", 7}})}, other));
    ASSERT_EQ(typedThere.size(), 1u);
    EXPECT_EQ(typedThere.front().call.shellCommand, "npm test");
}

// The patch gets a finish event of its own under the name apply_patch, so it is found by rawName
// and not by the ID of the shell call. Its file path is expected in absolute form, below the
// fixture project.
TEST(RolloutMappingTests, APatchRunThroughTheShellReportsItsFileChange) {
    MappedRollout rollout;
    const std::vector<AgentEvent> events = rollout.feed("apply-patch");
    bool patched = false;
    for (const Kind::ToolCallFinished& finished : eventsOf<Kind::ToolCallFinished>(events)) {
        if (finished.call.rawName != "apply_patch") continue;
        patched = true;
        EXPECT_EQ(finished.call.filePaths, std::vector<std::string>{fixtureProject + "/second.txt"});
        EXPECT_EQ(finished.call.outcomeReported, true);
        EXPECT_TRUE(std::holds_alternative<ToolOutcome::Succeeded>(finished.outcome.value));
    }
    EXPECT_TRUE(patched);
    // The unsupported direct call fails with the line Codex gave it.
    EXPECT_EQ(failureOf(outcomeOf(events, "call_0_0")), "<succeeded>");
}

// Exactly one TurnEnded may appear, so the error and the end of the turn must not each produce
// one. The message is searched for and not compared whole, which leaves room for other text around
// it.
TEST(RolloutMappingTests, AModelErrorEndsTheTurnFailedWithItsMessage) {
    MappedRollout rollout;
    const auto ended = eventsOf<Kind::TurnEnded>(rollout.feed("model-error"));
    ASSERT_EQ(ended.size(), 1u);
    const auto* failed = std::get_if<TurnOutcome::Failed>(&ended.front().outcome.value);
    // Fatal, because the next line dereferences the pointer, and it is null for any outcome but
    // Failed.
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->reason.find("Invalid request: the model rejected it"), std::string::npos);
}

TEST(RolloutMappingTests, ACodeModeScriptIsDescribedByItsFirstToolCallAndShowsItsOutput) {
    MappedRollout rollout;
    const std::vector<AgentEvent> events = rollout.feed("code-mode-script");
    const auto started = eventsOf<Kind::ToolCallStarted>(events);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().call.rawName, "exec");
    // The text is the first tool call's command plus the number of calls after it: two calls in
    // the script give "(+1 more)".
    EXPECT_EQ(started.front().call.operation, "echo from-script  (+1 more)");
    EXPECT_EQ(failureOf(outcomeOf(events, "call_0_0")), "<succeeded>");
    bool shown = false;
    for (const Kind::Output& output : eventsOf<Kind::Output>(events)) {
        // An exact match, so status lines that Codex puts before the script's output must not end
        // up in the shown text.
        if (output.entry.streamID == "out:call_0_0") shown = output.entry.text == "from-script";
    }
    EXPECT_TRUE(shown);
}

// The question counts as text said by the agent and not as the output of a tool. It must therefore
// appear as one entry, never on the call's own stream, and the call produces no finish event.
TEST(RolloutMappingTests, AMessageToTheUserIsSaidOnceAndItsOutputIsNotShown) {
    MappedRollout rollout;
    const std::vector<AgentEvent> events = rollout.feed("async-question");
    int said = 0;
    for (const Kind::Output& output : eventsOf<Kind::Output>(events)) {
        if (output.entry.text == "Should I keep the old API?") ++said;
        EXPECT_NE(output.entry.streamID, "out:call_0_0");
    }
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(outcomeOf(events, "call_0_0") == std::nullopt);
}

// The request blocks the agent but cannot be answered from here, so it must also say where to go
// instead.
TEST(RolloutMappingTests, ABlockingQuestionIsRequestedWithItsOptions) {
    MappedRollout rollout;
    const auto requested = eventsOf<Kind::InputRequested>(rollout.feed("blocking-question"));
    ASSERT_EQ(requested.size(), 1u);
    const InputRequest& request = requested.front().request;
    EXPECT_TRUE(request.blocking);
    EXPECT_FALSE(request.answerable);
    ASSERT_EQ(request.questions.size(), 1u);
    EXPECT_EQ(request.questions.front().id, "colour");
    EXPECT_EQ(request.questions.front().prompt, "Which colour should the button be?");
    ASSERT_EQ(request.questions.front().options.size(), 2u);
    EXPECT_EQ(request.questions.front().options[0].detail, "Warm and visible.");
    ASSERT_TRUE(request.whereToGo.has_value());
    // The prefix "Codex session " is 14 characters long. What follows it is left unchecked.
    EXPECT_EQ(request.whereToGo->surface->substr(0, 14), "Codex session ");
}

// After the hook's prompt, the agent's closing message becomes a CompletionHandoff that replaces
// the TurnEnded event. Without such a prompt, task_complete yields a plain TurnEnded, which the
// table of small shapes covers.
TEST(RolloutMappingTests, TheStopHooksPromptTurnsTheTurnsEndIntoTheHandoff) {
    MappedRollout rollout;
    const std::vector<AgentEvent> events = rollout.feed("hand-off");
    const auto handoffs = eventsOf<Kind::CompletionHandoff>(events);
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs.front().entry.text,
              "Completed: the work.\nChanged: nothing.\nChecks: none.\nUnresolved: nothing.");
    EXPECT_TRUE(eventsOf<Kind::TurnEnded>(events).empty());
}

// The child's own ID and its parent's begin with the same characters, so they are compared in
// full; a swap of the two would be easy to overlook.
TEST(RolloutMappingTests, ASubagentRolloutNamesItsParent) {
    MappedRollout rollout;
    const auto started = eventsOf<Kind::SessionStarted>(rollout.feed("subagent-child"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().info.id.native, "01a2cc0e-40a8-7161-9614-804fdef20cfb");
    ASSERT_TRUE(started.front().info.parentSessionID.has_value());
    EXPECT_EQ(started.front().info.parentSessionID->native, "01a2cc0e-400f-7e12-875c-f8227a482574");
    EXPECT_EQ(started.front().info.displayHint, "Socrates");
}

TEST(RolloutMappingTests, TelemetryCarriesTheTurnContextsModelAndTheTokenFigures) {
    MappedRollout rollout;
    const auto telemetry = eventsOf<Kind::Telemetry>(rollout.feed("shell-call"));
    ASSERT_FALSE(telemetry.empty());
    // Telemetry can be emitted several times as figures arrive, and the last one must hold the
    // model and the token counts together.
    const SessionTelemetry& last = telemetry.back().telemetry;
    EXPECT_EQ(last.model, "gpt-test");
    EXPECT_EQ(last.contextLimit, 258400);
    // The context figure and the session figure are separate: 100 tokens fill the context, while
    // the session's sum is 220.
    EXPECT_EQ(last.contextUsed, 100);
    ASSERT_TRUE(last.session.has_value());
    EXPECT_EQ(last.session->total, 220);
    EXPECT_EQ(last.session->cacheRead, 40);
}

TEST(RolloutMappingTests, LinesBeforeTheSessionsFirstLineYieldNothing) {
    MappedRollout rollout;
    std::vector<std::string> lines = rolloutLines("shell-call");
    // Removes the session line and keeps everything else. The result must be entirely empty, so
    // the remaining records do not even show up as Unknown.
    lines.erase(lines.begin());
    EXPECT_TRUE(rollout.feed(lines, "/nonexistent/rollout-x.jsonl").empty());
}

TEST(RolloutMappingTests, SmallShapesOfOlderRollouts) {
    const std::string meta =
        R"({"timestamp":"2026-01-01T00:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w"}})";
    // Each check receives the events of its single line only, since the session line is fed
    // separately beforehand.
    struct Case {
        std::string name;
        std::string line;
        std::function<void(const std::vector<AgentEvent>&)> check;
    };
    const std::vector<Case> cases = {
        {"exit code 2 without stderr",
         R"({"type":"event_msg","payload":{"type":"exec_command_end","call_id":"c","exit_code":2}})",
         [](const auto& events) {
             const auto finished = eventsOf<Kind::ToolCallFinished>(events);
             ASSERT_EQ(finished.size(), 1u);
             EXPECT_EQ(failureOf(finished.front().outcome), "non-zero exit");
             // There is no text to take a fingerprint from, so none is set, in contrast to the
             // recorded failing command.
             EXPECT_FALSE(finished.front().call.failureFingerprint);
         }},
        {"patch without success",
         R"({"type":"event_msg","payload":{"type":"patch_apply_end","call_id":"c","stdout":"A a.txt\nM  b c.txt\nXY d"}})",
         [](const auto& events) {
             const auto finished = eventsOf<Kind::ToolCallFinished>(events);
             ASSERT_EQ(finished.size(), 1u);
             // The paths come from the status lines in stdout. "M  b c.txt" loses the spaces after
             // its letter but keeps the one inside the name, and "XY d" is dropped because its
             // status is not a single letter.
             EXPECT_EQ(finished.front().call.filePaths, (std::vector<std::string>{"a.txt", "b c.txt"}));
             // A missing success field is not a failure: the patch reads as succeeded, and
             // outcomeReported set to false records that nobody said so.
             EXPECT_EQ(finished.front().call.outcomeReported, false);
             EXPECT_EQ(failureOf(finished.front().outcome), "<succeeded>");
         }},
        {"failed patch without stderr",
         R"({"type":"event_msg","payload":{"type":"patch_apply_end","call_id":"c","success":false}})",
         [](const auto& events) {
             // With neither stdout nor stderr to quote, a fixed text stands in. at(0) throws if
             // there is no finish event, so the test fails instead of reading past the end.
             EXPECT_EQ(failureOf(eventsOf<Kind::ToolCallFinished>(events).at(0).outcome), "patch failed");
         }},
        {"script failed",
         R"({"type":"response_item","payload":{"type":"custom_tool_call_output","call_id":"c","output":"Script failed\nWall time 1s\nOutput:\nboom\nmore"}})",
         [](const auto& events) {
             // The failure is the first line of the script's output, while the output entry keeps
             // all lines.
             EXPECT_EQ(failureOf(eventsOf<Kind::ToolCallFinished>(events).at(0).outcome), "boom");
             EXPECT_EQ(eventsOf<Kind::Output>(events).at(0).entry.text, "boom\nmore");
         }},
        {"unknown payload type", R"({"type":"event_msg","payload":{"type":"brand_new"}})",
         [](const auto& events) {
             const auto unknown = eventsOf<Kind::Unknown>(events);
             ASSERT_EQ(unknown.size(), 1u);
             EXPECT_EQ(unknown.front().event.reason, "unrecognised codex rollout payload type");
             // The raw record is kept with the event, so an unrecognised type can still be
             // examined.
             EXPECT_TRUE(unknown.front().event.raw.has_value());
         }},
        {"task_complete without a prompt before it",
         R"({"type":"event_msg","payload":{"type":"task_complete","last_agent_message":"x"}})",
         [](const auto& events) {
             ASSERT_EQ(eventsOf<Kind::TurnEnded>(events).size(), 1u);
             EXPECT_TRUE(std::holds_alternative<TurnOutcome::Completed>(
                 eventsOf<Kind::TurnEnded>(events).front().outcome.value));
         }},
        {"a question without options",
         R"({"type":"response_item","payload":{"type":"function_call","name":"request_user_input","call_id":"q","arguments":"{\"questions\":[{\"question\":\"Go?\"}]}"}})",
         [](const auto& events) {
             // The blocking tool needs options for each question, and without them the call is
             // reported as Unknown. The asynchronous tool in the next test accepts a question that
             // has none.
             EXPECT_EQ(eventsOf<Kind::Unknown>(events).at(0).event.reason,
                       "question arguments did not parse");
         }},
        {"an agent message echoing a question",
         R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"AgentMessage","id":"m","questions":[{}],"content":[{"type":"Text","text":"Q?"}]}}})",
         [](const auto& events) { EXPECT_TRUE(events.empty()); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MappedRollout rollout;
        rollout.feed({meta}, "/nonexistent/rollout-small.jsonl");
        test.check(rollout.feed({test.line}, "/nonexistent/rollout-small.jsonl"));
    }
}

TEST(RolloutMappingTests, AnAsyncQuestionWaitsUntilEveryIndexHasAReply) {
    MappedRollout rollout;
    const std::string file = "/nonexistent/rollout-async.jsonl";
    rollout.feed({R"({"type":"session_meta","payload":{"id":"s1","cwd":"/w"}})"}, file);
    const auto asked = rollout.feed(
        {R"({"type":"response_item","payload":{"type":"function_call","name":"request_user_input_async","call_id":"c1","arguments":"{\"questions\":[{\"title\":\"A?\"},{\"title\":\"B?\",\"options\":[]}]}"}})"},
        file);
    ASSERT_EQ(eventsOf<Kind::InputRequested>(asked).size(), 1u);
    // The arguments carry no IDs, so they are made from the position, and the second question
    // becomes "q1".
    EXPECT_EQ(eventsOf<Kind::InputRequested>(asked).front().request.questions[1].id, "q1");
    // The reply message as the desktop client writes it.
    auto reply = [&](int index) {
        // A reply names its question by an array of tool, call ID and index. That array is dumped
        // to a string and placed in the replies, which are dumped again into the message text, so
        // three levels of JSON have to be undone to read it.
        const nlohmann::json item = nlohmann::json::array({"request_user_input_async", "c1", index});
        const nlohmann::json replies =
            nlohmann::json::array({{{"questionItemId", item.dump()}, {"answer", "yes"}}});
        const std::string text =
            "<send_user_message_question_reply>\n" + replies.dump() + "\n</send_user_message_question_reply>";
        return nlohmann::json{
            {"type", "response_item"},
            {"payload",
             {{"type", "message"},
              {"role", "user"},
              {"content", nlohmann::json::array({{{"type", "input_text"}, {"text", text}}})}}}}
            .dump();
    };
    // Answered out of order on purpose: index 1 alone leaves index 0 open, so nothing is resolved
    // yet. The reply to index 0 then completes the set and resolves the request exactly once.
    EXPECT_TRUE(eventsOf<Kind::InputResolved>(rollout.feed({reply(1)}, file)).empty());
    EXPECT_EQ(eventsOf<Kind::InputResolved>(rollout.feed({reply(0)}, file)).size(), 1u);
}

}  // namespace
}  // namespace glim::codex
