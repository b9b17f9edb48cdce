/*
 * Checks that one line of a session file decodes into a record, or into nothing when the line
 * isn't valid JSON or a known member has the wrong type. The first two tests fix how values are
 * read, and the last feeds in bad lines that must give an empty result.
 */
#include <gtest/gtest.h>

#include <string>

#include "GlimAdapterPi/Files/PiSessionRecord.hpp"

namespace glim::pi {
namespace {

TEST(PiSessionRecord, DecodesTheMembersItNames) {
    const std::optional<PiSessionRecord> record = PiSessionRecord::decode(
        R"({"type":"message","id":"x","extra":[1,{"a":[true,false,null]},-2.5e-3],"message":{"role":"assistant",)"
        R"("content":[{"type":"text","text":"a\"b\\c\/d\n\u00e9\ud83d\ude00"},{"type":"toolCall","arguments":{"c":"rm"}}],)"
        R"("provider":"loopback","model":"test","usage":{"input":800,"output":20,"cacheRead":200,"cacheWrite":0,)"
        R"("totalTokens":1020,"cost":{"input":0,"total":0.25}},"stopReason":"stop"}})"
        "\r");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, "message");
    ASSERT_TRUE(record->message);
    EXPECT_EQ(record->message->role, "assistant");
    EXPECT_EQ(record->message->provider, "loopback");
    ASSERT_TRUE(record->message->usage);
    EXPECT_EQ(record->message->usage->input, 800);
    EXPECT_EQ(record->message->usage->totalTokens, 1020);
    EXPECT_EQ(record->message->usage->cost->total, 0.25);
    ASSERT_EQ(record->message->content->size(), 2u);
    EXPECT_EQ((*record->message->content)[0].text, "a\"b\\c/d\n\u00e9\U0001F600");
    EXPECT_EQ((*record->message->content)[1].type, "toolCall");
    EXPECT_FALSE((*record->message->content)[1].text);
    EXPECT_EQ(record->assistantText(), "a\"b\\c/d\n\u00e9\U0001F600");
}

TEST(PiSessionRecord, NullIsAbsentAndTheLastDuplicateWins) {
    // A null leaves the member unset, so the type comes from the second entry.
    const std::optional<PiSessionRecord> record = PiSessionRecord::decode(
        R"({"type":null,"type":"model_change","modelId":"a","modelId":"b","message":null,"provider":null})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, "model_change");
    EXPECT_EQ(record->modelId, "b");
    EXPECT_FALSE(record->message);
    EXPECT_FALSE(record->provider);
}

// Lines a damaged or hostile file may hold: none decodes, none hangs or crashes.
TEST(PiSessionRecord, RefusesWhatIsNotSuchARecord) {
    // Token counts must be written as integers: 1e3 is refused though it equals 1000, and twenty
    // nines don't fit 64 bits. Bad text in members the record doesn't use counts too, as with the
    // lone byte C3. The last line is balanced JSON, so it is the nesting of 100000 levels that
    // rules it out, not the syntax.
    const std::string cases[] = {
        "",
        "[]",
        "\"text\"",
        R"({"type":1})",
        R"({"message":"text"})",
        R"({"message":{"content":"not blocks"}})",
        R"({"message":{"content":["not an object"]}})",
        R"({"message":{"usage":{"input":1.5}}})",
        R"({"message":{"usage":{"input":1e3}}})",
        R"({"message":{"usage":{"input":99999999999999999999}}})",
        R"({"message":{"usage":{"cost":{"total":"1"}}}})",
        R"({"type":"message"} trailing)",
        R"({"type":"message",})",
        R"({"type":"mess)",
        "{\"type\":\"a\tb\"}",
        "{\"type\":\"\xff\"}",
        "{\"other\":\"\xc3\"}",
        R"({"type":"\ud800"})",
        R"({"type":"\udc00x"})",
        R"({"type":"\x41"})",
        R"({"n":01})",
        R"({"n":-})",
        R"({"n":1.})",
        R"({"n":tru})",
        std::string(100000, '['),
        "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
    };
    for (const std::string& line : cases) EXPECT_FALSE(PiSessionRecord::decode(line)) << line.substr(0, 80);
}

}  // namespace
}  // namespace glim::pi
