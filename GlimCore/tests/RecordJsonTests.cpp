/*
 * Pins down the JSON form of the core records: identifiers, event payloads, output entries,
 * session details, telemetry and capabilities. Each golden check pairs a value with its expected
 * text, and each failure row gives a reader, a faulty input and the exact error message. Together
 * they fix which keys are required, which are left out when unset, and how an error names its
 * place. A change to a key, a default or a message must be made here as well.
 */
#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Model/Activity.hpp"
#include "GlimCore/Model/EndReason.hpp"
#include "GlimCore/Model/ErrorReport.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimCore/Model/ToolOutcome.hpp"
#include "GlimCore/Model/TurnOutcome.hpp"
#include "GlimCore/Model/UnknownEvent.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"
#include "GlimCore/tests/DecodingFailureTable.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimTesting/Urls.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

using testing::expectDecodingFailures;
using testing::expectGolden;
using testing::reader;

// Identifiers are written as objects with a rawValue key and not as bare strings, also when
// nested. An empty identifier is still written, and forward slashes come out escaped, as in the
// floor "\/work\/app".
TEST(RecordJson, Identifiers) {
    expectGolden(HarnessID{"claude-code"}, R"({"rawValue":"claude-code"})");
    expectGolden(HarnessID{""}, R"({"rawValue":""})");
    expectGolden(SessionID{{"codex"}, "019a-77"}, R"({"harness":{"rawValue":"codex"},"native":"019a-77"})");
    expectGolden(SessionID{{"pi"}, ""}, R"({"harness":{"rawValue":"pi"},"native":""})");
    expectGolden(RoomRef{{"/work/app"}, RoomID::meterRoom()},
                 R"({"floor":{"rawValue":"\/work\/app"},"room":{"rawValue":"meter-room"}})");
    expectGolden(ApprovalID{"toolu_01"}, R"({"rawValue":"toolu_01"})");
    expectGolden(InputRequestID{"q"}, R"({"rawValue":"q"})");
    expectGolden(SpriteVariantID::neutral(), R"({"rawValue":"neutral"})");
    expectGolden(FloorID{"f"}, R"({"rawValue":"f"})");
    expectGolden(RoomID::myOffice(), R"({"rawValue":"my-office"})");
    // Unknown keys are ignored.
    EXPECT_EQ(json::decode<HarnessID>(json::parseJson(R"({"rawValue":"pi","extra":1})")), HarnessID{"pi"});

    // The messages show how a path is built. At the top level no place is named; a wrong type
    // gives the path of the value itself, as in "at rawValue"; a missing key gives the path of the
    // object that lacks it, as in "at room".
    expectDecodingFailures({
        {reader<HarnessID>(), R"("pi")", "The value is not an object."},
        {reader<HarnessID>(), R"({"raw":"pi"})", "No value for the key \"rawValue\"."},
        {reader<ApprovalID>(), R"({"rawValue":7})", "The value at rawValue is not a string."},
        {reader<SessionID>(), R"({"harness":"pi","native":"x"})", "The value at harness is not an object."},
        {reader<SessionID>(), R"({"harness":{"rawValue":"pi"}})", "No value for the key \"native\"."},
        {reader<RoomRef>(), R"({"floor":{"rawValue":"f"},"room":{}})",
         "No value for the key \"rawValue\" at room."},
    });
}

// The native part mixes a colon, a slash and a two-byte UTF-8 character, which an encoding with
// separators or plain ASCII would damage. The hash is compared too, because a decoded identifier
// must find the entry that the first one was stored under.
TEST(RecordJson, SessionIdentifiersSurviveARoundTripAsKeys) {
    const SessionID id{{"claude-code"}, "a:b/c\xC3\xA9"};
    const SessionID back = json::decode<SessionID>(json::parseJson(json::writeJson(json::encode(id))));
    EXPECT_EQ(back, id);
    EXPECT_EQ(std::hash<SessionID>{}(back), std::hash<SessionID>{}(id));
}

// Choice types become an object with one key that names the case. A case without data holds an
// empty object, and a single unnamed value sits under "_0", so a crash with "signal 11" gives
// {"crashed":{"_0":"signal 11"}}.
TEST(RecordJson, EventPayloads) {
    expectGolden(EndReason{EndReason::Finished{}}, R"({"finished":{}})");
    expectGolden(EndReason{EndReason::UserExited{}}, R"({"userExited":{}})");
    expectGolden(EndReason{EndReason::Crashed{"signal 11"}}, R"({"crashed":{"_0":"signal 11"}})");
    expectGolden(EndReason{EndReason::LostTrack{}}, R"({"lostTrack":{}})");
    expectGolden(TurnOutcome{TurnOutcome::Completed{}}, R"({"completed":{}})");
    expectGolden(TurnOutcome{TurnOutcome::Aborted{}}, R"({"aborted":{}})");
    expectGolden(TurnOutcome{TurnOutcome::Failed{"abc"}}, R"({"failed":{"_0":"abc"}})");
    expectGolden(ToolOutcome{ToolOutcome::Succeeded{}}, R"({"succeeded":{}})");
    expectGolden(ToolOutcome{ToolOutcome::Failed{"exit 1"}}, R"({"failed":{"_0":"exit 1"}})");
    expectGolden(ToolOutcome{ToolOutcome::Cancelled{}}, R"({"cancelled":{}})");
    // Runs over the list of activities, so a value added to that list is covered without a new
    // line here. The JSON text must match toString.
    for (Activity activity : allActivities) {
        expectGolden(activity, "\"" + std::string(toString(activity)) + "\"");
    }

    // Unset optional fields leave no key behind, while an empty list of file paths is written as
    // []. The reader insists on that key, as a failure row below shows.
    expectGolden(ToolCall{.rawName = "Read", .activity = Activity::reading},
                 R"({"rawName":"Read","activity":"reading","filePaths":[]})");
    // With every field filled in, this also fixes the order of the keys. The outcomeReported flag
    // is written when it is false but was absent above when not set, so unset and false are two
    // different states.
    expectGolden(
        ToolCall{.rawName = "Bash",
                 .activity = Activity::instrumenting,
                 .operation = "run tests",
                 .filePaths = {"/a", "b"},
                 .callID = "toolu_9",
                 .summary = "make test",
                 .shellCommand = "make test",
                 .argumentsFingerprint = "AAA=",
                 .failureFingerprint = "BBB=",
                 .outcomeReported = false},
        R"({"rawName":"Bash","activity":"instrumenting","operation":"run tests","filePaths":["\/a","b"],)"
        R"("callID":"toolu_9","summary":"make test","shellCommand":"make test",)"
        R"("argumentsFingerprint":"AAA=","failureFingerprint":"BBB=","outcomeReported":false})");
    // The second argument is the optional detail: nullopt drops the key, "trace" writes it. The
    // inferred flag is written for both true and false.
    expectGolden(ErrorReport{"Rate limited", std::nullopt, true},
                 R"({"summary":"Rate limited","inferred":true})");
    expectGolden(ErrorReport{"x", "trace", false}, R"({"summary":"x","detail":"trace","inferred":false})");
    expectGolden(UnknownEvent{std::nullopt, "spool line was not a hook envelope", std::nullopt},
                 R"({"reason":"spool line was not a hook envelope"})");
    // The raw payload is kept as a JSON string, so "{}" stays quoted text and does not become a
    // nested object.
    expectGolden(UnknownEvent{"Notification", "unmapped", "{}"},
                 R"({"nativeKind":"Notification","reason":"unmapped","raw":"{}"})");

    // Reading keeps a stored raw text whole, however long.
    const std::string longRaw(3000, 'r');
    // The library turns a braced list of pairs that begin with strings into an object, so this is
    // {"reason": ..., "raw": ...} and not an array. Decoding starts from that value directly, with
    // no parsing of text.
    nlohmann::json stored = {{"reason", "r"}, {"raw", longRaw}};
    EXPECT_EQ(json::decode<UnknownEvent>(stored).raw, longRaw);
    // Keys that are not cases are ignored.
    EXPECT_EQ(json::decode<TurnOutcome>(json::parseJson(R"({"aborted":{},"note":1})")),
              TurnOutcome{TurnOutcome::Aborted{}});

    // One message covers too many and too few cases. Only known case names count:
    // {"aborted":{},"note":1} above has one and is accepted, while {"exploded":{}} has none and is
    // rejected just like {}.
    const std::string oneKey = "Invalid number of keys found, expected one.";
    // Enum names are case-sensitive: "Typing" fails, whereas "typing" passes in the tool call
    // rows, which fail for their file paths instead. List elements are named by a zero-based
    // index, as in filePaths[0].
    expectDecodingFailures({
        {reader<EndReason>(), R"({"finished":{},"crashed":{"_0":"x"}})", oneKey},
        {reader<EndReason>(), R"({})", oneKey},
        {reader<ToolOutcome>(), R"({"exploded":{}})", oneKey},
        {reader<TurnOutcome>(), R"({"failed":{}})", "No value for the key \"_0\" at failed."},
        {reader<TurnOutcome>(), R"("completed")", "The value is not an object."},
        {reader<Activity>(), R"("Typing")", "Cannot initialize Activity from invalid String value Typing"},
        {reader<ToolCall>(), R"({"rawName":"x","activity":"typing"})", "No value for the key \"filePaths\"."},
        {reader<ToolCall>(), R"({"rawName":"x","activity":"typing","filePaths":[1]})",
         "The value at filePaths[0] is not a string."},
        {reader<ErrorReport>(), R"({"summary":"x","inferred":"yes"})",
         "The value at inferred is not a Boolean value."},
        {reader<UnknownEvent>(), R"({"raw":"x"})", "No value for the key \"reason\"."},
    });
}

TEST(RecordJson, OutputEntries) {
    // The half second must survive in the timestamp. Optional fields such as streamID and toolName
    // are not set here and leave no key.
    expectGolden(
        OutputEntry{.sequence = 3,
                    .timestamp = Date{700000000.5},
                    .kind = OutputEntry::Kind::assistant,
                    .text = "Done.",
                    .isFinal = true},
        R"({"sequence":3,"timestamp":700000000.5,"kind":"assistant","text":"Done.","isFinal":true})");
    // A negative sequence is valid, and an empty summary is written as "", unlike an unset one,
    // which has no key. The text holds real control characters on the C++ side, while the raw
    // string holds their JSON escapes; trailing newlines and leading spaces must not be trimmed.
    expectGolden(OutputEntry{.sequence = -1,
                             .timestamp = Date{10},
                             .kind = OutputEntry::Kind::toolOutput,
                             .text = "  kept \r as stored\n\n\n\n",
                             .streamID = "call-7",
                             .isFinal = false,
                             .activity = Activity::reading,
                             .toolName = "Read",
                             .summary = "",
                             .outcome = ToolOutcome{ToolOutcome::Failed{"no such file"}},
                             .finishedAt = Date{12}},
                 R"({"sequence":-1,"timestamp":10,"kind":"toolOutput","text":"  kept \r as stored\n\n\n\n",)"
                 R"("streamID":"call-7","isFinal":false,"activity":"reading","toolName":"Read","summary":"",)"
                 R"("outcome":{"failed":{"_0":"no such file"}},"finishedAt":12})");
    // On its own a kind is a bare string, without the object wrapper that identifiers have.
    expectGolden(OutputEntry::Kind::tool, R"("tool")");

    // Errors raised by a nested enum or choice type get the key as a prefix, as in "kind: " and
    // "outcome: ", while type errors carry the path inside the sentence. A sequence of 1.5 is
    // refused and not rounded.
    expectDecodingFailures({
        {reader<OutputEntry>(), R"({"sequence":1,"timestamp":0,"kind":"Tool","text":"","isFinal":true})",
         "kind: Cannot initialize OutputEntry.Kind from invalid String value Tool"},
        {reader<OutputEntry>(), R"({"sequence":1,"timestamp":0,"kind":"tool","text":""})",
         "No value for the key \"isFinal\"."},
        {reader<OutputEntry>(), R"({"sequence":1.5,"timestamp":0,"kind":"tool","text":"","isFinal":true})",
         "The value at sequence is not a 64-bit integer."},
        {reader<OutputEntry>(),
         R"({"sequence":1,"timestamp":0,"kind":"tool","text":"","isFinal":true,"outcome":{"done":{}}})",
         "outcome: Invalid number of keys found, expected one."},
    });
}

TEST(RecordJson, SessionHostResumeInvocationAndOwnerStatus) {
    // The bundle identifier is the one required key; the terminal fields vanish when unset.
    expectGolden(SessionHost{.bundleIdentifier = "kitty.desktop"}, R"({"bundleIdentifier":"kitty.desktop"})");
    // The start value of 1735689600123456 is far beyond 32 bits and must come back digit for
    // digit, so it has to be handled as a 64-bit integer.
    expectGolden(SessionHost{.bundleIdentifier = "org.gnome.Terminal.desktop",
                             .terminalTTY = "/dev/pts/3",
                             .ttyOwnerPID = 4242,
                             .ttyOwnerStartedAt = 1735689600123456},
                 R"({"bundleIdentifier":"org.gnome.Terminal.desktop","terminalTTY":"\/dev\/pts\/3",)"
                 R"("ttyOwnerPID":4242,"ttyOwnerStartedAt":1735689600123456})");
    // Arguments are written even when empty, and the reader requires them, whereas the working
    // directory is optional.
    expectGolden(ResumeInvocation{"claude", {}, std::nullopt}, R"({"executable":"claude","arguments":[]})");
    // The location keeps its percent escape: "%20" is neither decoded to a space nor escaped again
    // to "%2520". The argument "x y" is plain text and keeps its space.
    expectGolden(
        ResumeInvocation{"codex", {"resume", "x y"}, testing::url("file:///home/me/My%20App")},
        R"({"executable":"codex","arguments":["resume","x y"],"workingDirectory":"file:\/\/\/home\/me\/My%20App"})");
    // Each listed status must be written as its toString text, so renaming one also changes the
    // stored form.
    for (OwnerStatus status : allOwnerStatuses) {
        expectGolden(status, "\"" + std::string(toString(status)) + "\"");
    }
    expectGolden(RequestKind::question, R"("question")");

    // A location is read back exactly as written.
    EXPECT_EQ(
        json::decode<ResumeInvocation>(
            json::parseJson(R"({"executable":"pi","arguments":[],"workingDirectory":"file:///work/app/"})"))
            .workingDirectory,
        testing::url("file:///work/app/"));

    // Numbers are checked against the range of their field. 4294967296 is 2 to the power 32, which
    // would turn into 0 if cut to 32 bits, and -1 would wrap to the largest unsigned value; both
    // are refused. A number given for an enum fails on its type, before any name is looked up.
    expectDecodingFailures({
        {reader<SessionHost>(), R"({"terminalTTY":"/dev/pts/1"})",
         "No value for the key \"bundleIdentifier\"."},
        {reader<SessionHost>(), R"({"bundleIdentifier":"x","ttyOwnerPID":4294967296})",
         "The value at ttyOwnerPID is not a 32-bit integer."},
        {reader<SessionHost>(), R"({"bundleIdentifier":"x","ttyOwnerStartedAt":-1})",
         "The value at ttyOwnerStartedAt is not an unsigned 64-bit integer."},
        {reader<ResumeInvocation>(), R"({"executable":"pi"})", "No value for the key \"arguments\"."},
        {reader<ResumeInvocation>(), R"({"executable":"pi","arguments":[],"workingDirectory":"not a url"})",
         "workingDirectory: Invalid URL string."},
        {reader<OwnerStatus>(), R"("Away")", "Cannot initialize OwnerStatus from invalid String value Away"},
        {reader<RequestKind>(), R"(1)", "The value is not a string."},
    });
}

TEST(RecordJson, Telemetry) {
    // The time of the report and its provenance are the two required fields; nothing else is
    // written for a report without figures.
    expectGolden(SessionTelemetry{.reportedAt = Date{100}, .provenance = TelemetryProvenance::derived},
                 R"({"reportedAt":100,"provenance":"derived"})");
    // A session usage that is set but has no counts is written as {}, which keeps it apart from a
    // usage that was never set. Whole numbers appear without a decimal point, such as 3 for the
    // session cost, and a negative fractional time is kept.
    expectGolden(
        SessionTelemetry{.model = "gpt-5",
                         .provider = "openai",
                         .effort = "high",
                         .contextUsed = 150000,
                         .contextLimit = 272000,
                         .latest = TokenUsage{.input = 1000,
                                              .output = 20,
                                              .cacheRead = 600,
                                              .cacheWrite = 100,
                                              .reasoning = 5,
                                              .total = 1125},
                         .session = TokenUsage{},
                         .cost = 0.25,
                         .sessionCost = 3,
                         .inputCounting = InputCounting::includesCache,
                         .reportedAt = Date{-1.5},
                         .provenance = TelemetryProvenance::reported},
        R"({"model":"gpt-5","provider":"openai","effort":"high","contextUsed":150000,"contextLimit":272000,)"
        R"("latest":{"input":1000,"output":20,"cacheRead":600,"cacheWrite":100,"reasoning":5,"total":1125},)"
        R"("session":{},"cost":0.25,"sessionCost":3,"inputCounting":"includesCache","reportedAt":-1.5,)"
        R"("provenance":"reported"})");
    // Both fields are optional, so an empty identity is a valid record and becomes an empty
    // object.
    expectGolden(ModelIdentity{}, R"({})");
    expectGolden(ModelIdentity{.provider = "anthropic", .model = "opus"},
                 R"({"provider":"anthropic","model":"opus"})");

    // A number in quotes is not converted: "9" is refused as input count, and the path
    // latest.input leads to the nested field.
    expectDecodingFailures({
        {reader<SessionTelemetry>(), R"({"provenance":"reported"})", "No value for the key \"reportedAt\"."},
        {reader<SessionTelemetry>(), R"({"reportedAt":1})", "No value for the key \"provenance\"."},
        {reader<SessionTelemetry>(), R"({"reportedAt":1,"provenance":"guessed"})",
         "provenance: Cannot initialize TelemetryProvenance from invalid String value guessed"},
        {reader<SessionTelemetry>(), R"({"reportedAt":1,"provenance":"derived","latest":{"input":"9"}})",
         "The value at latest.input is not a 64-bit integer."},
    });
}

TEST(RecordJson, HarnessIdentityCapabilitiesAndUsage) {
    expectGolden(HarnessIdentity{{"pi"}, "pi", SpriteVariantID::neutral(), "#3aa89a"},
                 R"({"id":{"rawValue":"pi"},"displayName":"pi","spriteVariant":{"rawValue":"neutral"},)"
                 R"("accentHex":"#3aa89a"})");

    // The smallest form of the capabilities. Plain flags are written even when false, so 22 keys
    // appear although most of the true ones are set by hand below; the seven optional fields have
    // no key here.
    const std::string bare =
        R"({"resolvesApprovals":true,"reportsApprovalRequests":true,"reportsInputRequests":false,)"
        R"("resolvesInputRequests":false,"reportsToolCalls":true,"reportsFilePaths":true,"reportsApprovalDiff":false,)"
        R"("reportsErrors":false,"reportsTokenUsage":true,"reportsUsageLimits":false,"reportsContextCompaction":false,)"
        R"("reportsSessionTitle":false,"reportsAssistantOutput":true,"reportsToolOutput":false,)"
        R"("reportsResumeCommand":true,"discoversExistingSessions":false,"timingFidelity":"nearRealtime",)"
        R"("deliversDecisionReason":true,"declinesInputRequests":false,"requestsCompletionHandoffs":false,)"
        R"("passesThroughRequests":true,"reportsSubagentTree":false})";
    // Flags not named here are false by default, and the text above expects them as false, so a
    // changed default shows up as a mismatch.
    AdapterCapabilities capabilities{.resolvesApprovals = true,
                                     .reportsApprovalRequests = true,
                                     .reportsToolCalls = true,
                                     .reportsFilePaths = true,
                                     .reportsTokenUsage = true,
                                     .reportsAssistantOutput = true,
                                     .reportsResumeCommand = true,
                                     .timingFidelity = TimingFidelity::nearRealtime,
                                     .deliversDecisionReason = true,
                                     .passesThroughRequests = true};
    expectGolden(capabilities, bare);

    // Adds the seven optional fields to the copy. Two of them are set to false on purpose, to
    // check that a false value is written and not treated as unset.
    AdapterCapabilities full = capabilities;
    full.resolutionMechanism = ResolutionMechanism::hookDecision;
    full.reportsToolOutcomes = true;
    full.reportsShellApprovalCommands = false;
    full.protectedFilePathPatterns = std::vector<std::string>{"\\.env$"};
    full.explainsScripts = true;
    full.interruptsTurns = false;
    full.supervisable = true;
    // The ordered type keeps keys in the order they were written, which the comparison below
    // relies on; the plain JSON type sorts them by name.
    const nlohmann::ordered_json written = json::encode(full);
    // The 22 keys of the bare form and the seven optional ones, 29 in all. The optional keys stand
    // among the others at their own positions and are not all added at the end.
    const std::vector<std::string> expectedKeys = {"resolvesApprovals",
                                                   "resolutionMechanism",
                                                   "reportsApprovalRequests",
                                                   "reportsInputRequests",
                                                   "resolvesInputRequests",
                                                   "reportsToolCalls",
                                                   "reportsToolOutcomes",
                                                   "reportsFilePaths",
                                                   "reportsApprovalDiff",
                                                   "reportsShellApprovalCommands",
                                                   "protectedFilePathPatterns",
                                                   "reportsErrors",
                                                   "reportsTokenUsage",
                                                   "reportsUsageLimits",
                                                   "reportsContextCompaction",
                                                   "reportsSessionTitle",
                                                   "reportsAssistantOutput",
                                                   "reportsToolOutput",
                                                   "reportsResumeCommand",
                                                   "discoversExistingSessions",
                                                   "timingFidelity",
                                                   "deliversDecisionReason",
                                                   "declinesInputRequests",
                                                   "requestsCompletionHandoffs",
                                                   "passesThroughRequests",
                                                   "reportsSubagentTree",
                                                   "explainsScripts",
                                                   "interruptsTurns",
                                                   "supervisable"};
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(written["resolutionMechanism"], "hookDecision");
    // Conversion to the plain type sorts the keys, so the decoder is shown to work without the
    // written order. Equality with the full set proves that the optional fields come back as well.
    EXPECT_EQ(json::decode<AdapterCapabilities>(nlohmann::json(written)), full);

    // The first limit has a reset time and the second has none, so resetsAt appears just once in
    // the text. The limits keep their order, and 42.5 keeps its fraction while 100 is written
    // without one.
    UsageLimit weekly{"weekly", "Weekly", 42.5, Date{1000}};
    expectGolden(
        UsageSnapshot{{"claude-code"}, {weekly, {"session", "Session", 100, std::nullopt}}, Date{900}},
        R"({"harness":{"rawValue":"claude-code"},"limits":[{"id":"weekly","label":"Weekly",)"
        R"("usedPercent":42.5,"resetsAt":1000},{"id":"session","label":"Session","usedPercent":100}],)"
        R"("updatedAt":900})");
    expectGolden(UsageSnapshot{{"codex"}, {}, Date{1}},
                 R"({"harness":{"rawValue":"codex"},"limits":[],"updatedAt":1})");
    // The two snapshots differ in their time alone, so equality has to take the time into account.
    EXPECT_NE((UsageSnapshot{{"codex"}, {}, Date{1}}), (UsageSnapshot{{"codex"}, {}, Date{2}}));

    // Both faulty inputs are derived from the valid text, so each has exactly one defect. The
    // removed key was false there, which shows that a missing plain flag is an error and is not
    // read as false.
    nlohmann::json withoutErrors = json::parseJson(bare);
    withoutErrors.erase("reportsErrors");
    nlohmann::json badFidelity = json::parseJson(bare);
    badFidelity["timingFidelity"] = "realTime";
    // The fidelity name "realTime" differs from the known names and is reported after its key. In
    // the last row the path limits[0].usedPercent joins a list index and a field name.
    expectDecodingFailures({
        {reader<AdapterCapabilities>(), withoutErrors.dump(), "No value for the key \"reportsErrors\"."},
        {reader<AdapterCapabilities>(), badFidelity.dump(),
         "timingFidelity: Cannot initialize TimingFidelity from invalid String value realTime"},
        {reader<HarnessIdentity>(),
         R"({"id":"pi","displayName":"pi","spriteVariant":{"rawValue":"n"},"accentHex":"#000000"})",
         "The value at id is not an object."},
        {reader<UsageLimit>(), R"({"id":"w","label":"W"})", "No value for the key \"usedPercent\"."},
        {reader<UsageSnapshot>(), R"({"harness":"pi","limits":[],"updatedAt":1})",
         "The value at harness is not an object."},
        {reader<UsageSnapshot>(),
         R"({"harness":{"rawValue":"pi"},"limits":[{"id":"w","label":"W","usedPercent":"x"}],"updatedAt":1})",
         "The value at limits[0].usedPercent is not a number."},
    });
}

}  // namespace
}  // namespace glim
