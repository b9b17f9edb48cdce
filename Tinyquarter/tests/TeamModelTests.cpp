/*
 * Checks how the lead's recorded subagents and the live agents of a snapshot merge into one
 * TeamMember tree, and how that tree is then searched, badged and turned into a layout key. The
 * TeamRoster tests mostly go through build, which wraps records and agents into a tree and a
 * snapshot with one harness; they call buildRoster directly where they need no tree, pending
 * requests or no harness. The tree operations and layout key tests skip the merge and work on
 * hand-made members, so a failure there does not point at the merge. The tests share just one
 * constant and can run in any order.
 */
#include "Tinyquarter/Team/TeamMember.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace glim::app {
namespace {

using namespace teamfx;
using Standing = TeamMember::Standing;
using Ending = SubagentRecord::Ending;

// Longer than eight characters on purpose, so that the shortened fallback name "lead-ses" can be
// told from the whole id.
const SessionID lead = sid("lead-session-1234");

// The sprite variant set here is where the expected variants come from: "claude" for the lead and
// "claude-child" for the members below it.
HarnessStatus harness(bool reportsFilePaths) {
    HarnessStatus status;
    status.identity.id = {"claude-code"};
    status.identity.spriteVariant = {"claude"};
    status.capabilities.reportsFilePaths = reportsFilePaths;
    return status;
}

// Adds the one harness after the fixture has made the snapshot. Without it a roster falls back to
// the "neutral" variants, so tests that expect "claude" depend on this step.
Snapshot withHarness(std::vector<Agent> agents, std::vector<ApprovalRequest> approvals = {},
                     bool reportsFilePaths = true) {
    Snapshot snapshot = fx::snapshot(std::move(agents), std::move(approvals));
    snapshot.harnesses = {harness(reportsFilePaths)};
    return snapshot;
}

// Passes a tree even when there are no records. build({}) therefore covers a tree that is present
// but empty, which is a different input from std::nullopt.
std::optional<TeamMember> build(std::vector<SubagentRecord> records, std::vector<Agent> agents = {}) {
    return TeamMember::buildRoster(lead, SubagentTree{lead, std::move(records)},
                                   withHarness(std::move(agents)));
}

TEST(TeamRoster, IsAbsentWithoutAnySubagentAndTheLeadAloneWhenNoneHangsUnderIt) {
    // Three ways to have no team: no tree at all, a tree without records, and a live session that
    // names no parent in the lead's team.
    EXPECT_FALSE(TeamMember::buildRoster(lead, std::nullopt, withHarness({})));
    EXPECT_FALSE(build({}));
    EXPECT_FALSE(build({}, {live("unrelated", fx::working())}));

    // One record is enough for a roster to exist, even though its parent "elsewhere" leads
    // nowhere. The result is the lead without children rather than no roster.
    const auto alone = build({record("stray", "elsewhere")});
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->id, lead);
    EXPECT_TRUE(alone->children.empty());
    EXPECT_EQ(alone->find(sid("stray")), nullptr) << "gathered but never placed";
}

TEST(TeamRoster, TheLeadNeverReadsItsOwnRecord) {
    // This record has the lead's own id and also names the lead as its parent. It could leak in
    // twice: as the source of the lead's fields, or as a child of itself.
    SubagentRecord own = record("lead-session-1234", "lead-session-1234");
    own.name = "Recorded lead";
    own.startedAt = Date{50};
    own.contextUsed = 9000;
    const auto roster = build({own, record("scout", "lead-session-1234")});
    ASSERT_TRUE(roster);
    // With no live session there is no title to use, so the name is the first eight characters of
    // the id: "lead-session-1234" gives "lead-ses".
    EXPECT_EQ(roster->name, "lead-ses");
    // Neither a live state nor the ignored record says how the lead finished, which leaves ended
    // rather than done.
    EXPECT_EQ(roster->standing, Standing::ended);
    EXPECT_FALSE(roster->startedAt);
    EXPECT_FALSE(roster->contextUsed);
    EXPECT_EQ(roster->variant.rawValue, "claude") << "the lead is no child";
    EXPECT_EQ(childNames(*roster), std::vector<std::string>{"scout"});

    // Same records, but now a live session carries the lead's id. Title, standing and start are
    // taken from that session, and the recorded name still does not show.
    Agent leadLive = live("lead-session-1234", fx::working());
    leadLive.info.title = "Fix the build";
    const auto liveLead = build({own, record("scout", "lead-session-1234")}, {leadLive});
    ASSERT_TRUE(liveLead);
    EXPECT_EQ(liveLead->name, "Fix the build");
    EXPECT_EQ(liveLead->standing, Standing::working);
    EXPECT_EQ(liveLead->startedAt, leadLive.info.startedAt);
}

TEST(TeamRoster, LiveSubagentsJoinAfterTheRecordsEvenBelowARecordOnlyParent) {
    // The third argument leaves planner without an ending. It is known from its record alone, yet
    // the live grandchild must still find it as a parent, so live agents can be attached only once
    // the records are known.
    const auto roster = build(
        {record("planner", "lead-session-1234", std::nullopt)},
        {live("fresh", fx::working(), "lead-session-1234"), live("grandchild", fx::working(), "planner"),
         live("outsider", fx::working(), "someone-else")});
    ASSERT_TRUE(roster);
    EXPECT_EQ(childNames(*roster), (std::vector<std::string>{"fresh", "planner"}))
        << "fresh started later than nothing: both working, the record has no start";
    const auto* planner = roster->find(sid("planner"));
    ASSERT_NE(planner, nullptr);
    ASSERT_EQ(planner->children.size(), 1u);
    EXPECT_EQ(planner->children.front().id, sid("grandchild"));
    // A member's own standing stays apart from that of its team. Planner itself is over, but the
    // working grandchild lifts teamStanding to working, and that is why planner sorts among the
    // working children above.
    EXPECT_EQ(planner->standing, Standing::ended);
    EXPECT_EQ(planner->teamStanding(), Standing::working);
    // Its parent is neither the lead nor a member, so the agent is left out instead of being hung
    // under the lead.
    EXPECT_EQ(roster->find(sid("outsider")), nullptr);
    const auto* fresh = roster->find(sid("fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->name, "fresh") << "no name, title or hint";
    EXPECT_EQ(fresh->variant.rawValue, "claude-child");
}

TEST(TeamRoster, ParentCyclesNeitherHangNorRepeatMembers) {
    struct Case {
        const char* name;
        std::vector<SubagentRecord> records;
        std::vector<Agent> agents;
        std::vector<std::string> leadChildren;
        // Compared with descendantCount, which leaves out the lead itself: a lone child "a" gives
        // 1.
        std::size_t members;
    };
    // No cycle here has a link to the lead, so its members must drop out while "a" stays.
    // Following parents from x without remembering the visited ones would go x, y, x and not end.
    // In the last case z is no part of the cycle, but its only way up runs into it, so it drops
    // out as well.
    const std::vector<Case> cases = {
        {"a record naming itself", {record("self", "self"), record("a", "lead-session-1234")}, {}, {"a"}, 1},
        {"two records naming each other",
         {record("x", "y"), record("y", "x"), record("a", "lead-session-1234")},
         {},
         {"a"},
         1},
        {"two live sessions naming each other",
         {record("a", "lead-session-1234")},
         {live("p", fx::working(), "q"), live("q", fx::working(), "p")},
         {"a"},
         1},
        {"a live subagent below a cycle of records",
         {record("x", "y"), record("y", "x"), record("a", "lead-session-1234")},
         {live("z", fx::working(), "x")},
         {"a"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto roster = build(c.records, c.agents);
        ASSERT_TRUE(roster);
        EXPECT_EQ(childNames(*roster), c.leadChildren);
        EXPECT_EQ(roster->descendantCount(), c.members);
    }
}

TEST(TeamRoster, StandingFollowsTheLiveStateBeforeTheRecord) {
    // The two dates differ so that the end can be traced: a member that is over takes 820, its
    // last activity, as its end.
    SubagentRecord ran = record("ran", "lead-session-1234");
    ran.startedAt = Date{100};
    ran.lastActivityAt = Date{820};
    struct Case {
        const char* name;
        std::optional<Ending> ending;
        std::optional<AgentState> state;
        Standing standing;
        // Whether endedAt must hold a date. It does for done, stopped and ended, and stays empty
        // for the standings of a session that is still there.
        bool ended;
    };
    // A known live state beats the recorded ending, so a finished record with a working session
    // reads working. An unknown live state gives way to the ending. Without an ending, a live
    // session of unknown state reads unknown, and one that is gone reads ended.
    const std::vector<Case> cases = {
        {"finished but working", Ending::finished, fx::working(), Standing::working, false},
        {"finished and gone", Ending::finished, std::nullopt, Standing::done, true},
        {"stopped and gone", Ending::stopped, std::nullopt, Standing::stopped, true},
        {"no ending and gone", std::nullopt, std::nullopt, Standing::ended, true},
        {"finished, live but unknown", Ending::finished, fx::unknown(), Standing::done, true},
        {"stopped, live but unknown", Ending::stopped, fx::unknown(), Standing::stopped, true},
        {"no ending, live but unknown", std::nullopt, fx::unknown(), Standing::unknown, false},
        {"stopped but idle", Ending::stopped, fx::idle(), Standing::idle, false},
        {"finished but errored", Ending::finished, fx::errored(), Standing::errored, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran.ending = c.ending;
        std::vector<Agent> agents;
        // A case without a state adds no agent at all, which is not the same as a live agent whose
        // state is unknown.
        if (c.state) agents.push_back(live("ran", *c.state, "lead-session-1234"));
        const auto roster = build({ran}, agents);
        ASSERT_TRUE(roster);
        // A record and a live agent with the same id must merge into one member. The check also
        // has to stop the test, since front() on an empty vector is undefined.
        ASSERT_EQ(roster->children.size(), 1u);
        const TeamMember& member = roster->children.front();
        EXPECT_EQ(member.standing, c.standing);
        EXPECT_EQ(member.endedAt.has_value(), c.ended);
        if (c.ended) {
            EXPECT_EQ(*member.endedAt, Date{820});
        }
    }
    EXPECT_EQ(standingLabel(Standing::ended), "ended · no finish recorded");
}

TEST(TeamRoster, NeedsYouAndWhatItDoes) {
    // All four agents are working. Where needsYou is expected below, it can come only from a
    // pending request.
    Agent asking = live("asking", fx::working(), "lead-session-1234");
    Agent approving = live("approving", fx::working(), "lead-session-1234");
    Agent busy = live("busy", fx::working(), "lead-session-1234");
    // This call has no summary, so its operation is shown. The next agent's call has both, and
    // there the summary wins.
    busy.currentCall = ToolCall{.rawName = "Bash", .operation = "make test"};
    Agent summarised = live("summarised", fx::working(), "lead-session-1234");
    summarised.currentCall = ToolCall{.rawName = "Read", .operation = "cat a", .summary = "Reading a"};
    const auto question = fx::question(asking.id, "q1", 5);

    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool reportsFilePaths;
        std::string doing;
    };
    // The count is of distinct paths: "src/a.cpp" listed twice is one file, and "a", "b", "c" are
    // three. With no paths, or with a harness that does not report them, a count would mislead, so
    // the text falls back to the command.
    const std::vector<Case> approvals = {
        {"a repeated path", {"src/a.cpp", "src/a.cpp"}, true, "1 file awaiting approval"},
        {"three paths", {"a", "b", "c"}, true, "3 files awaiting approval"},
        {"no paths", {}, true, "rm -rf build"},
        {"a harness that does not report paths", {"a"}, false, "rm -rf build"},
    };
    for (const auto& c : approvals) {
        SCOPED_TRACE(c.name);
        auto request = fx::approval(approving.id, "r1", 5);
        request.filePaths = c.paths;
        // Without a tree the roster rests on the live agents alone, and the approving agent is the
        // only child.
        const auto roster = TeamMember::buildRoster(lead, std::nullopt,
                                                    withHarness({approving}, {request}, c.reportsFilePaths));
        ASSERT_TRUE(roster);
        EXPECT_EQ(roster->children.front().standing, Standing::needsYou);
        EXPECT_EQ(roster->children.front().doing, c.doing);
    }

    Snapshot snapshot = withHarness({asking, busy, summarised});
    // withHarness takes approvals but no input requests, so the question is put into the finished
    // snapshot.
    snapshot.inputRequests = {question};
    const auto roster = TeamMember::buildRoster(lead, std::nullopt, snapshot);
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->find(asking.id)->standing, Standing::needsYou);
    EXPECT_EQ(roster->find(asking.id)->doing, "Which branch?");
    EXPECT_EQ(roster->find(busy.id)->doing, "make test");
    EXPECT_EQ(roster->find(summarised.id)->doing, "Reading a");
}

TEST(TeamRoster, FieldsComeFromTheRecordAndTheLiveSession) {
    // Every field set here has a value of its own, and the live session below overlaps it in model
    // and context use. The expectations can then show which source won.
    SubagentRecord full = record("scout", "lead-session-1234");
    full.role = "explorer";
    full.model = "opus";
    full.effort = "high";
    full.task = "Look around";
    full.finalReply = "Found it";
    full.contextUsed = 1200;
    full.startedAt = Date{10};
    SubagentRecord roleOnly = record("helper", "lead-session-1234");
    // With the name removed, the role is the next choice, which makes this member "reviewer" and
    // not "helper".
    roleOnly.name.reset();
    roleOnly.role = "reviewer";
    // Already carries the child variant, to show that the suffix is not added a second time.
    Agent liveScout = live("scout", fx::working(), "lead-session-1234", "claude-child");
    // The optional must hold a value before the next two lines write through it.
    liveScout.telemetry = SessionTelemetry{};
    liveScout.telemetry->model = "opus-4";
    liveScout.telemetry->contextUsed = 5000;
    Agent hinted = live("hinted", fx::idle(), "lead-session-1234");
    hinted.info.displayHint = "terminal 3";

    const auto roster = build({full, roleOnly}, {liveScout, hinted});
    ASSERT_TRUE(roster);
    const auto* scout = roster->find(liveScout.id);
    ASSERT_NE(scout, nullptr);
    EXPECT_EQ(scout->name, "scout");
    EXPECT_EQ(scout->role, "explorer");
    // The two model fields have different sources: modelName keeps the record's "opus", while
    // model is built from the live telemetry's "opus-4".
    EXPECT_EQ(scout->modelName, "opus");
    EXPECT_EQ(scout->effort, "high");
    EXPECT_EQ(scout->task, "Look around");
    EXPECT_EQ(scout->finalReply, "Found it");
    EXPECT_EQ(scout->contextUsed, 5000) << "live telemetry first";
    EXPECT_EQ(scout->startedAt, Date{10}) << "the record's start first";
    EXPECT_EQ(scout->model, (ModelIdentity{std::nullopt, "opus-4"}));
    EXPECT_EQ(scout->variant.rawValue, "claude-child") << "no second suffix";
    const auto* helper = roster->find(sid("helper"));
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->name, "reviewer");
    EXPECT_EQ(helper->variant.rawValue, "claude-child");
    const auto* hint = roster->find(hinted.id);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->name, "terminal 3");
    // With no record to give a role, the display hint serves as both name and role.
    EXPECT_EQ(hint->role, "terminal 3");

    // Uses the plain fixture snapshot because withHarness would add a harness, and then the
    // neutral fallback could not be seen. The child suffix applies to the fallback too.
    const auto neutral = TeamMember::buildRoster(lead, SubagentTree{lead, {record("x", "lead-session-1234")}},
                                                 fx::snapshot({}));
    ASSERT_TRUE(neutral);
    EXPECT_EQ(neutral->variant.rawValue, "neutral");
    EXPECT_EQ(neutral->children.front().variant.rawValue, "neutral-child");
}

TEST(TeamRoster, ChildrenOrderActiveByUrgencyThenByLatestStart) {
    // Takes the record by value and returns the changed copy. The ending is overwritten even with
    // none, because the live cases must not keep one from the fixture; a missing start leaves the
    // record without a date.
    auto at = [](SubagentRecord made, std::optional<double> started, std::optional<Ending> ending) {
        if (started) made.startedAt = Date{*started};
        made.ending = ending;
        return made;
    };
    // The input order differs from the expected one. The working group comes first by latest
    // start: working-new at 300, finished-lead at 10, working-old at 1. finished-lead belongs
    // there because its child deep is working. idle-one started at 50 but is less urgent, so it
    // follows. The rest are over and go by start alone: 200, 100, then the one without a start.
    const auto roster = build({at(record("done-early", "lead-session-1234"), 100, Ending::finished),
                               at(record("stopped-late", "lead-session-1234"), 200, Ending::stopped),
                               at(record("idle-one", "lead-session-1234"), 50, std::nullopt),
                               at(record("finished-lead", "lead-session-1234"), 10, Ending::finished),
                               at(record("working-old", "lead-session-1234"), 1, std::nullopt),
                               at(record("working-new", "lead-session-1234"), 300, std::nullopt),
                               at(record("no-start", "lead-session-1234"), std::nullopt, Ending::finished)},
                              {live("idle-one", fx::idle(), "lead-session-1234"),
                               live("working-old", fx::working(), "lead-session-1234"),
                               live("working-new", fx::working(), "lead-session-1234"),
                               live("deep", fx::working(), "finished-lead")});
    ASSERT_TRUE(roster);
    EXPECT_EQ(childNames(*roster),
              (std::vector<std::string>{"working-new", "finished-lead", "working-old", "idle-one",
                                        "stopped-late", "done-early", "no-start"}));
}

TEST(TeamRoster, TreeOperations) {
    // The most urgent member, b1, sits at the bottom of the second branch, so reading only the
    // first branch or only direct children would give a wrong standing.
    const TeamMember root = member("root", Standing::done,
                                   {member("a", Standing::done, {member("a1", Standing::stopped)}),
                                    member("b", Standing::idle, {member("b1", Standing::needsYou)})});
    EXPECT_EQ(root.find(sid("b1"))->name, "b1");
    EXPECT_EQ(root.find(sid("nobody")), nullptr);
    // The path runs from the root down to the parent and leaves out the member asked for. The root
    // therefore has an empty path, while an unknown id has no path at all; callers must tell the
    // two apart.
    const auto path = root.path(sid("b1"));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->size(), 2u);
    EXPECT_EQ((*path)[0]->name, "root");
    EXPECT_EQ((*path)[1]->name, "b");
    EXPECT_TRUE(root.path(sid("root"))->empty());
    EXPECT_FALSE(root.path(sid("nobody")));
    std::vector<std::string> order;
    for (const auto* each : root.allDescendants()) order.push_back(each->name);
    // Each parent comes before its own children, and a branch is finished before the next one
    // starts.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "b", "b1"}));
    EXPECT_EQ(root.descendantCount(), 4u);
    EXPECT_EQ(root.descendantStanding(), Standing::needsYou);
    // descendantStanding leaves out the member itself: below "a" there is only the stopped a1.
    // teamStanding also counts "a", which is done, and stays at done. A leaf has nothing below it
    // and so gives no value.
    EXPECT_EQ(root.children[0].descendantStanding(), Standing::stopped);
    EXPECT_EQ(root.children[0].teamStanding(), Standing::done);
    EXPECT_FALSE(root.children[0].children[0].descendantStanding());

    const WatchBadge badge{"Owl", {"owl"}, true};
    // The callback is asked by id and gives a badge or none. The result is a new tree; root is
    // const and keeps its members unbadged.
    const auto badged = root.withWatchBadges([&](const SessionID& id) -> std::optional<WatchBadge> {
        return id == sid("a1") ? std::optional(badge) : std::nullopt;
    });
    EXPECT_EQ(badged.find(sid("a1"))->watchBadge, badge);
    EXPECT_FALSE(badged.find(sid("b1"))->watchBadge);
    // Starts from the badged tree to show that a callback giving none clears an earlier badge.
    // find points into the temporary tree, so the badge must be read within the same expression.
    EXPECT_FALSE(
        badged.withWatchBadges([](const SessionID&) { return std::nullopt; }).find(sid("a1"))->watchBadge);

    // Raw values 0 to 7 must each survive the way there and back. The values just outside the
    // range, -1 and 8, give no standing, so a stored number has to be checked before use.
    for (int raw = 0; raw <= 7; ++raw) EXPECT_EQ(rawValue(*standingFromRawValue(raw)), raw);
    EXPECT_FALSE(standingFromRawValue(-1));
    EXPECT_FALSE(standingFromRawValue(8));
}

TEST(TeamLayoutKey, ReadsAsDocumentedAndFollowsOnlyTheShape) {
    TeamMember scout = member("s2", Standing::done);
    scout.name = "Scout";
    scout.variant = {"v-child"};
    // Hides the session id of the same name for the rest of this test. It holds a copy of scout,
    // so the cases change the child through the parent.
    TeamMember lead = member("s1", Standing::working, {scout});
    lead.name = "Lead";
    lead.variant = {"v"};
    // Working is written as 1 and done as 5. Empty fields keep their separators, so each value
    // stays in its position, and the children follow in brackets.
    EXPECT_EQ(lead.layoutKey(), "s1|Lead|1||v||false[s2|Scout|5||v-child||false[]]");

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and reach the tree only
        // through their argument.
        void (*change)(TeamMember&);
        bool changesKey;
    };
    // The entries up to "role, model and context" change what a member holds without changing its
    // key. From "name" on, each change must give a new key, also when it is made in a child.
    const std::vector<Case> cases = {
        {"task", [](TeamMember& m) { m.children[0].task = "new"; }, false},
        {"reply", [](TeamMember& m) { m.children[0].finalReply = "new"; }, false},
        {"dates",
         [](TeamMember& m) {
             m.startedAt = Date{1};
             m.children[0].endedAt = Date{2};
         },
         false},
        {"role, model and context",
         [](TeamMember& m) {
             m.role = "r";
             m.modelName = "x";
             m.contextUsed = 3;
         },
         false},
        {"name", [](TeamMember& m) { m.name = "Other"; }, true},
        {"doing", [](TeamMember& m) { m.doing = "Reading"; }, true},
        {"standing", [](TeamMember& m) { m.standing = Standing::idle; }, true},
        {"variant", [](TeamMember& m) { m.variant = {"w"}; }, true},
        {"badge",
         [](TeamMember& m) {
             m.watchBadge = WatchBadge{"Owl", {"owl"}, false};
         },
         true},
        {"badge at its post",
         [](TeamMember& m) {
             m.children[0].watchBadge = WatchBadge{"", {""}, true};
         },
         true},
        {"a descendant's name", [](TeamMember& m) { m.children[0].name = "Other"; }, true},
        {"an added descendant",
         [](TeamMember& m) { m.children[0].children.push_back(member("s3", Standing::done)); }, true},
        {"a removed descendant", [](TeamMember& m) { m.children.clear(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy. Otherwise one change would stay in place and make
        // later cases differ for the wrong reason.
        TeamMember changed = lead;
        c.change(changed);
        EXPECT_EQ(changed.layoutKey() != lead.layoutKey(), c.changesKey);
    }
}

TEST(TeamLayoutKey, EscapesItsSeparatorsSoTwoTreesNeverShareAKey) {
    TeamMember odd = member("x", Standing::done);
    // Holds each separator of the key and the backslash itself. The backslash must be escaped as
    // well, or an escaped separator could not be told from a backslash followed by a real one.
    odd.name = "a|b[c]\\d,e";
    odd.variant = {"v"};
    EXPECT_EQ(odd.layoutKey(), "x|a\\|b\\[c\\]\\\\d\\,e|5||v||false[]");

    // Without escaping both keys would begin with x|a|b|5: once from the id "x|a" and name "b",
    // once from the id "x" and name "a|b".
    TeamMember split = member("x|a", Standing::done);
    split.name = "b";
    TeamMember joined = member("x", Standing::done);
    joined.name = "a|b";
    EXPECT_NE(split.layoutKey(), joined.layoutKey());

    // One child whose variant spells a second sibling, against the real two siblings.
    const TeamMember two =
        member("r", Standing::done, {member("c1", Standing::done), member("c2", Standing::done)});
    TeamMember one = member("r", Standing::done, {member("c1", Standing::done)});
    // Unescaped, this single child would read
    // c1|c1|5||claude-child||false[],c2|c2|5||claude-child||false[], which has the form of two
    // siblings.
    one.children[0].variant = {"claude-child||false[],c2|c2|5||claude-child"};
    EXPECT_NE(two.layoutKey(), one.layoutKey());
}

}  // namespace
}  // namespace glim::app
