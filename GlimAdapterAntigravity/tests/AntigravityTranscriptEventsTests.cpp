/*
 * Feeds transcript lines to AntigravityTranscript::parse and compares the resulting events,
 * flattened to short strings, with expected lists. A SessionState is carried from line to line:
 * planner responses add open calls to it, step results take them off in order, and user input ends
 * the turn. Several cases force calls to be discarded, after which results can no longer be
 * matched until a new turn begins. The last test calls toolCall directly to check what is drawn
 * from a call's arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscriptEvents.hpp"

namespace glim::agy {
namespace {

using Kind = AgentEventKind;
namespace Transcript = AntigravityTranscript;

const SessionID session{HarnessID{"antigravity"}, "c"};
// Differs from now so that a test can tell which of the two dates an event received.
const Date fallback{5000};
const Date now{6000};

// Flattens an event to one line so that whole sequences compare as string vectors with readable
// failures. A missing optional prints as "-", and a kind not handled here prints as "other", so an
// unexpected event still breaks the comparison.
std::string describe(const AgentEvent& event) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using Case = std::decay_t<decltype(kind)>;
            // The branches must be if constexpr: the visitor is instantiated for each alternative,
            // and a branch that names members of another kind would not compile.
            if constexpr (std::is_same_v<Case, Kind::Unknown>) {
                return "unknown " + kind.event.nativeKind.value_or("-") + ": " + kind.event.reason;
            } else if constexpr (std::is_same_v<Case, Kind::TurnStarted>) {
                return "turn";
            } else if constexpr (std::is_same_v<Case, Kind::ToolCallStarted>) {
                return "start " + kind.call.rawName + " " + kind.call.callID.value_or("-");
            } else if constexpr (std::is_same_v<Case, Kind::ToolCallFinished>) {
                // A failure carries its output in the outcome itself, while the text of a
                // successful call arrives as a separate Output event.
                if (const auto* failed = std::get_if<ToolOutcome::Failed>(&kind.outcome.value))
                    return "failed " + kind.call.rawName + ": " + failed->output;
                return "done " + kind.call.rawName;
            } else if constexpr (std::is_same_v<Case, Kind::Output>) {
                return "output " + kind.entry.streamID.value_or("-") + ": " + kind.entry.text;
            } else if constexpr (std::is_same_v<Case, Kind::Telemetry>) {
                // Prints -1 when contextUsed is absent, which keeps that apart from a real count
                // of 0.
                return fmt::format("telemetry {}", kind.telemetry.contextUsed.value_or(-1));
            } else {
                return "other";
            }
        },
        event.kind.value);
}

// The state is taken by reference and outlives the call, so a result can pair with a call from an
// earlier line, and a test can go on with the same session in a second call.
std::vector<std::string> parsed(const std::vector<std::string>& lines, Transcript::SessionState& state) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        for (const AgentEvent& event : Transcript::parse(line, session, state, fallback, now))
            out.push_back(describe(event));
    return out;
}

// The extra text is pasted between two members and so must bring its own leading comma. The
// default step index of 3 yields call ids "3.0", "3.1" and so on; an empty extra leaves the calls
// without ids.
std::string planner(const std::string& calls, const std::string& extra = R"(,"step_index":3)") {
    return R"({"type":"PLANNER_RESPONSE","created_at":"2026-01-01T00:00:00Z")" + extra +
           R"(,"tool_calls":[)" + calls + "]}";
}

// Joins the given number of identical calls with commas, ready for the array in planner(). As they
// share a name, only their ids tell them apart in the expected events.
std::string calls(int count, const std::string& name = "run_command") {
    std::string out;
    for (int index = 0; index < count; ++index) {
        if (index) out += ",";
        out += R"({"name":")" + name + R"(","args":{"CommandLine":"ls"}})";
    }
    return out;
}

// In a raw string \n stays two characters, which JSON decodes to a line break. The leading
// timestamp line is then dropped, so the reported output is just "ok".
const std::string done = R"({"type":"GENERIC","status":"DONE","content":"Created At: x\nok"})";
const std::string explicitInput = R"({"type":"USER_INPUT","source":"USER_EXPLICIT","content":"go"})";

// The result records used here do not say which call they belong to, so pairing rests on order
// alone. That is why losing count of the calls must stop the pairing: a wrong guess would credit a
// result to another call.
TEST(AntigravityTranscriptEvents, ResultsPairWithTheOldestOpenCall) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"a turn ending with three open calls",
         {planner(calls(3)), explicitInput},
         {"start run_command 3.0", "start run_command 3.1", "start run_command 3.2",
          "unknown GENERIC: 3 tool calls discarded when the turn ended with no result; outcome not known",
          "turn"}},
        {"a turn with nothing open", {explicitInput}, {"turn"}},
        {"no step index, no identifiers",
         {planner(calls(1), ""), done},
         {"start run_command -", "done run_command", "output -: ok"}},
        {"results pair in order",
         {planner(
              R"({"name":"run_command","args":{"CommandLine":"make"}},{"name":"write_file","args":{"Path":"/a"}})"),
          done, R"({"type":"GENERIC","status":"ERROR","error":" ::disk full:\n"})"},
         {"start run_command 3.0", "start write_file 3.1", "done run_command", "output 3.0: ok",
          "failed write_file: disk full"}},
        {"an error of colons only",
         {planner(calls(1)), R"({"type":"GENERIC","status":"ERROR","error":": :\n:"})"},
         {"start run_command 3.0", "failed run_command: tool call failed"}},
        {"a result of timestamps only",
         {planner(calls(1)), R"({"type":"GENERIC","status":"DONE","content":"Created At: now"})"},
         {"start run_command 3.0", "done run_command"}},
        {"finish is no call", {planner(R"({"name":"finish"})")}, {}},
        {"a call with no name",
         {planner(R"({"args":{}})")},
         {"unknown PLANNER_RESPONSE: a tool call with no name"}},
        {"seventy calls in one step",
         {planner(calls(70)), done},
         [] {
             // Of 70 calls the first 64 are read and the other 6 only counted. Since results for
             // those 6 could not be told apart from the rest, the 64 open calls are dropped as
             // well, and the result that follows is reported as having no known call.
             std::vector<std::string> expected;
             for (int i = 0; i < 64; ++i) expected.push_back(fmt::format("start run_command 3.{}", i));
             expected.push_back("unknown PLANNER_RESPONSE: 6 more tool calls in this step were not read");
             expected.push_back(
                 "unknown GENERIC: 64 tool calls discarded after a step with unread calls with no result; "
                 "outcome not known");
             expected.push_back(
                 "unknown GENERIC: a step result whose call is not known after calls were discarded");
             return expected;
         }()},
        {"a result with nothing open", {done}, {"unknown GENERIC: a step result with no open tool call"}},
        {"another status",
         {R"({"type":"GENERIC","status":"RUNNING"})"},
         {"unknown GENERIC/RUNNING: a step in a state this reader does not know"}},
        {"no status",
         {R"({"type":"GENERIC"})"},
         {"unknown GENERIC/no status: a step in a state this reader does not know"}},
        {"an unreadable line after two calls",
         {planner(calls(2)), "{not json"},
         {"start run_command 3.0", "start run_command 3.1", "unknown -: unreadable transcript line",
          "unknown GENERIC: 2 tool calls discarded after an unreadable record with no result; outcome not "
          "known"}},
        {"a source without a type",
         {R"({"source":"SYSTEM"})"},
         {"unknown SYSTEM: no normalised event corresponds to this transcript step"}},
        {"neither",
         {R"({"x":1})"},
         {"unknown no type: no normalised event corresponds to this transcript step"}},
        {"input from another source",
         {R"({"type":"USER_INPUT","source":"SYSTEM"})"},
         {"unknown USER_INPUT: no normalised event corresponds to this transcript step"}},
        {"a line over the cap",
         {std::string(1024 * 1024 + 1, 'x')},
         {"unknown -: a transcript line over the size cap was skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, as open calls or lost pairing left by one case would change
        // the events of the next.
        Transcript::SessionState state;
        EXPECT_EQ(parsed(c.lines, state), c.events);
    }
}

TEST(AntigravityTranscriptEvents, TheOpenCallCapDiscardsAndStillReportsTheCall) {
    Transcript::SessionState state;
    // Exactly 64 calls fill the cap without going past it, so nothing is discarded yet, as the
    // next assertion confirms.
    parsed({planner(calls(64))}, state);
    ASSERT_EQ(state.openCalls.size(), 64u);
    // One more call exceeds the cap. The discard is reported first and the new call after it; step
    // index 4 makes its id "4.0", distinct from the earlier ones.
    const std::vector<std::string> events = parsed({planner(calls(1), R"(,"step_index":4)")}, state);
    EXPECT_EQ(events, (std::vector<std::string>{"unknown GENERIC: 64 tool calls discarded past the open-call "
                                                "cap with no result; outcome not known",
                                                "start run_command 4.0"}));
    // The new call was reported as started but is not kept open either, because a later result
    // could belong to any of the 64 dropped before it.
    EXPECT_TRUE(state.openCalls.empty());
    EXPECT_TRUE(state.pairingLost);
    // User input starts a new turn, and with it pairing can begin again from nothing.
    parsed({explicitInput}, state);
    EXPECT_FALSE(state.pairingLost);
}

TEST(AntigravityTranscriptEvents, TelemetryIsReportedOnceForTheSameFigures) {
    Transcript::SessionState state;
    const std::string figures =
        R"({"type":"PLANNER_RESPONSE","input_tokens":100,"cache_read_tokens":20,"output_tokens":5,"model":"m"})";
    // The context figure is 100 input plus 20 cache-read tokens; the 5 output tokens are not in
    // it. The second, identical record gives no event.
    EXPECT_EQ(parsed({figures, figures}, state), std::vector<std::string>{"telemetry 120"});
    // Only the output count changes, from 5 to 9. That is enough for a new event, and the figures
    // this record omits are kept from before, so the context still reads 120.
    EXPECT_EQ(parsed({R"({"type":"PLANNER_RESPONSE","output_tokens":9})"}, state),
              std::vector<std::string>{"telemetry 120"});
    EXPECT_EQ(state.telemetry->model, "m");
    // "[1]" is valid JSON but not an object, so it counts as unreadable. Having no creation time
    // of its own, its event takes the fallback date and not now.
    const std::vector<AgentEvent> unreadable = Transcript::parse("[1]", session, state, fallback, now);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].timestamp, fallback);
}

TEST(AntigravityTranscriptEvents, ToolCallsCarryWhatTheyWorkOn) {
    const ToolCall command = Transcript::toolCall(
        "run_command", nlohmann::json{{"CommandLine", "rm -rf build\r\n"}, {"toolSummary", " \x01"}}, "1.0");
    // A command keeps its line breaks, with CR LF reduced to LF, because they are part of what the
    // shell runs.
    EXPECT_EQ(command.shellCommand, "rm -rf build\n");
    EXPECT_EQ(command.operation, command.shellCommand);
    // The control character is removed and the space in front of it stays; the summary is not
    // trimmed.
    EXPECT_EQ(command.summary, " ");
    EXPECT_TRUE(command.argumentsFingerprint.has_value());
    const ToolCall search =
        Transcript::toolCall("search_web", nlohmann::json{{"query", "a\tb"}}, std::nullopt);
    // Unlike a command, a query is flattened to a single line, so the tab becomes a space.
    EXPECT_EQ(search.operation, "a b");
    EXPECT_EQ(search.activity, Activity::reading);
    const ToolCall write = Transcript::toolCall("write_file", nlohmann::json{{"Path", "/x"}}, std::nullopt);
    EXPECT_EQ(write.filePaths, std::vector<std::string>{"/x"});
    EXPECT_EQ(write.activity, Activity::typing);
    // A name the reader does not recognise still gives a call, only without a more specific
    // activity.
    EXPECT_EQ(Transcript::toolCall("other", nlohmann::json::object(), std::nullopt).activity,
              Activity::unclassified);
}

}  // namespace
}  // namespace glim::agy
