/*
 * Builds snapshots by hand and checks what they derive: the merged request list, the state shown
 * for an agent, counts, the overall glyph, floors, owed work and equality. The helpers fill in
 * fixed defaults, and snapshotOf stores the same time and stall threshold in the snapshot, so
 * whether an agent counts as stale depends on the last event a test gives it. Table-driven tests
 * print the case name on failure. The last test covers the text form of the glyph states.
 */
#include "GlimCore/Store/Snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

// Ages are written as offsets from this value, so now.advanced(-61) is 99,939.
const Date now{100'000};
// An age of exactly 60 still counts as fresh and 61 is stale; the ShownState cases pin both sides
// of that edge.
constexpr double threshold = 60;

SessionID session(const std::string& native) {
    return {{"codex"}, native};
}

// With the default lastEvent the agent has age zero and is fresh. A null repository leaves
// repositoryRoot unset, and then the agent's floor comes from its working directory.
Agent agent(const std::string& native, AgentState state, Date lastEvent = now,
            const char* directory = "file:///work/app", const char* repository = nullptr) {
    SessionInfo info{
        .id = session(native), .workingDirectory = sys::parseUrl(directory).value(), .startedAt = Date{0}};
    if (repository) info.repositoryRoot = sys::parseUrl(repository).value();
    return Agent(info, HarnessID{"codex"}, SpriteVariantID::neutral(), std::move(state), lastEvent);
}

AgentState working() {
    return {AgentState::Working{Activity::typing}};
}
AgentState idle() {
    return {AgentState::Idle{}};
}
AgentState errored() {
    return {AgentState::Errored{{.summary = "Crashed"}}};
}
AgentState unknown() {
    return {AgentState::Unknown{}};
}

// The number becomes the request time, which decides the place of approvals and questions when
// they are merged.
ApprovalRequest approval(const std::string& id, const std::string& native, double at) {
    return ApprovalRequest{
        .id = {id}, .session = session(native), .operation = "rm -rf build", .requestedAt = Date{at}};
}

InputRequest question(const std::string& id, const std::string& native, double at) {
    return InputRequest{.id = {id}, .session = session(native), .requestedAt = Date{at}};
}

Snapshot snapshotOf(std::vector<Agent> agents, std::vector<ApprovalRequest> approvals = {},
                    std::vector<InputRequest> questions = {}) {
    Snapshot snapshot{.approvals = std::move(approvals),
                      .inputRequests = std::move(questions),
                      .generatedAt = now,
                      .stallThreshold = threshold};
    // Wraps each agent in its own SharedValue, so two calls with equal agents give equal contents
    // behind different pointers. The equality test depends on this.
    for (Agent& value : agents) snapshot.agents.emplace_back(std::move(value));
    return snapshot;
}

// Reduces approvals and questions to their bare id text, so one list of strings can check the
// order across both kinds.
std::vector<std::string> ids(const std::vector<PendingRequest>& requests) {
    std::vector<std::string> result;
    for (const PendingRequest& request : requests) result.push_back(request.id().description());
    return result;
}

TEST(Snapshot, EmptySnapshot) {
    const Snapshot empty = snapshotOf({});
    EXPECT_TRUE(empty.pendingRequests().empty());
    EXPECT_EQ(empty.pendingCount(), 0u);
    EXPECT_EQ(empty.blockedCount(), 0u);
    // Counts cannot be negative, so a sum of zero proves that the four of them are zero.
    EXPECT_EQ(empty.workingCount() + empty.erroredCount() + empty.idleCount() + empty.unknownCount(), 0u);
    EXPECT_EQ(empty.glyphState(), GlyphState::quiet);
    EXPECT_TRUE(empty.projectPaths().empty());
    EXPECT_TRUE(empty.floorSummaries().empty());
}

TEST(Snapshot, PendingRequestsMergeKeepsEachListsOrderAndPutsApprovalsFirstOnTies) {
    struct Case {
        const char* name;
        std::vector<ApprovalRequest> approvals;
        std::vector<InputRequest> questions;
        std::vector<std::string> expected;
    };
    // The merge compares the heads of the two lists and never sorts within a list. With approvals
    // at 300 and 100 and a question at 200, q goes first because 200 is before 300, then a1 and a2
    // follow in stored order; a full sort would give a2, q, a1. In the interleaved case a2 and q2
    // tie at 3 and the approval wins.
    const std::vector<Case> cases = {
        {"equal times: approval first", {approval("a", "s", 36000)}, {question("q", "s", 36000)}, {"a", "q"}},
        {"earlier question first", {approval("a", "s", 36000)}, {question("q", "s", 35940)}, {"q", "a"}},
        {"approvals out of date order stay in stored order",
         {approval("a1", "s", 300), approval("a2", "s", 100)},
         {question("q", "s", 200)},
         {"q", "a1", "a2"}},
        {"questions only", {}, {question("q1", "s", 5), question("q2", "s", 1)}, {"q1", "q2"}},
        {"interleaved",
         {approval("a1", "s", 1), approval("a2", "s", 3)},
         {question("q1", "s", 2), question("q2", "s", 3)},
         {"a1", "q1", "a2", "q2"}},
    };
    for (const Case& c : cases) {
        const Snapshot snapshot = snapshotOf({}, c.approvals, c.questions);
        EXPECT_EQ(ids(snapshot.pendingRequests()), c.expected) << c.name;
        // The count must agree with the length of the merged list.
        EXPECT_EQ(snapshot.pendingCount(), c.expected.size()) << c.name;
    }
}

TEST(Snapshot, ShownState) {
    Agent compacting = agent("s", idle());
    compacting.compaction = ContextCompaction{.startedAt = now};
    // Its compaction also starts at now, but the last event is 61 old. The expected unknown state
    // shows that staleness is judged by the last event and not by the start of the compaction.
    Agent compactingStale = agent("s", idle(), now.advanced(-61));
    compactingStale.compaction = ContextCompaction{.startedAt = now};
    // At 50 this approval is later than the question at 10, so with both pending the agent is
    // blocked on the question.
    const ApprovalRequest older = approval("a-old", "s", 50);
    const InputRequest earliest = question("q-first", "s", 10);

    struct Case {
        const char* name;
        Agent agent;
        std::vector<ApprovalRequest> approvals;
        std::vector<InputRequest> questions;
        AgentState expected;
    };
    // Age turns working and compacting into unknown but leaves idle alone, even at 600. A pending
    // request outranks the agent's own error, and Blocked carries the first request in merge
    // order. Requests are matched by session, so one for "other" changes nothing here.
    const std::vector<Case> cases = {
        {"fresh working", agent("s", working(), now.advanced(-60)), {}, {}, working()},
        {"stale working shows unknown", agent("s", working(), now.advanced(-61)), {}, {}, unknown()},
        {"stale idle stays idle", agent("s", idle(), now.advanced(-600)), {}, {}, idle()},
        {"compacting shows thinking", compacting, {}, {}, {AgentState::Working{Activity::thinking}}},
        {"stale compaction shows unknown", compactingStale, {}, {}, unknown()},
        {"own error without requests", agent("s", errored()), {}, {}, errored()},
        {"pending request before own error",
         agent("s", errored()),
         {older},
         {},
         {AgentState::Blocked{{older}}}},
        {"first request in merge order",
         agent("s", idle()),
         {older},
         {earliest},
         {AgentState::Blocked{{earliest}}}},
        {"requests of other sessions do not count",
         agent("s", idle()),
         {approval("x", "other", 1)},
         {},
         idle()},
    };
    for (const Case& c : cases) {
        const Snapshot snapshot = snapshotOf({c.agent}, c.approvals, c.questions);
        EXPECT_EQ(snapshot.shownState(c.agent), c.expected) << c.name;
    }
}

TEST(Snapshot, GlyphStateAndCounts) {
    struct Case {
        const char* name;
        Snapshot snapshot;
        GlyphState glyph;
        // The rows below fill these by position, so their numbers must keep this order.
        std::size_t blocked, working, errored, idle, unknown;
    };
    // Counts follow the shown state, so a stale working agent is counted as unknown and the glyph
    // goes quiet. The first row has one idle agent and a request for a session without an agent:
    // it counts one blocked and one idle, and the glyph is still blocked.
    const std::vector<Case> cases = {
        {"request of a session without agent", snapshotOf({agent("s", idle())}, {approval("a", "gone", 1)}),
         GlyphState::blocked, 1, 0, 0, 1, 0},
        {"errored beats working", snapshotOf({agent("e", errored()), agent("w", working())}),
         GlyphState::errored, 0, 1, 1, 0, 0},
        {"working", snapshotOf({agent("w", working()), agent("u", unknown())}), GlyphState::working, 0, 1, 0,
         0, 1},
        {"stale working is quiet", snapshotOf({agent("w", working(), now.advanced(-61))}), GlyphState::quiet,
         0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.snapshot.glyphState(), c.glyph) << c.name;
        EXPECT_EQ(c.snapshot.blockedCount(), c.blocked) << c.name;
        EXPECT_EQ(c.snapshot.workingCount(), c.working) << c.name;
        EXPECT_EQ(c.snapshot.erroredCount(), c.errored) << c.name;
        EXPECT_EQ(c.snapshot.idleCount(), c.idle) << c.name;
        EXPECT_EQ(c.snapshot.unknownCount(), c.unknown) << c.name;
    }
}

TEST(Snapshot, FloorsAndOwedWork) {
    Agent root = agent("a", working(), now, "file:///work/app/src", "file:///work/app");
    // Has the same working directory as root but no repository, so it gets the floor /work/app/src
    // instead of joining /work/app.
    Agent inside = agent("b", errored(), now, "file:///work/app/src");
    Agent other = agent("c", idle(), now, "file:///work/other");
    // The repository path normalises from /work/lib/../app to /work/app, which puts this agent on
    // root's floor.
    Agent again = agent("d", idle(), now, "file:///work/app/lib", "file:///work/lib/../app");
    // Owed work is of two kinds, denied operations kept as text and declined questions kept as a
    // number. Either kind alone puts an agent in agentsWithOwedWork.
    root.owed.deniedOperations = {"rm -rf /", "git push --force"};
    other.owed.declinedQuestions = 3;
    const Snapshot snapshot = snapshotOf({root, inside, other, again}, {approval("p", "d", 1)});

    EXPECT_EQ(snapshot.projectPaths(),
              (std::vector<std::string>{"/work/app", "/work/app/src", "/work/other"}));
    // Agent d is idle by itself, but the approval p makes it count as blocked and not as idle.
    // Together with the working agent a that gives a total of 2.
    EXPECT_EQ(snapshot.floorSummary("/work/app"),
              (FloorSummary{.floor = {"/work/app"}, .blocked = 1, .working = 1}));
    EXPECT_EQ(snapshot.floorSummary("/work/app").total(), 2);
    // The errored agent b needs attention without any pending request.
    EXPECT_EQ(snapshot.floorSummary("/work/app/src").needingAttention(), 1);
    EXPECT_EQ(snapshot.floorSummaries().size(), 3u);
    // The working agent a shares this floor but is left out, as it needs no attention.
    EXPECT_EQ(snapshot.attentionAgents("/work/app").size(), 1u);
    EXPECT_EQ(snapshot.attentionAgents("/work/app").front()->id, session("d"));
    EXPECT_EQ(ids(snapshot.pendingRequestsInProject("/work/app")), std::vector<std::string>{"p"});
    EXPECT_TRUE(snapshot.pendingRequestsInProject("/work/other").empty());

    const std::vector<SharedValue<Agent>> owing = snapshot.agentsWithOwedWork();
    // Stops the test here on a wrong size, because the next lines index the list.
    ASSERT_EQ(owing.size(), 2u);
    EXPECT_EQ(owing[0]->id, session("a"));
    EXPECT_EQ(owing[1]->id, session("c"));
    EXPECT_EQ(snapshot.owedCounts(), (std::pair<std::size_t, std::int64_t>{2, 3}));
}

TEST(Snapshot, EqualityComparesValuesNotPointers) {
    const Snapshot first = snapshotOf({agent("a", working()), agent("b", idle())});
    const Snapshot separatelyBuilt = snapshotOf({agent("a", working()), agent("b", idle())});
    // Must hold first: with shared pointers, the equality below would not prove that contents are
    // compared.
    ASSERT_NE(first.agents[0].pointer(), separatelyBuilt.agents[0].pointer());
    EXPECT_EQ(first, separatelyBuilt);

    Snapshot changed = first;
    // Copying a snapshot shares its agents, so an agent has to be replaced and not changed in
    // place. The edit below works on a copy and wraps it in a new SharedValue, which leaves first
    // as it was.
    EXPECT_EQ(changed.agents[1].pointer(), first.agents[1].pointer());
    Agent edited = changed.agents[1];
    edited.isPassthrough = true;
    changed.agents[1] = SharedValue<Agent>(edited);
    EXPECT_NE(changed, first);

    // Agents and requests are the same here, so the difference must come from the outcome history.
    Snapshot history = first;
    history.outcomeHistory = OutcomeHistorySnapshot{.persistenceError = "Could not read."};
    EXPECT_NE(history, first);
    EXPECT_EQ(history, (Snapshot{history}));
}

TEST(GlyphState, RawValues) {
    // A failed parse gives an empty optional, which is unequal to any state, so the round trip
    // also catches a name the parser does not know.
    for (GlyphState state : allGlyphStates) EXPECT_EQ(parseGlyphState(toString(state)), state);
    EXPECT_EQ(toString(GlyphState::blocked), "blocked");
    // Parsing is case-sensitive and reports an unknown name as nullopt.
    EXPECT_EQ(parseGlyphState("Blocked"), std::nullopt);
}

}  // namespace
}  // namespace glim
