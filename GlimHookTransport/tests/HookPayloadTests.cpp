/*
 * Checks HookPayload by turning short JSON texts into payloads and comparing the result, the
 * re-encoded text, or values derived from the payload with literals. Text passes through the JSON
 * parser and then the decoder. Most tests use a helper that supplies the two required keys, so a
 * row lists only the members it is about. The larger tests loop over tables and attach the row's
 * input to each check, so a failure names its row. The tests share no state, and the last one
 * replaces the process lookup with a recording lambda.
 */
#include "GlimHookTransport/Messages/HookPayload.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks {
namespace {

// Exceptions from parsing or decoding pass straight through, which the test of wrong types depends
// on to catch DecodingError.
HookPayload decodePayload(std::string_view text) {
    return json::decode<HookPayload>(json::parseJson(text));
}

// The payload {"hook_event_name":"E","session_id":"S", …} with `members` added.
HookPayload payloadWith(std::string_view members) {
    // The members are spliced in as raw text, so they must be comma-separated pairs without outer
    // braces or a leading comma. The comma is added only when there is something to follow it,
    // because `"session_id":"S",}` would not be valid JSON.
    return decodePayload(std::string(R"({"hook_event_name":"E","session_id":"S")") +
                         (members.empty() ? "" : ",") + std::string(members) + "}");
}

// Builds the JSONObject that fields such as toolInput and native hold, so the text must have an
// object at its top level.
JSONObject objectOf(std::string_view text) {
    return decodeJSONObject(json::parseJson(text));
}

TEST(HookPayload, EveryFieldRoundTripsInKeyOrder) {
    // Designated initializers have to follow the declaration order of the struct, and that is not
    // quite the key order of the JSON: message comes before failureFingerprint here, but after it
    // in the text below. The number 9007199254740993 is 2^53 + 1, which a double cannot represent,
    // so it survives the round trip only if integers are not passed through floating point.
    const HookPayload payload{
        .hookEventName = "PreToolUse",
        .sessionID = "s-1",
        .cwd = "/work/a",
        .glimHost = SessionHost{"org.gnome.Terminal.desktop", "/dev/pts/3", 4100, 1772357400000000},
        .glimProcessID = -7,
        .glimProcessStartedAt = 1772357400,
        .transcriptPath = "/t/x.jsonl",
        .permissionMode = "default",
        .source = "startup",
        .trigger = "auto",
        .reason = "exit",
        .willRetry = false,
        .toolName = "Bash",
        .toolInput = objectOf(R"({"command":"ls /tmp","n":9007199254740993})"),
        .toolUseID = "tu",
        .callID = "call",
        .turnID = "turn",
        .agentID = "agent",
        .agentType = "Explore",
        .agentTranscriptPath = "/t/agent.jsonl",
        .prompt = "hello",
        .message = "msg",
        .failureFingerprint = "fp",
        .stopHookActive = true,
        .lastAssistantMessage = "done",
        .toolResponse = decodeJSONValue(json::parseJson(R"([1,"two",null])")),
        .toolResultPreview = "preview",
        .error = decodeJSONValue(json::parseJson(R"({"message":"bad"})")),
        .errorDetails = decodeJSONValue(json::parseJson(R"("400 bad request")")),
        .isInterrupt = false,
        .model = HookPayload::Model{"m-1", "Model One"},
        .provider = "prov",
        .effort = HookPayload::Effort{"high"},
        .contextWindow =
            HookPayload::ContextWindow{
                .totalInputTokens = 10,
                .totalOutputTokens = 20,
                .contextWindowSize = 200000,
                .usedPercentage = 12.5,
                .currentUsage = HookPayload::ContextWindow::CurrentUsage{1, 2, 3, 4},
            },
        .native = objectOf(R"({"k":"v"})"),
    };
    // The comparison is on exact text, so a new field needs its key at the right position here as
    // well as a value above. The two false flags are written out, which keeps false distinct from
    // absent.
    const std::string expected =
        R"({"hook_event_name":"PreToolUse","session_id":"s-1","cwd":"/work/a",)"
        R"("glim_host":{"bundleIdentifier":"org.gnome.Terminal.desktop","terminalTTY":"/dev/pts/3","ttyOwnerPID":4100,"ttyOwnerStartedAt":1772357400000000},)"
        R"("glim_process_id":-7,"glim_process_started_at":1772357400,"transcript_path":"/t/x.jsonl",)"
        R"("permission_mode":"default","source":"startup","trigger":"auto","reason":"exit","will_retry":false,)"
        R"("tool_name":"Bash","tool_input":{"command":"ls /tmp","n":9007199254740993},"tool_use_id":"tu",)"
        R"("call_id":"call","turn_id":"turn","agent_id":"agent","agent_type":"Explore",)"
        R"("agent_transcript_path":"/t/agent.jsonl","prompt":"hello","failure_fingerprint":"fp","message":"msg",)"
        R"("stop_hook_active":true,"last_assistant_message":"done","tool_response":[1,"two",null],)"
        R"("tool_result_preview":"preview","error":{"message":"bad"},"error_details":"400 bad request",)"
        R"("is_interrupt":false,)"
        R"("model":{"id":"m-1","display_name":"Model One"},"provider":"prov","effort":{"level":"high"},)"
        R"("context_window":{"total_input_tokens":10,"total_output_tokens":20,"context_window_size":200000,)"
        R"("used_percentage":12.5,"current_usage":{"input_tokens":1,"output_tokens":2,)"
        R"("cache_creation_input_tokens":3,"cache_read_input_tokens":4}},"glim_native":{"k":"v"}})";
    // The paths in the expected text contain bare slashes, so the style has to ask for plain ones.
    EXPECT_EQ(json::writeJson(toJson(payload), json::JsonStyle{.slashes = json::Slashes::plain}), expected);
    // Decoding the expected text, rather than the text just written, checks the reading direction
    // independently of the writer.
    EXPECT_EQ(decodePayload(expected), payload);
}

TEST(HookPayload, MinimalPayloadLeavesEverythingElseAbsent) {
    const HookPayload payload = decodePayload(R"({"hook_event_name":"Stop","session_id":"abc"})");
    // The extra parentheses around the braced value are needed because the preprocessor would
    // otherwise split the macro arguments at the comma between the fields.
    EXPECT_EQ(payload, (HookPayload{.hookEventName = "Stop", .sessionID = "abc"}));
    // Absent fields leave no key behind; they are not written as null.
    EXPECT_EQ(json::writeJson(toJson(payload)), R"({"hook_event_name":"Stop","session_id":"abc"})");
    // With no tool or turn identifier present, the key falls back to the session and event joined
    // by a colon.
    EXPECT_EQ(payload.correlationKey(), "abc:Stop");
}

TEST(HookPayload, NullReadsAsAbsentAndUnknownKeysAreIgnoredAtEveryLevel) {
    // Nulls, unknown keys and valid values are mixed at the top level and inside nested objects,
    // so one decode covers them together.
    const HookPayload payload = payloadWith(
        R"("cwd":null,"tool_input":null,"tool_response":null,"error":null,"model":null,"glim_process_id":null,)"
        R"("extra":{"deep":[1]},"context_window":{"used_percentage":7,"surprise":"x",)"
        R"("current_usage":{"input_tokens":null,"other":true}},)"
        R"("glim_host":{"bundleIdentifier":"b","terminalTTY":null,"more":1},"effort":{"level":"low","x":2})");
    // The integer 7 is accepted for a floating-point field and becomes 7.0. The current_usage
    // object holds only a null and an unknown key, yet it decodes to a present, empty
    // CurrentUsage, because absence is decided by the object itself and not by its contents.
    EXPECT_EQ(payload, (HookPayload{
                           .hookEventName = "E",
                           .sessionID = "S",
                           .glimHost = SessionHost{"b", std::nullopt, std::nullopt, std::nullopt},
                           .effort = HookPayload::Effort{"low"},
                           .contextWindow =
                               HookPayload::ContextWindow{
                                   .usedPercentage = 7.0,
                                   .currentUsage = HookPayload::ContextWindow::CurrentUsage{},
                               },
                       }));
}

TEST(HookPayload, ModelAndEffortAcceptABareString) {
    const HookPayload payload = payloadWith(R"("model":"m-2","effort":"max")");
    EXPECT_EQ(payload.model, (HookPayload::Model{"m-2", std::nullopt}));
    EXPECT_EQ(payload.effort, (HookPayload::Effort{"max"}));
    // The short form is not preserved. Encoding writes the object form, so "m-2" comes back as
    // {"id":"m-2"}, with display_name left out because a bare string carries none.
    EXPECT_EQ(json::writeJson(toJson(payload)),
              R"({"hook_event_name":"E","session_id":"S","model":{"id":"m-2"},"effort":{"level":"max"}})");
}

TEST(HookPayload, WrongTypesOfKnownKeysFailTheWholePayload) {
    struct Case {
        const char* json;
        const char* description;
    };
    // Messages are matched word for word, including the dotted path to the nested value. A
    // required key that is missing gives a different message from one that is null. Numbers are
    // not rounded, wrapped or read from strings: 1.5 is refused, 2147483648 is one above the
    // 32-bit maximum, -1 does not fit an unsigned field, and "1" is not an integer. Key order
    // means the order used for writing, not the order of the input, so cwd is reported although
    // provider comes first in the text.
    const std::vector<Case> cases = {
        {R"({"session_id":"S"})", R"(No value for the key "hook_event_name".)"},
        {R"({"hook_event_name":"E"})", R"(No value for the key "session_id".)"},
        {R"({"hook_event_name":null,"session_id":"S"})",
         "Expected a value at hook_event_name but found null."},
        {R"({"hook_event_name":1,"session_id":"S"})", "The value at hook_event_name is not a string."},
        {R"(["hook_event_name"])", "The value is not an object."},
        {R"({"hook_event_name":"E","session_id":"S","tool_input":"ls"})",
         "The value at tool_input is not an object."},
        {R"({"hook_event_name":"E","session_id":"S","tool_input":[]})",
         "The value at tool_input is not an object."},
        {R"({"hook_event_name":"E","session_id":"S","glim_native":1})",
         "The value at glim_native is not an object."},
        {R"({"hook_event_name":"E","session_id":"S","will_retry":"true"})",
         "The value at will_retry is not a Boolean value."},
        {R"({"hook_event_name":"E","session_id":"S","stop_hook_active":1})",
         "The value at stop_hook_active is not a Boolean value."},
        {R"({"hook_event_name":"E","session_id":"S","glim_process_id":1.5})",
         "The value at glim_process_id is not a 32-bit integer."},
        {R"({"hook_event_name":"E","session_id":"S","glim_process_id":2147483648})",
         "The value at glim_process_id is not a 32-bit integer."},
        {R"({"hook_event_name":"E","session_id":"S","glim_process_started_at":-1})",
         "The value at glim_process_started_at is not an unsigned 64-bit integer."},
        {R"({"hook_event_name":"E","session_id":"S","glim_host":{"terminalTTY":"/dev/pts/1"}})",
         R"(No value for the key "bundleIdentifier" at glim_host.)"},
        {R"({"hook_event_name":"E","session_id":"S","model":3})",
         "The value at model is not a string or an object."},
        {R"({"hook_event_name":"E","session_id":"S","effort":true})",
         "The value at effort is not a string or an object."},
        {R"({"hook_event_name":"E","session_id":"S","model":{"id":4}})",
         "The value at model.id is not a string."},
        {R"({"hook_event_name":"E","session_id":"S","context_window":{"current_usage":{"input_tokens":"1"}}})",
         "The value at context_window.current_usage.input_tokens is not a 64-bit integer."},
        {R"({"hook_event_name":"E","session_id":"S","context_window":{"used_percentage":"7"}})",
         "The value at context_window.used_percentage is not a number."},
        // The first offending key in key order is the one named.
        {R"({"hook_event_name":"E","session_id":"S","provider":1,"cwd":2})",
         "The value at cwd is not a string."},
        {R"({"hook_event_name":"E","session_id":"S","message":1,"failure_fingerprint":2})",
         "The value at failure_fingerprint is not a string."},
    };
    for (const Case& c : cases) {
        try {
            decodePayload(c.json);
            // Reached only when decoding returned normally. The failure is non-fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "decoded: " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), c.description) << c.json;
        }
    }
}

TEST(HookPayload, AnyJsonIsAcceptedForResponseAndError) {
    // Null is left out of the list because it reads as absent for these two fields.
    for (const char* value : {"1", "\"x\"", "true", "[1]", R"({"a":{}})"}) {
        const HookPayload payload =
            payloadWith(std::string(R"("tool_response":)") + value + R"(,"error":)" + value);
        // A fatal check, since the next line dereferences the optional.
        ASSERT_TRUE(payload.toolResponse) << value;
        EXPECT_EQ(*payload.toolResponse, decodeJSONValue(json::parseJson(value)));
        // Both members were given the same text, so equality with the response, already checked
        // above, confirms the error value too.
        EXPECT_EQ(payload.error, payload.toolResponse);
    }
}

TEST(HookPayload, CorrelationAndToolCallIdentifiersGoByPresence) {
    struct Case {
        const char* members;
        const char* correlationKey;
        // An empty string and nullopt are different results here: the first means the identifier
        // was sent but empty.
        std::optional<std::string> toolCallID;
    };
    // The order is tool_use_id, call_id, turn_id, then session and event. Presence decides, not
    // content, so an empty tool_use_id still wins over call_id "c" and yields "". The tool call
    // identifier stops after call_id: with only turn_id "u", the correlation key is "u" but there
    // is no tool call identifier.
    const std::vector<Case> cases = {
        {R"("tool_use_id":"t","call_id":"c","turn_id":"u")", "t", "t"},
        {R"("tool_use_id":"","call_id":"c")", "", ""},
        {R"("call_id":"c","turn_id":"u")", "c", "c"},
        {R"("turn_id":"u")", "u", std::nullopt},
        {"", "S:E", std::nullopt},
    };
    for (const Case& c : cases) {
        const HookPayload payload = payloadWith(c.members);
        EXPECT_EQ(payload.correlationKey(), c.correlationKey) << c.members;
        EXPECT_EQ(payload.toolCallID(), c.toolCallID) << c.members;
    }
}

TEST(HookPayload, RunsInSessionDirectoryOnlyForAnAbsoluteCwdTheToolKeeps) {
    struct Case {
        const char* members;
        bool expected;
    };
    const std::vector<Case> cases = {
        {R"("cwd":"/work/a")", true},
        {R"("cwd":"/work/a","tool_input":{"command":"ls"})", true},
        {R"("cwd":"work/a")", false},
        {R"("cwd":"")", false},
        {R"("cwd":"/work\u0000/a")", false},
        {R"("tool_input":{})", false},
        {R"("cwd":"/w","tool_input":{"workdir":null})", false},
        {R"("cwd":"/w","tool_input":{"cwd":"/w"})", false},
        {R"("cwd":"/w","tool_input":{"working_directory":1})", false},
        {R"("cwd":"/w","tool_input":{"workingDirectory":""})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(payloadWith(c.members).runsInSessionDirectory(), c.expected) << c.members;
}

TEST(HookPayload, ToolInputFingerprintIgnoresMemberOrder) {
    // The first two inputs differ only in member order, both at the top and inside the array
    // element; the third changes a value.
    const HookPayload first = payloadWith(R"("tool_input":{"b":[1,{"y":2,"x":1}],"a":"/p"})");
    const HookPayload second = payloadWith(R"("tool_input":{"a":"/p","b":[1,{"x":1,"y":2}]})");
    const HookPayload other = payloadWith(R"("tool_input":{"a":"/q","b":[1,{"x":1,"y":2}]})");
    ASSERT_TRUE(first.toolInputFingerprint());
    // Pins the exact text that is hashed: keys sorted at each level, array elements left in place,
    // and the slash escaped as \/. Changing any of these would change the fingerprint for the same
    // input.
    EXPECT_EQ(first.toolInputFingerprint(), fingerprint(R"({"a":"\/p","b":[1,{"x":1,"y":2}]})"));
    EXPECT_EQ(first.toolInputFingerprint(), second.toolInputFingerprint());
    EXPECT_NE(first.toolInputFingerprint(), other.toolInputFingerprint());
    // Without tool input there is no fingerprint, rather than the fingerprint of an empty object.
    EXPECT_EQ(payloadWith("").toolInputFingerprint(), std::nullopt);
}

TEST(HookPayload, ToolTargetTakesTheFirstNonEmptyKnownKey) {
    struct Case {
        const char* members;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {R"("tool_name":"Bash","tool_input":{"command":"make test","file_path":"/a"})", "make test"},
        {R"("tool_name":"Edit","tool_input":{"command":"","file_path":"/a/b.c"})", "Edit /a/b.c"},
        {R"("tool_input":{"command":"","file_path":"/a/b.c"})", "file_path /a/b.c"},
        {R"("tool_input":{"path":"src","pattern":"x"})", "path src"},
        {R"("tool_name":"Grep","tool_input":{"path":1,"pattern":"TODO"})", "Grep TODO"},
        {R"("tool_name":"Fetch","tool_input":{"url":"https://x.test/"})", "Fetch https://x.test/"},
        {R"("tool_name":"Search","tool_input":{"query":"q"})", "Search q"},
        {R"("tool_name":"T","tool_input":{"description":"d"})", std::nullopt},
        {R"("tool_name":"T")", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(payloadWith(c.members).toolTarget(), c.expected) << c.members;
}

TEST(HookPayload, DescriptionErrorAndResultTexts) {
    struct Case {
        const char* members;
        std::optional<std::string> description;
        std::optional<std::string> errorText;
        std::optional<std::string> resultText;
    };
    // The three texts treat empty strings differently. An empty description is returned as it is,
    // while an empty error or response gives nullopt and an empty preview gives way to the
    // response. Error text comes from a string or from a string under message. A response that is
    // not a string is shown as JSON with sorted keys and plain slashes, so
    // {"b":"/x","a":[1.5,null]} becomes {"a":[1.5,null],"b":"/x"}, and an empty array is still
    // shown as "[]".
    const std::vector<Case> cases = {
        {R"("tool_input":{"description":""},"error":"boom","tool_response":"out")", "", "boom", "out"},
        {R"("tool_input":{"description":3},"error":"","tool_response":"")", std::nullopt, std::nullopt,
         std::nullopt},
        {R"("error":{"message":"bad"},"tool_response":3)", std::nullopt, "bad", "3"},
        {R"("error":{"message":7},"tool_response":true)", std::nullopt, std::nullopt, "true"},
        {R"("error":["x"],"tool_response":{"b":"/x","a":[1.5,null]})", std::nullopt, std::nullopt,
         R"({"a":[1.5,null],"b":"/x"})"},
        {R"("tool_result_preview":"shown","tool_response":"hidden")", std::nullopt, std::nullopt, "shown"},
        {R"("tool_result_preview":"","tool_response":[])", std::nullopt, std::nullopt, "[]"},
        {R"("error":1,"tool_response":null)", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const HookPayload payload = payloadWith(c.members);
        EXPECT_EQ(payload.toolDescription(), c.description) << c.members;
        EXPECT_EQ(payload.errorText(), c.errorText) << c.members;
        EXPECT_EQ(payload.toolResultText(), c.resultText) << c.members;
    }
}

TEST(HookPayload, ToolFilePathListsKnownKeysThenEdits) {
    struct Case {
        const char* members;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {R"("tool_input":{"notebook_path":"/n","path":"/p","file_path":"/f"})", {"/f", "/p", "/n"}},
        {R"("tool_input":{"file_path":"","path":2})", {}},
        {R"("tool_input":{"file_path":"/f","edits":[{"file_path":"/a"},3,{"file_path":4},{"file_path":""},{"file_path":"/f"}]})",
         {"/f", "/a", "", "/f"}},
        {R"("tool_input":{"edits":{"file_path":"/a"}})", {}},
        // A search names the files its glob picks.
        {R"("tool_input":{"pattern":"KEY","path":"src","glob":"**/.env*"})", {"src/**/.env*"}},
        {R"("tool_input":{"pattern":"KEY","path":"/r/","glob":"*.pem"})", {"/r/*.pem"}},
        {R"("tool_input":{"pattern":"KEY","glob":".env.*"})", {".env.*"}},
        {R"("tool_input":{"pattern":"KEY","path":"src","glob":""})", {"src"}},
    };
    for (const Case& c : cases) EXPECT_EQ(payloadWith(c.members).toolFilePath(), c.expected) << c.members;
}

TEST(HookPayload, SessionHostPrefersTheStampedHostThenLooksUpTheProcess) {
    struct Lookup {
        std::int32_t processID;
        std::optional<double> start;
        std::size_t environmentSize;
    };
    std::vector<Lookup> lookups;
    // Records its arguments, so the test can check both whether it was called and with what. It
    // returns a host unlike the stamped one, which makes the source of a result recognisable.
    const SessionHostLookup lookup = [&](std::int32_t processID, std::optional<double> start,
                                         const std::map<std::string, std::string>& environment) {
        lookups.push_back({processID, start, environment.size()});
        return std::optional(SessionHost{"kitty.desktop", "/dev/pts/9", std::nullopt, std::nullopt});
    };
    const SessionHost stamped{"code.desktop", std::nullopt, std::nullopt, std::nullopt};

    // The process identifier and start time are both given here, so the stamped host wins even
    // when a lookup would be possible.
    EXPECT_EQ(payloadWith(R"("glim_host":{"bundleIdentifier":"code.desktop"},"glim_process_id":5,)"
                          R"("glim_process_started_at":6)")
                  .sessionHost(lookup),
              stamped);
    EXPECT_TRUE(lookups.empty());
    // An identifier without a start time, or the reverse, yields no host, and the check below
    // confirms that the lookup was not even tried.
    EXPECT_EQ(payloadWith(R"("glim_process_id":5)").sessionHost(lookup), std::nullopt);
    EXPECT_EQ(payloadWith(R"("glim_process_started_at":6)").sessionHost(lookup), std::nullopt);
    EXPECT_TRUE(lookups.empty());

    const auto found =
        payloadWith(R"("glim_process_id":5,"glim_process_started_at":1772357400)").sessionHost(lookup);
    EXPECT_EQ(found, (SessionHost{"kitty.desktop", "/dev/pts/9", std::nullopt, std::nullopt}));
    // Fatal, because the following lines index the first element. It also requires that the lookup
    // ran exactly once.
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].processID, 5);
    // The integer start time from the payload reaches the lookup as a double.
    EXPECT_EQ(lookups[0].start, 1772357400.0);
    // No environment was passed to sessionHost, and the lookup then receives an empty map.
    EXPECT_EQ(lookups[0].environmentSize, 0u);
}

}  // namespace
}  // namespace glim::hooks
