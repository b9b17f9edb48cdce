/*
 * Checks what PiSessionUsage reads out of session logs: file lookup, token and cost totals, model,
 * context window and replies. Small string builders assemble JSON records, the Sessions fixture
 * writes them as lines of a file in a temporary folder, and the tests query that folder by session
 * id. Several tests rewrite one file and expect the next query to show the new content, so a
 * result kept from an earlier read would fail them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimAdapterPi/Files/PiSessionUsage.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi {
namespace {

using glim::testing::TemporaryDirectory;

// One fixed moment handed to the telemetry and reply queries, so no expectation depends on the
// clock.
const Date at = Date::fromUnixSeconds(1798720000);

// Content is pasted between the array brackets unescaped, so several blocks must arrive already
// joined by commas. An empty usage leaves the key out altogether, and extra must hold at least one
// member because a comma precedes it.
std::string assistant(const std::string& content, const std::string& usage = "",
                      const std::string& extra = R"("provider":"loopback","model":"test")") {
    std::string line =
        R"({"type":"message","message":{"role":"assistant","content":[)" + content + "]," + extra;
    if (!usage.empty()) line += R"(,"usage":)" + usage;
    return line + "}}";
}
// The value is not escaped: a line feed inside the JSON text has to be passed as a backslash and
// an n, as Replies does.
std::string text(const std::string& value) {
    return R"({"type":"text","text":")" + value + R"("})";
}
// A content block to be wrapped by assistant(), whereas user below is a complete record.
const std::string toolCall = R"({"type":"toolCall","id":"c","name":"bash","arguments":{}})";
const std::string user =
    R"({"type":"message","message":{"role":"user","content":[{"type":"text","text":"hi"}]}})";

// One folder serves as sessions root and as home of both model lists. Root must stay declared
// before lists, whose initialisers call root.path(). The list files do not exist until a test
// writes them.
struct Sessions {
    TemporaryDirectory root{"glim-pi-usage"};
    PiSessionUsage::ModelLists lists{.storePath = root.path("models-store.json"),
                                     .modelsPath = root.path("models.json")};

    std::string write(const std::string& relative, const std::vector<std::string>& lines) const {
        // Names such as a/b/deep_xyz.jsonl need their folders in place before the file can be
        // written.
        std::filesystem::create_directories(std::filesystem::path(root.path(relative)).parent_path());
        std::string contents;
        for (const std::string& line : lines) contents += line + "\n";
        return root.write(relative, contents);
    }
    // The default id fits the files named s_abc.jsonl, where the id follows the last underscore.
    std::optional<SessionTelemetry> telemetry(const std::string& native = "abc") const {
        return PiSessionUsage::telemetry(native, root.path(), lists, at);
    }
};

TEST(PiSessionUsage, SessionFileLookup) {
    Sessions sessions;
    sessions.write("sub/2026_abc.jsonl", {user});
    EXPECT_EQ(PiSessionUsage::sessionFile("abc", sessions.root.path()),
              sessions.root.path("sub/2026_abc.jsonl"));
    // Both files now end in _abc, and the one directly in the root wins over the one in a
    // subfolder.
    sessions.write("top_abc.jsonl", {user});
    EXPECT_EQ(PiSessionUsage::sessionFile("abc", sessions.root.path()), sessions.root.path("top_abc.jsonl"));
    // One folder down is searched, two are not.
    sessions.write("a/b/deep_xyz.jsonl", {user});
    EXPECT_FALSE(PiSessionUsage::sessionFile("xyz", sessions.root.path()));
    // The extension is compared with its case, so .JSONL is not a session file.
    sessions.write("upper_QQ.JSONL", {user});
    EXPECT_FALSE(PiSessionUsage::sessionFile("QQ", sessions.root.path()));
    EXPECT_FALSE(PiSessionUsage::sessionFile("", sessions.root.path()));
    // A root that does not exist yields no result instead of an exception.
    EXPECT_FALSE(PiSessionUsage::sessionFile("abc", sessions.root.path("missing")));
}

// Used context is input plus cache: 1000 + 200 = 1200, and 800 + 200 + 0 = 1000 with the 20 output
// tokens left out. With output alone the value is absent, not 0.
TEST(PiSessionUsage, ContextUsedCountsInputAndCache) {
    const struct {
        std::string usage;
        std::optional<std::int64_t> used;
    } cases[] = {
        {R"({"input":1000,"cacheRead":200})", 1200},
        {R"({"input":800,"cacheRead":200,"cacheWrite":0,"output":20})", 1000},
        {R"({"output":20})", std::nullopt},
    };
    for (const auto& row : cases) {
        Sessions sessions;
        sessions.write("s_abc.jsonl", {assistant(text("x"), row.usage)});
        const std::optional<SessionTelemetry> telemetry = sessions.telemetry();
        ASSERT_TRUE(telemetry) << row.usage;
        EXPECT_EQ(telemetry->contextUsed, row.used) << row.usage;
    }
}

TEST(PiSessionUsage, CostsAndTotals) {
    Sessions sessions;
    // The user record's 99 must not be counted: input is 10 + 5 = 15, output 1, and session cost
    // 0.5 + 0 = 0.5.
    sessions.write("s_abc.jsonl", {assistant(text("a"), R"({"input":10,"cost":{"total":0.5}})"),
                                   R"({"type":"message","message":{"role":"user","usage":{"input":99}}})",
                                   assistant(text("b"), R"({"input":5,"output":1,"cost":{"total":0}})"),
                                   R"({"type":"thinking_level_change","thinkingLevel":"high"})"});
    const std::optional<SessionTelemetry> telemetry = sessions.telemetry();
    ASSERT_TRUE(telemetry);
    EXPECT_FALSE(telemetry->cost);
    EXPECT_EQ(telemetry->sessionCost, 0.5);
    EXPECT_EQ(telemetry->session, (TokenUsage{.input = 15, .output = 1}));
    EXPECT_EQ(telemetry->effort, "high");
}

TEST(PiSessionUsage, ModelSources) {
    Sessions sessions;
    sessions.write("s_abc.jsonl",
                   {assistant(text("a"), R"({"input":1})", R"("provider":"p","model":"from-message")")});
    EXPECT_EQ(sessions.telemetry()->model, "from-message");
    // The change comes first in the file and the reply after it names another model, yet the
    // change decides both model and provider.
    sessions.write("s_abc.jsonl",
                   {R"({"type":"model_change","provider":"q","modelId":"from-change"})",
                    assistant(text("a"), R"({"input":1})", R"("provider":"p","model":"newer")")});
    EXPECT_EQ(sessions.telemetry()->model, "from-change");
    EXPECT_EQ(sessions.telemetry()->provider, "q");
    // No usage anywhere: the first model change alone, as reported.
    std::vector<std::string> lines = {R"({"type":"model_change","provider":"q","modelId":"first"})",
                                      R"({"type":"thinking_level_change","thinkingLevel":"off"})"};
    // About 340 KB of user turns separate the change from the end of the file, so reading only a
    // short tail would miss it.
    for (int index = 0; index < 4000; ++index) lines.push_back(user);
    sessions.write("s_abc.jsonl", lines);
    const std::optional<SessionTelemetry> reported = sessions.telemetry();
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->model, "first");
    EXPECT_EQ(reported->effort, "off");
    EXPECT_FALSE(reported->latest);
    EXPECT_FALSE(reported->contextUsed);
    EXPECT_EQ(reported->provenance, TelemetryProvenance::reported);
    // A log with neither usage nor a model change has no telemetry at all.
    sessions.write("s_abc.jsonl", {user});
    EXPECT_FALSE(sessions.telemetry());
}

TEST(PiSessionUsage, ContextWindowFromTheStoreElseModelsJson) {
    Sessions sessions;
    sessions.write("s_abc.jsonl", {assistant(text("a"), R"({"input":1})")});
    // The limit is found by provider and model id, here the loopback and test that assistant()
    // writes by default. This file nests its providers under a key, the store has them at the top
    // level.
    sessions.root.write(
        "models.json",
        R"({"providers":{"loopback":{"models":[{"id":"other"},{"id":"test","contextWindow":32000}]}}})");
    EXPECT_EQ(sessions.telemetry()->contextLimit, 32000);
    sessions.root.write("models-store.json",
                        R"({"loopback":{"models":[{"id":"test","contextWindow":64000}]}})");
    EXPECT_EQ(sessions.telemetry()->contextLimit, 64000);
    // A store entry of the wrong type does not fall back to the 32000 still present in
    // models.json.
    sessions.root.write("models-store.json", R"({"loopback":{"models":"wrong"}})");
    EXPECT_FALSE(sessions.telemetry()->contextLimit);
}

TEST(PiSessionUsage, Replies) {
    Sessions sessions;
    // Text blocks are joined by a line feed and the tool call between them is dropped.
    sessions.write("s_abc.jsonl", {assistant(text("one") + "," + toolCall + "," + text("two"))});
    EXPECT_EQ(PiSessionUsage::finalReply("abc", sessions.root.path(), at)->text, "one\ntwo");
    // A user turn after the reply means there is no final reply, while the latest reply is still
    // found.
    sessions.write("s_abc.jsonl", {assistant(text("earlier")), user});
    EXPECT_FALSE(PiSessionUsage::finalReply("abc", sessions.root.path(), at));
    EXPECT_EQ(PiSessionUsage::latestReply("abc", sessions.root.path(), at, 2000)->text, "earlier");
    // The opposite case: a newest assistant record without text blanks latestReply, but finalReply
    // goes back to the earlier one.
    sessions.write("s_abc.jsonl", {assistant(text("earlier")), assistant(toolCall)});
    EXPECT_FALSE(PiSessionUsage::latestReply("abc", sessions.root.path(), at, 2000));
    EXPECT_EQ(PiSessionUsage::finalReply("abc", sessions.root.path(), at)->text, "earlier");
    // Blocks holding only white space count as no reply.
    sessions.write("s_abc.jsonl", {assistant(text("  ") + "," + text("\\n"))});
    EXPECT_FALSE(PiSessionUsage::finalReply("abc", sessions.root.path(), at));
    sessions.write("s_abc.jsonl",
                   {R"({"type":"message","message":{"role":"assistant","content":"not blocks"}})"});
    EXPECT_FALSE(PiSessionUsage::latestReply("abc", sessions.root.path(), at, 2000));
    sessions.write("s_abc.jsonl", {assistant(text("abcdefgh"))});
    // The limit of 3 must shorten the text and keep its start; how the cut end looks is left open.
    const std::string cut = PiSessionUsage::latestReply("abc", sessions.root.path(), at, 3)->text;
    EXPECT_NE(cut, "abcdefgh");
    EXPECT_TRUE(cut.starts_with("ab")) << cut;
}

TEST(PiSessionUsage, SumsSaturateInsteadOfOverflowing) {
    Sessions sessions;
    // This is 807 below INT64_MAX, so one value fits and adding the second would overflow a signed
    // 64-bit sum.
    const std::string huge = R"({"input":9223372036854775000})";
    sessions.write("s_abc.jsonl", {assistant(text("a"), huge), assistant(text("b"), huge)});
    EXPECT_EQ(PiSessionUsage::totals(sessions.root.path("s_abc.jsonl")).usage->input, INT64_MAX);
}

}  // namespace
}  // namespace glim::pi
