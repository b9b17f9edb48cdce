/*
 * Checks how a SubagentTreeReader turns a root transcript path and the subagents folder beside it
 * into one flat, ordered list of records. Each test works on its own copy of a sample tree, so it
 * can add, replace, link or remove files between reads. A meta file is what makes a subagent
 * appear, while its transcript supplies times, task, reply and usage. Reads of one test share a
 * reader, so later calls also show that changed files are noticed.
 */
#include "GlimAdapterClaudeCode/Files/SubagentTreeReader.hpp"
#include "GlimAdapterClaudeCode/tests/ClaudeFixtures.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace glim::claude {
namespace {

using testing::fixturePath;

const HarnessID claudeCode{"claude-code"};
const std::string rootNative = "3b9d2f10-aaaa-4bbb-8ccc-1234567890ab";
const SessionID root{claudeCode, rootNative};

SessionID agent(const std::string& native) {
    return {claudeCode, native};
}

// Gives the identifiers in tree order, and an empty list when there is no tree, so a missing tree
// shows up as a failed comparison.
std::vector<std::string> order(const std::optional<SubagentTree>& tree) {
    std::vector<std::string> ids;
    if (tree)
        for (const SubagentRecord& record : tree->subagents) ids.push_back(record.id.native);
    return ids;
}

// A working copy of the sample tree, so that tests can change it.
class SubagentTreeReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(fixturePath("subagents-root"), directory.path(),
                              std::filesystem::copy_options::recursive);
    }

    std::string subagentPath(const std::string& name) const {
        return directory.path(rootNative + "/subagents/" + name);
    }

    // Must stay declared before the transcript path: members are initialised in this order, and
    // that path is built from this directory.
    glim::testing::TemporaryDirectory directory{"glim-claude-subagents"};
    std::string transcript = directory.path(rootNative + ".jsonl");
    SubagentTreeReader reader;
};

TEST_F(SubagentTreeReaderTest, BuildsRecordsFromMetaFilesAndTranscripts) {
    const std::optional<SubagentTree> tree = reader.tree(root, transcript);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->root, root);
    // The list is ordered by start, not by nesting: c3write at 09:35, a1explore at 09:40, then
    // b2plan, which has no start. A child of another subagent stands in the same flat list and is
    // tied to it only by its parent field.
    const std::vector<SubagentRecord> expected = {
        {.id = agent("c3write"),
         .parent = root,
         .role = "general-purpose",
         .startedAt = ISO8601::parse("2026-03-01T09:35:00Z"),
         .lastActivityAt = ISO8601::parse("2026-03-01T09:36:00Z"),
         .task = "Write the fix",
         .finalReply = "Done."},
        {.id = agent("a1explore"),
         .parent = root,
         .name = "Find round callers",
         .role = "Explore",
         .model = "claude-haiku-4-5",
         .ending = SubagentRecord::Ending::finished,
         // The first line has no timestamp, and the first owner line only white space.
         .startedAt = ISO8601::parse("2026-03-01T09:40:00Z"),
         // The newest assistant line is a tool call: usage from it, the reply from an older one.
         .lastActivityAt = ISO8601::parse("2026-03-01T09:40:30Z"),
         .contextUsed = 320,
         .task = "Find every caller of round()",
         .finalReply = "There are three callers."},
        {.id = agent("b2plan"),
         .parent = agent("a1explore"),
         .role = "Plan",
         .effort = "high",
         .ending = SubagentRecord::Ending::stopped},
    };
    EXPECT_EQ(tree->subagents, expected);
}

TEST_F(SubagentTreeReaderTest, PathsAndFoldersThatGiveNoTree) {
    EXPECT_FALSE(reader.tree(root, directory.path(rootNative + ".json")));
    EXPECT_FALSE(reader.tree(root, ""));
    EXPECT_FALSE(reader.tree(root, directory.path("other.jsonl")));
    // Neither file makes a record: one is a transcript without a meta file, the other a meta file
    // whose name leaves nothing between \"agent-\" and \".meta.json\". A folder without records
    // gives no tree instead of an empty one.
    std::filesystem::create_directories(directory.path("lonely/subagents"));
    std::ofstream(directory.path("lonely/subagents/agent-x.jsonl")) << "{}\n";
    std::ofstream(directory.path("lonely/subagents/agent-.meta.json")) << "{}\n";
    EXPECT_FALSE(reader.tree(root, directory.path("lonely.jsonl")));
}

TEST_F(SubagentTreeReaderTest, RebuildsARecordWhenOneOfItsFilesChanges) {
    // This first read lets the reader see b2plan without a task, so that the next one has an
    // earlier result to replace.
    EXPECT_FALSE(reader.tree(root, transcript)->record(agent("b2plan"))->task);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader looks at it again.
    std::ofstream(subagentPath("agent-b2plan.jsonl"))
        << R"({"type":"user","message":{"role":"user","content":"Plan the change"},"timestamp":"2026-03-01T09:30:00Z"})"
        << '\n';
    const std::optional<SubagentTree> tree = reader.tree(root, transcript);
    EXPECT_EQ(tree->record(agent("b2plan"))->task, "Plan the change");
    // The new transcript also brings a start of 09:30, which moves b2plan from last place to
    // first.
    EXPECT_EQ(order(tree), (std::vector<std::string>{"b2plan", "c3write", "a1explore"}));

    // An unreadable meta file gives no record, and keeps giving none until it changes.
    std::ofstream(subagentPath("agent-d4broken.meta.json")) << R"({"description":"Mended"})";
    EXPECT_EQ(reader.tree(root, transcript)->record(agent("d4broken"))->name, "Mended");
    std::filesystem::remove(subagentPath("agent-d4broken.meta.json"));
    // Removing the meta file removes the record; the one built a moment ago must not linger.
    EXPECT_FALSE(reader.tree(root, transcript)->record(agent("d4broken")));
}

TEST_F(SubagentTreeReaderTest, RecordsWithoutAStartComeLastOrderedByIdentifier) {
    // A meta file holding an empty object is enough for a record, but without a transcript it has
    // no start.
    for (const char* name : {"zz", "aa", "mm"})
        std::ofstream(subagentPath(std::string("agent-") + name + ".meta.json")) << "{}";
    // The same start as c3write: ordered by identifier.
    std::ofstream(subagentPath("agent-b0same.jsonl")) << R"({"timestamp":"2026-03-01T09:35:00Z"})" << '\n';
    std::ofstream(subagentPath("agent-b0same.meta.json")) << "{}";
    // b0same and c3write share 09:35 and fall back to their identifiers, a1explore follows at
    // 09:40, and the four without a start close the list in alphabetical order.
    EXPECT_EQ(order(reader.tree(root, transcript)),
              (std::vector<std::string>{"b0same", "c3write", "a1explore", "aa", "b2plan", "mm", "zz"}));
}

TEST_F(SubagentTreeReaderTest, LinkedFilesAreNotFollowed) {
    // The transcript keeps its content but is now reached through a link, while c3write's meta
    // file stays a regular file.
    std::filesystem::rename(subagentPath("agent-c3write.jsonl"), directory.path("elsewhere.jsonl"));
    std::filesystem::create_symlink(directory.path("elsewhere.jsonl"), subagentPath("agent-c3write.jsonl"));
    std::filesystem::create_symlink(subagentPath("agent-a1explore.meta.json"),
                                    subagentPath("agent-linked.meta.json"));
    const std::optional<SubagentTree> tree = reader.tree(root, transcript);
    // A linked meta file gives no record at all; a linked transcript only costs the record what
    // the transcript would have supplied, leaving the role from the meta file.
    EXPECT_FALSE(tree->record(agent("linked")));
    EXPECT_EQ(tree->record(agent("c3write")),
              (SubagentRecord{.id = agent("c3write"), .parent = root, .role = "general-purpose"}));
}

TEST_F(SubagentTreeReaderTest, CutLinesAtTheWindowEdgesAreIgnoredAndLongTextsAreCut) {
    // One line is 1030 bytes, so the 400 copies below put 412,000 bytes between the line with the
    // task and the line with the reply.
    const std::string padding = R"({"type":"progress","data":")" + std::string(1000, 'p') + "\"}\n";
    std::ofstream out(subagentPath("agent-f6long.jsonl"), std::ios::binary);
    out << R"({"type":"user","message":{"content":")" << std::string(700, 't')
        << R"("},"timestamp":"2026-03-01T08:00:00Z"})" << '\n';
    for (int i = 0; i < 400; ++i) out << padding;
    out << R"({"type":"assistant","message":{"content":[{"type":"text","text":")" << std::string(2500, 'r')
        << R"("}],"usage":{"input_tokens":1.5,"cache_read_input_tokens":7}},"timestamp":"2026-03-01T08:30:00Z"})"
        << '\n';
    out.close();
    std::ofstream(subagentPath("agent-f6long.meta.json")) << "{}";

    const std::optional<SubagentRecord> record = reader.tree(root, transcript)->record(agent("f6long"));
    ASSERT_TRUE(record);
    // The limits are 600 characters for a task and 2000 for a reply, with an ellipsis added after
    // the cut: 700 and 2500 characters went in.
    EXPECT_EQ(record->task, std::string(600, 't') + "\u2026");
    EXPECT_EQ(record->finalReply, std::string(2000, 'r') + "\u2026");
    // A count that is not a whole number is left out of the sum.
    EXPECT_EQ(record->contextUsed, 7);
    EXPECT_EQ(record->startedAt, ISO8601::parse("2026-03-01T08:00:00Z"));
    EXPECT_EQ(record->lastActivityAt, ISO8601::parse("2026-03-01T08:30:00Z"));

    // A head that ends mid-line drops that line; a tail that starts mid-line drops that one.
    std::ofstream edge(subagentPath("agent-g7edge.jsonl"), std::ios::binary);
    const std::string head = R"({"type":"progress"})"
                             "\n";
    // This line is sized to straddle the end of the head window. Its 37 opening bytes and the
    // filler end 23 bytes before the limit, and the 38 closing bytes run 15 past it, so the cut
    // falls inside the timestamp.
    edge << head << R"({"type":"user","message":{"content":")"
         << std::string(SubagentTreeReader::headBytes - head.size() - 60, 'h')
         << R"("},"timestamp":"2026-03-01T07:00:00Z"})" << '\n';
    edge
        << R"({"type":"assistant","message":{"content":"tail start"},"timestamp":"2026-03-01T07:10:00Z","pad":")"
        << std::string(SubagentTreeReader::tailBytes, 'q') << "\"}\n";
    edge.close();
    std::ofstream(subagentPath("agent-g7edge.meta.json")) << "{}";
    const std::optional<SubagentRecord> cut = reader.tree(root, transcript)->record(agent("g7edge"));
    // The record itself still exists, because the meta file can be read; only the fields from the
    // two cut lines are missing.
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->task);
    EXPECT_FALSE(cut->startedAt);
    EXPECT_FALSE(cut->finalReply);
    EXPECT_FALSE(cut->lastActivityAt);
}

}  // namespace
}  // namespace glim::claude
