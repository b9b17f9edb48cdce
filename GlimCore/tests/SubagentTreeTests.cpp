/*
 * Looks up records, children and descendants in a flat list where each record names its parent.
 * The helpers build such records and reduce results to native identifiers, so that the order can
 * be compared. The root is only an identifier and needs no record. Walks must end and stay free of
 * repeats even when parent links form loops or an identifier occurs twice.
 */
#include "GlimCore/Subagents/SubagentTree.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

SessionID session(std::string native, std::string harness = "claude-code") {
    return SessionID{{std::move(harness)}, std::move(native)};
}

SubagentRecord subagent(std::string id, std::string parent, std::optional<std::string> name = std::nullopt) {
    return SubagentRecord{
        .id = session(std::move(id)), .parent = session(std::move(parent)), .name = std::move(name)};
}

// Keeps order and repeats, so a comparison also catches a wrong walk order or a record returned
// twice.
std::vector<std::string> natives(const std::vector<SubagentRecord>& records) {
    std::vector<std::string> result;
    for (const SubagentRecord& record : records) result.push_back(record.id.native);
    return result;
}

using Names = std::vector<std::string>;

TEST(SubagentTree, EmptyTreeHasNothing) {
    const SubagentTree tree{.root = session("lead")};
    EXPECT_EQ(tree.record(session("lead")), std::nullopt);
    EXPECT_TRUE(tree.children(session("lead")).empty());
    EXPECT_TRUE(tree.descendants(session("lead")).empty());
}

TEST(SubagentTree, LookupsFollowParentLinksBreadthFirst) {
    const SubagentTree tree{.root = session("lead"),
                            .subagents = {subagent("A1", "lead"), subagent("B1", "A1"),
                                          subagent("A2", "lead"), subagent("C1", "B1")}};
    // The walk goes level by level: A2 comes before B1 although B1 is stored earlier, because B1
    // is one level deeper.
    EXPECT_EQ(natives(tree.descendants(session("lead"))), (Names{"A1", "A2", "B1", "C1"}));
    EXPECT_EQ(natives(tree.descendants(session("A1"))), (Names{"B1", "C1"}));
    EXPECT_TRUE(tree.descendants(session("C1")).empty());
    EXPECT_EQ(natives(tree.children(session("lead"))), (Names{"A1", "A2"}));
    EXPECT_EQ(tree.record(session("lead")), std::nullopt);
    EXPECT_EQ(tree.record(session("B1")), subagent("B1", "A1"));
    // Only harness and native identifier together match.
    EXPECT_EQ(tree.record(session("B1", "codex")), std::nullopt);
    EXPECT_TRUE(tree.children(session("lead", "codex")).empty());
}

TEST(SubagentTree, DuplicatesAndLoopsAreTolerated) {
    // The list holds A twice, a record that is its own parent, X and Y as parents of each other,
    // and the root again as a child of A.
    const SubagentTree tree{.root = session("lead"),
                            .subagents = {subagent("A", "lead", "first"), subagent("A", "lead", "second"),
                                          subagent("self", "self"), subagent("X", "Y"), subagent("Y", "X"),
                                          subagent("lead", "A"), subagent("B", "A")}};
    // The first of two records with the same identifier wins, here and in the walk below.
    EXPECT_EQ(tree.record(session("A"))->name, "first");
    const auto below = tree.descendants(session("lead"));
    // A appears once, and the record for lead under A is left out because the walk started there.
    // The other loops are not linked to lead at all.
    EXPECT_EQ(natives(below), (Names{"A", "B"}));
    EXPECT_EQ(below.front().name, "first");
    EXPECT_EQ(natives(tree.descendants(session("self"))), Names{});
    // Y's child is X, where the walk began, so it stops after Y.
    EXPECT_EQ(natives(tree.descendants(session("X"))), (Names{"Y"}));
}

}  // namespace
}  // namespace glim
