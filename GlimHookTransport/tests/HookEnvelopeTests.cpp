/*
 * Checks the text form of a recorded hook event, both the writing of a spool line and the reading
 * of such a line into an envelope. The spool side keeps the payload as ordered JSON, the envelope
 * side turns it into typed fields, and one test joins them by parsing what spoolLine wrote. Golden
 * strings fix member names, order and time format.
 */
#include "GlimHookTransport/Messages/HookEnvelope.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks {
namespace {

// For literals known to parse only, as the result is dereferenced unchecked.
Date at(std::string_view text) {
    return *ISO8601::parse(text);
}

// Given in lower case but expected in upper case in the written lines.
const UUID eventID = *UUID::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");

TEST(SpoolRecord, GoldenLineKeepsThePayloadAsReceived) {
    // The payload would suffer from sorted members or from numbers held as doubles: "z" stands
    // before "command", and 18446744073709551615 is the largest unsigned 64-bit value, which a
    // double cannot hold exactly.
    const SpoolRecord record{
        .eventID = eventID,
        .receivedAt = at("2026-03-01T09:30:00.250Z"),
        .payload = json::parseOrderedJson(
            R"({"session_id":"s1","hook_event_name":"PreToolUse","cwd":"/work/a",)"
            R"("tool_input":{"z":1,"command":"ls /tmp\nwc"},"big":18446744073709551615,)"
            R"("neg":-9223372036854775808,"ratio":0.5,"whole":3.0,"unknown":{"nested":[1,"\/x",null,{}]}})"),
        .answeredLive = false,
    };
    // Values are kept, but two spellings change: 3.0 is written as 3 and "\/x" as "/x". A false
    // answeredLive leaves no member.
    const std::string expected =
        R"({"event_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","received_at":"2026-03-01T09:30:00.250Z",)"
        R"("payload":{"session_id":"s1","hook_event_name":"PreToolUse","cwd":"/work/a",)"
        R"("tool_input":{"z":1,"command":"ls /tmp\nwc"},"big":18446744073709551615,)"
        R"("neg":-9223372036854775808,"ratio":0.5,"whole":3,"unknown":{"nested":[1,"/x",null,{}]}}})"
        "\n";
    const std::string line = spoolLine(record);
    EXPECT_EQ(line, expected);
    // The line feed inside the command stays escaped, so the only raw one is the last byte and one
    // record is one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);

    SpoolRecord answered = record;
    answered.answeredLive = true;
    const std::string answeredLine = spoolLine(answered);
    EXPECT_TRUE(answeredLine.ends_with(R"(}},"answered_live":true})"
                                       "\n"))
        << answeredLine;
}

TEST(HookEnvelope, SpoolLinesDecodeIntoEnvelopes) {
    const std::string line = spoolLine(SpoolRecord{
        .eventID = eventID,
        .receivedAt = at("2026-03-01T09:30:00.250Z"),
        .payload = json::parseOrderedJson(R"({"hook_event_name":"Stop","session_id":"s1","other":[1]})"),
        .answeredLive = true,
    });
    const HookEnvelope envelope = parseHookEnvelope(std::string_view(line).substr(0, line.size() - 1));
    // The event ID comes back as text in the written upper case. No member of the line carries the
    // delivery, so live is what parsing gives by itself.
    EXPECT_EQ(envelope, (HookEnvelope{
                            .eventID = "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                            .receivedAt = at("2026-03-01T09:30:00.250Z"),
                            .payload = HookPayload{.hookEventName = "Stop", .sessionID = "s1"},
                            .delivery = Delivery::live,
                            .answeredLive = true,
                        }));
}

TEST(HookEnvelope, GoldenEncodingAndLenientTimes) {
    const HookEnvelope envelope{
        .eventID = std::nullopt,
        .receivedAt = at("2026-03-01T09:30:00Z"),
        .payload = HookPayload{.hookEventName = "Notification", .sessionID = "s/2", .message = "hi"},
    };
    // The absent event ID leaves no member, not a null, and a whole second is still written with
    // .000.
    const std::string golden =
        R"({"received_at":"2026-03-01T09:30:00.000Z","payload":{"hook_event_name":"Notification",)"
        R"("session_id":"s/2","message":"hi"}})";
    EXPECT_EQ(json::writeJson(toJson(envelope), json::JsonStyle{.slashes = json::Slashes::plain}), golden);
    EXPECT_EQ(parseHookEnvelope(golden), envelope);
    // Written by other programs: no fraction, members in another order, unknown members.
    const HookEnvelope other = parseHookEnvelope(
        R"({"payload":{"session_id":"s/2","hook_event_name":"Notification","message":"hi","x":1},)"
        R"("received_at":"2026-03-01T09:30:00Z","note":"extra"})");
    EXPECT_EQ(other, envelope);
    // A missing flag stays nullopt, which keeps "not stated" apart from false.
    EXPECT_EQ(other.answeredLive, std::nullopt);
}

TEST(HookEnvelope, MalformedRecordsFail) {
    // Optional members may be left out, but one of the wrong type fails the whole record, as with
    // the number in event_id or "yes" in answered_live. A time must be text that parses, so both
    // "yesterday" and a bare number are refused, and a payload of "{}" in quotes is a string, not
    // an object.
    const std::vector<const char*> lines = {
        "",
        "not json",
        R"(["payload"])",
        R"({"payload":{"hook_event_name":"E","session_id":"S"}})",
        R"({"received_at":"2026-03-01T09:30:00Z"})",
        R"({"received_at":"yesterday","payload":{"hook_event_name":"E","session_id":"S"}})",
        R"({"received_at":794050200,"payload":{"hook_event_name":"E","session_id":"S"}})",
        R"({"received_at":"2026-03-01T09:30:00Z","payload":{"session_id":"S"}})",
        R"({"received_at":"2026-03-01T09:30:00Z","payload":"{}"})",
        R"({"received_at":"2026-03-01T09:30:00Z","payload":{"hook_event_name":"E","session_id":"S","tool_input":"x"}})",
        R"({"event_id":1,"received_at":"2026-03-01T09:30:00Z","payload":{"hook_event_name":"E","session_id":"S"}})",
        R"({"received_at":"2026-03-01T09:30:00Z","payload":{"hook_event_name":"E","session_id":"S"},"answered_live":"yes"})",
    };
    for (const char* line : lines) EXPECT_THROW(parseHookEnvelope(line), DecodingError) << line;
}

}  // namespace
}  // namespace glim::hooks
