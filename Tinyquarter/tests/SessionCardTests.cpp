/*
 * Checks the text and flags a session card derives from an agent and the snapshot around it, and
 * the smaller text helpers it uses. Small builders make agents, harness entries and snapshots
 * around one fixed `now`, so that ages come out exact. Most card tests pass the same agent to
 * SessionCard::build() and inside the snapshot, then look up rows by label. The last two tests
 * cover the activity list and the card of a team member, which have entry points of their own.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::app {
namespace {

using Row = SessionCard::Row;
using Tone = SessionCard::Tone;
using Kind = SessionCard::Activity::Kind;

// Other times are given as seconds before this one, so "10s ago" does not depend on the real
// clock.
const Date now{100'000};
const HarnessID codex{"codex"};

SessionID session(const std::string& native) {
    return {codex, native};
}
sys::Url url(const char* text) {
    return sys::parseUrl(text).value();
}

// The working directory lies below the repository root, which lets a test tell which of the two a
// card used. The start is 300 seconds back, shown as "5m 0s ago", and the last time passed is 10
// seconds back, well inside the stall limit of 60.
Agent agentOf(const std::string& native, AgentState state) {
    SessionInfo info{.id = session(native),
                     .workingDirectory = url("file:///work/app/server"),
                     .repositoryRoot = url("file:///work/app"),
                     .startedAt = now.advanced(-300)};
    Agent agent(info, codex, SpriteVariantID::neutral(), std::move(state), now.advanced(-10));
    return agent;
}

// The name "Codex" and this accent differ from the fallbacks "codex" and "#7f7f7f", so a test can
// see whether the card found the harness.
HarnessStatus codexStatus(AdapterCapabilities capabilities) {
    return {.identity = {.id = codex, .displayName = "Codex", .accentHex = "#3aa89a"},
            .capabilities = capabilities};
}

// By default no harness is listed, so the card has nothing but the session's harness id to go by.
Snapshot snapshotOf(std::vector<Agent> agents, std::vector<HarnessStatus> harnesses = {}) {
    Snapshot snapshot{.harnesses = std::move(harnesses), .generatedAt = now, .stallThreshold = 60};
    for (Agent& agent : agents) snapshot.agents.emplace_back(std::move(agent));
    return snapshot;
}

// Returns the first match, so with two "says" rows it finds the earlier one. The pointer goes into
// card.rows and is valid as long as the card is. A card built inside the same expression lasts
// until the end of that expression, which is enough to read `->value`.
const Row* rowLabelled(const SessionCard& card, const std::string& label) {
    for (const Row& row : card.rows) {
        if (row.label == label) return &row;
    }
    return nullptr;
}

// All entries carry the same time, 20 seconds back, so their order comes from their place in the
// list or from `sequence`.
OutputEntry entry(OutputEntry::Kind kind, std::string text, bool isFinal = true) {
    return OutputEntry{
        .timestamp = now.advanced(-20), .kind = kind, .text = std::move(text), .isFinal = isFinal};
}

class SessionCardTest : public ::testing::Test {
protected:
    // The card tests get the Qt application before they build a card. The plain TEST cases do not
    // ask for it.
    void SetUp() override { glim::testing::qtApplication(); }
};

TEST(CardText, WritesCountsIdentifiersAndOwedWork) {
    // Counts keep one decimal, so 12'345 becomes 12.3k. The unit is chosen before rounding, which
    // is why 999'999 reads 1000.0k and not 1.0M. INT64_MIN has no positive counterpart in 64 bits,
    // so a plain negation would overflow there.
    const std::vector<std::pair<std::int64_t, std::string>> counts = {
        {0, "0"},
        {999, "999"},
        {-999, "-999"},
        {1000, "1.0k"},
        {12'345, "12.3k"},
        {999'999, "1000.0k"},
        {1'000'000, "1.0M"},
        {-1500, "-1.5k"},
        {INT64_MIN, "-9223372036854.8M"},
    };
    for (const auto& [n, text] : counts) EXPECT_EQ(compactCount(n), text) << n;

    // Twelve characters are still shown whole. From thirteen on, the first eight and an ellipsis
    // remain.
    EXPECT_EQ(shortSessionID("abcdefghijkl"), "abcdefghijkl");
    EXPECT_EQ(shortSessionID("abcdefghijklm"), "abcdefgh\u2026");
    // A count of zero is left out together with its "and", and each noun follows its own number.
    EXPECT_EQ(gatedStepsQuestionsText({.deniedOperations = {"rm"}, .declinedQuestions = 2}),
              "1 gated step and 2 questions");
    EXPECT_EQ(gatedStepsQuestionsText({.deniedOperations = {"a", "b"}}), "2 gated steps");
    EXPECT_EQ(gatedStepsQuestionsText({.declinedQuestions = 1}), "1 question");
    // The second text is dropped if the first contains it, whatever the case of the letters. With
    // no first text there is nothing to repeat, so it is kept.
    EXPECT_EQ(textUnlessContained("Fix the Build", "the build"), std::nullopt);
    EXPECT_EQ(textUnlessContained("Fix it", "the build"), "the build");
    EXPECT_EQ(textUnlessContained(std::nullopt, "the build"), "the build");
}

TEST_F(SessionCardTest, TheStateLineFollowsTheShownState) {
    struct Case {
        const char* what;
        AgentState state;
        // Changes the agent or the snapshot before the card is built, for what the state alone
        // cannot express.
        std::function<void(Agent&, Snapshot&)> arrange;
        std::string value;
        Tone tone;
    };
    const auto nothing = [](Agent&, Snapshot&) {};
    // 600 seconds without an event is past the snapshot's limit of 60, so the card stops
    // presenting the claimed work as current.
    const auto stale = [](Agent& agent, Snapshot&) { agent.lastEventAt = now.advanced(-600); };
    const auto compacting = [](Agent& agent, Snapshot&) {
        agent.compaction = ContextCompaction{.trigger = compactionTrigger("auto")};
    };
    // The inner lambda copies `command`, because it is stored in the table and runs after this
    // call has returned.
    const auto running = [](std::string command) {
        return [command](Agent& agent, Snapshot&) {
            agent.currentCall = ToolCall{.rawName = "Bash", .operation = command, .shellCommand = command};
        };
    };
    // The command is named if the activity is unclassified: "cat notes" under reading stays
    // "reading". A script is cut at its first line break and marked with an ellipsis, and a
    // command of nothing but spaces counts as none. Staleness, compaction, an approval or a
    // question each replace the plain state text.
    const std::vector<Case> cases = {
        {"typing", {AgentState::Working{Activity::typing}}, nothing, "working \u00b7 typing", Tone::plain},
        {"unclassified",
         {AgentState::Working{Activity::unclassified}},
         nothing,
         "working \u00b7 tool not recognised",
         Tone::plain},
        // A shell command the word lists do not know is named by itself, never as a test run.
        {"unclassified command",
         {AgentState::Working{Activity::unclassified}},
         running("sleep 75"),
         "working \u00b7 running `sleep 75`",
         Tone::plain},
        {"unclassified script",
         {AgentState::Working{Activity::unclassified}},
         running("for f in *.txt; do\n  sleep 1\ndone"),
         "working \u00b7 running `for f in *.txt; do \u2026`",
         Tone::plain},
        {"blank command",
         {AgentState::Working{Activity::unclassified}},
         running("  "),
         "working \u00b7 tool not recognised",
         Tone::plain},
        {"classified command",
         {AgentState::Working{Activity::reading}},
         running("cat notes"),
         "working \u00b7 reading",
         Tone::plain},
        {"stale command",
         {AgentState::Working{Activity::unclassified}},
         [&](Agent& agent, Snapshot& snapshot) {
             // The two helpers set different fields, so the card has both a command to name and an
             // old last event.
             running("sleep 200; echo done")(agent, snapshot);
             stale(agent, snapshot);
         },
         "possibly stalled \u00b7 last claimed running `sleep 200; echo done`",
         Tone::warning},
        {"compacting",
         {AgentState::Working{}},
         compacting,
         "compacting context \u00b7 automatic",
         Tone::plain},
        {"inferred error",
         {AgentState::Errored{{.summary = "x", .inferred = true}}},
         nothing,
         "errored \u00b7 inferred, not reported",
         Tone::alert},
        {"error", {AgentState::Errored{{.summary = "x"}}}, nothing, "errored", Tone::alert},
        {"idle", {AgentState::Idle{}}, nothing, "idle \u00b7 waiting for a prompt", Tone::quiet},
        {"idle owing",
         {AgentState::Idle{}},
         [](Agent& agent, Snapshot&) { agent.owed = {.deniedOperations = {"rm"}, .declinedQuestions = 2}; },
         "idle \u00b7 went idle owing 1 gated step and 2 questions",
         Tone::quiet},
        {"stale working",
         {AgentState::Working{Activity::reading}},
         stale,
         "possibly stalled \u00b7 last claimed reading",
         Tone::warning},
        {"unknown",
         {AgentState::Unknown{}},
         nothing,
         "unknown \u00b7 observed, but not readable",
         Tone::quiet},
        {"approval",
         {AgentState::Idle{}},
         [](Agent&, Snapshot& snapshot) {
             // The agent itself says idle, yet a pending approval for its session decides the
             // line. The session must be "s", as in the loop below, or the approval would belong
             // to another agent. 65 seconds are written as 1m 5s.
             snapshot.approvals.push_back({.id = {"a1"},
                                           .session = session("s"),
                                           .operation = "rm -rf build",
                                           .requestedAt = now.advanced(-65)});
         },
         "blocked \u00b7 waiting 1m 5s",
         Tone::warning},
        {"question",
         {AgentState::Idle{}},
         [](Agent&, Snapshot& snapshot) {
             // A pending question overrides the idle state in the same way, with "asking" in place
             // of "blocked".
             snapshot.inputRequests.push_back(
                 {.id = {"q1"}, .session = session("s"), .requestedAt = now.advanced(-5)});
         },
         "asking \u00b7 waiting 5s",
         Tone::warning},
    };
    for (const Case& c : cases) {
        // Both are made anew for each case, so one arrangement cannot leak into the next.
        Agent agent = agentOf("s", c.state);
        Snapshot snapshot = snapshotOf({});
        c.arrange(agent, snapshot);
        // Added after arrange() has run, so that the agent in the snapshot agrees with the one
        // passed to build().
        snapshot.agents.emplace_back(agent);
        const SessionCard card = SessionCard::build(agent, snapshot, now);
        const Row* state = rowLabelled(card, "state");
        ASSERT_NE(state, nullptr) << c.what;
        EXPECT_EQ(state->value, c.value) << c.what;
        EXPECT_EQ(state->tone, c.tone) << c.what;
    }
}

TEST_F(SessionCardTest, RowsComeInTheirOrderWithTheirWords) {
    // The id has 18 characters, more than the twelve shown whole, so the "id" row must shorten it.
    Agent agent =
        agentOf("0199aa00-1111-2222", {AgentState::Errored{{.summary = "API error", .detail = "529"}}});
    agent.info.title = "Fix the build";
    agent.info.resume = ResumeInvocation{.executable = "codex", .arguments = {"resume", "0199aa00"}};
    // The row shows the native word "Stop" and not "turnEnded", and it says that the signal was
    // replayed.
    agent.lastSignal = SignalProvenance{.nativeKind = "Stop",
                                        .normalisedKind = "turnEnded",
                                        .eventTime = now.advanced(-10),
                                        .delivery = Delivery::replayed};
    // 160'000 of 200'000 is exactly 80%, which already gives the warning tone, and leaves 40.0k.
    // The session total is a separate figure and does not enter the context row.
    agent.telemetry = SessionTelemetry{.model = "gpt-5-codex",
                                       .provider = "OpenAI",
                                       .effort = "high",
                                       .contextUsed = 160'000,
                                       .contextLimit = 200'000,
                                       .latest = TokenUsage{.input = 12'345, .output = 800},
                                       .session = TokenUsage{.total = 2'000'000},
                                       .cost = 0.5};
    // Five outputs go in and the last three come out as rows: "a b", "second" and "third". "first"
    // and "ls" are dropped.
    agent.appendOutput(entry(OutputEntry::Kind::assistant, "first"));
    agent.appendOutput(entry(OutputEntry::Kind::tool, "ls"));
    agent.appendOutput(entry(OutputEntry::Kind::toolOutput, "a b"));
    agent.appendOutput(entry(OutputEntry::Kind::assistant, "second"));
    agent.appendOutput(entry(OutputEntry::Kind::assistant, "third"));
    const Snapshot snapshot = snapshotOf({agent}, {codexStatus({.reportsToolCalls = true})});
    const SessionCard card = SessionCard::build(agent, snapshot, now);

    std::vector<std::string> labels;
    for (const Row& row : card.rows) labels.push_back(row.label);
    // The order is part of the check. A label appears once per row, so the two replies give "says"
    // twice.
    EXPECT_EQ(labels, (std::vector<std::string>{"title", "state", "signal", "model", "context", "tokens",
                                                "cost", "repo", "started", "output", "says", "says", "error",
                                                "detail", "resume", "id"}));
    EXPECT_EQ(rowLabelled(card, "signal")->value, "10s ago \u00b7 replayed Stop");
    EXPECT_EQ(rowLabelled(card, "model")->value, "gpt-5-codex \u00b7 OpenAI \u00b7 high");
    // Compares the whole row, so the tone is checked together with the text.
    EXPECT_EQ(*rowLabelled(card, "context"), (Row{"context", "160.0k / 200.0k \u00b7 80%", Tone::warning}));
    EXPECT_EQ(rowLabelled(card, "tokens")->value, "in 12.3k \u00b7 out 800 \u00b7 session 2.0M");
    // The detail rows split the one-line value into its parts, here the latest input and output
    // and the session total.
    EXPECT_EQ(rowLabelled(card, "tokens")->detail,
              (std::vector<Row>{{"input", "12.3k", Tone::quiet},
                                {"output", "800", Tone::quiet},
                                {"session total", "2.0M", Tone::quiet}}));
    EXPECT_EQ(rowLabelled(card, "cost")->value, "0.5000 as reported");
    EXPECT_EQ(rowLabelled(card, "repo")->value, "app");
    EXPECT_TRUE(rowLabelled(card, "started")->value.ends_with(" \u00b7 5m 0s ago"));
    EXPECT_EQ(*rowLabelled(card, "resume"), (Row{"resume", "codex resume 0199aa00", Tone::code}));
    EXPECT_EQ(rowLabelled(card, "id")->value, "0199aa00\u2026");
    // One line per output row, with two spaces between label and text.
    EXPECT_EQ(card.outputRowsText(), "output  a b\nsays  second\nsays  third");
    EXPECT_EQ(card.lastSaid, "third");
    EXPECT_TRUE(card.dismissable);
    EXPECT_EQ(card.summary.heard, (SessionCard::Summary::Heard{"10s ago", "Stop", true, true}));
    EXPECT_EQ(card.contextLeft, "40.0k / 200.0k left");
}

TEST_F(SessionCardTest, AHarnessOutsideTheSnapshotOffersNothingItCannotBack) {
    const Agent agent = agentOf("s", {AgentState::Working{Activity::typing}});
    // The agent names a harness that the snapshot does not list. The name falls back to the raw
    // id, the accent to grey, and both actions stay off.
    const SessionCard card = SessionCard::build(agent, snapshotOf({agent}), now);
    EXPECT_EQ(card.harnessName, "codex");
    EXPECT_EQ(card.accentHex, "#7f7f7f");
    EXPECT_FALSE(card.canSetPassthrough);
    EXPECT_FALSE(card.canInterrupt);
    EXPECT_EQ(card.activityNote, std::nullopt);
    EXPECT_EQ(rowLabelled(card, "tool"), nullptr);
    EXPECT_EQ(rowLabelled(card, "says"), nullptr);
    EXPECT_EQ(rowLabelled(card, "resume")->value, "no resume command for this session");

    // Listed now, but with neither tool reports nor a way to reopen a session. The card says so in
    // words, where it left the tool row out before.
    const AdapterCapabilities capable{.passesThroughRequests = true, .interruptsTurns = true};
    Snapshot known = snapshotOf({agent}, {codexStatus(capable)});
    EXPECT_TRUE(SessionCard::build(agent, known, now).canSetPassthrough);
    EXPECT_TRUE(SessionCard::build(agent, known, now).canInterrupt);
    EXPECT_EQ(rowLabelled(SessionCard::build(agent, known, now), "tool")->value,
              "not reported by this harness");
    EXPECT_EQ(rowLabelled(SessionCard::build(agent, known, now), "resume")->value,
              "this harness cannot reopen a session");
    EXPECT_EQ(SessionCard::build(agent, known, now).activityNote,
              "this harness does not report what it runs");
    // A busy owner withdraws the passthrough switch although the harness is capable of it. `known`
    // is changed in place, so this check has to stay last.
    known.ownerStatus = OwnerStatus::busy;
    EXPECT_FALSE(SessionCard::build(agent, known, now).canSetPassthrough);
}

TEST_F(SessionCardTest, ContextFiguresClampAndRoundWithoutChangingTheTone) {
    Agent agent = agentOf("s", {AgentState::Idle{}});
    // More is used than the limit allows. What is left would be -500 and the fraction 1.5, so they
    // are held at 0 and 1.0.
    agent.telemetry = SessionTelemetry{.contextUsed = 1500, .contextLimit = 1000};
    SessionCard card = SessionCard::build(agent, snapshotOf({agent}), now);
    EXPECT_EQ(card.contextLeft, "0 / 1.0k left");
    EXPECT_EQ(card.contextFraction, 1.0);
    // 79.6% is written as 80%, but the tone stays plain because it is judged on the unrounded
    // share. An exact 80% gives a warning, as in the test of the row order.
    agent.telemetry = SessionTelemetry{.contextUsed = 796, .contextLimit = 1000};
    card = SessionCard::build(agent, snapshotOf({agent}), now);
    EXPECT_EQ(*rowLabelled(card, "context"), (Row{"context", "796 / 1.0k \u00b7 80%", Tone::plain}));
    // Without a limit there is no percentage to work out, so the row gives the count alone.
    agent.telemetry = SessionTelemetry{.contextUsed = 796};
    EXPECT_EQ(rowLabelled(SessionCard::build(agent, snapshotOf({agent}), now), "context")->value,
              "796 in context");
}

TEST_F(SessionCardTest, RelatedSessionsNameTheMissingParentAndSortChildrenByNumber) {
    Agent child = agentOf("child", {AgentState::Working{}});
    // No agent in the snapshot has this id. The card still names the parent, by its shortened id,
    // and marks it as unavailable. With no parent to take a variant from, it uses the child's own.
    child.info.parentSessionID = session("gone-parent-session");
    const SessionCard orphan = SessionCard::build(child, snapshotOf({child}), now);
    ASSERT_TRUE(orphan.parent);
    EXPECT_EQ(orphan.parent->name, "unavailable \u00b7 gone-par\u2026");
    EXPECT_FALSE(orphan.parent->isAvailable);
    EXPECT_EQ(orphan.parent->variant, orphan.variant);
    EXPECT_EQ(orphan.variant.rawValue, "neutral-child");

    const Agent root = agentOf("root", {AgentState::Idle{}});
    std::vector<Agent> agents{root};
    // Given out of order and with mixed case. Plain text order would put "agent 10" before "agent
    // 2", so the sort must compare the numbers as numbers and ignore case.
    for (const char* name : {"agent 10", "agent 2", "Agent 1"}) {
        Agent sub = agentOf(name, {AgentState::Idle{}});
        // This link is what makes the agent a child of `root`. The card finds its children by
        // going through the snapshot.
        sub.info.parentSessionID = root.id;
        sub.info.displayHint = name;
        agents.push_back(sub);
    }
    const SessionCard card = SessionCard::build(root, snapshotOf(agents), now);
    std::vector<std::string> names;
    for (const auto& related : card.children) names.push_back(related.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Agent 1", "agent 2", "agent 10"}));
    // A related session gets the short word, without the "waiting for a prompt" of the state line.
    EXPECT_EQ(card.children.front().status, "idle");
    EXPECT_FALSE(card.parent);
}

TEST(SessionCardActivity, JoinsOutputsToTheirCallsAndPutsTheRunningCallOnTop) {
    const sys::Url folder = url("file:///work/app");
    // The first output after a call joins it, and the second stands alone. "late" follows a spoken
    // reply, so it stands alone too. Five outputs thus make four entries.
    std::vector<OutputEntry> outputs = {
        entry(OutputEntry::Kind::tool, "cd /work/app/src && make"),
        entry(OutputEntry::Kind::toolOutput, "ok", false),
        entry(OutputEntry::Kind::toolOutput, "more"),
        entry(OutputEntry::Kind::assistant, "done"),
        entry(OutputEntry::Kind::toolOutput, "late"),
    };
    // Sequences run from 1 to 5 and serve as the ids of the entries, so they must differ.
    for (std::size_t i = 0; i < outputs.size(); ++i) outputs[i].sequence = static_cast<std::int64_t>(i + 1);
    SessionCard::BuiltActivity built =
        SessionCard::buildActivity(outputs, std::nullopt, folder, std::nullopt);
    ASSERT_EQ(built.entries.size(), 4U);
    EXPECT_EQ(built.entries[0].kind, Kind::ran);
    // The leading `cd` is taken off the command and turned into a place relative to `folder`:
    // /work/app/src becomes "src".
    EXPECT_EQ(built.entries[0].text, "make");
    EXPECT_EQ(built.entries[0].place, "src");
    EXPECT_EQ(built.entries[0].echo, "ok");
    // The call itself was final. The joined output was not, and that makes the entry unfinished.
    EXPECT_FALSE(built.entries[0].isFinal);
    EXPECT_EQ(built.entries[1].kind, Kind::returned);
    EXPECT_EQ(built.entries[2].kind, Kind::said);
    EXPECT_EQ(built.entries[3].kind, Kind::returned);
    EXPECT_FALSE(built.live);

    // No output carries "call-7" yet, so the live entry has no sequence or time to borrow: its id
    // is -1 and its time is empty.
    const ToolCall running{
        .rawName = "Bash", .activity = Activity::instrumenting, .operation = "npm test", .callID = "call-7"};
    built = SessionCard::buildActivity(outputs, running, folder, std::nullopt);
    ASSERT_TRUE(built.live);
    EXPECT_EQ(built.live->id, -1);
    EXPECT_EQ(built.live->at, std::nullopt);
    EXPECT_TRUE(built.live->isLive);

    // The output of the running call has now arrived. Its `streamID` equals the call's `callID`,
    // which is how the two are matched, and the live entry takes over its sequence and time.
    OutputEntry arrived = entry(OutputEntry::Kind::tool, "npm test");
    arrived.sequence = 9;
    arrived.streamID = "call-7";
    outputs.push_back(arrived);
    built = SessionCard::buildActivity(outputs, running, folder, std::nullopt);
    EXPECT_EQ(built.live->id, 9);
    EXPECT_EQ(built.live->at, arrived.timestamp);
    // The list stays at four although a sixth output was added, because the running call is shown
    // as the live entry and not a second time below it.
    EXPECT_EQ(built.entries.size(), 4U);
}

TEST(TeamMemberCard, AFinishedMemberIsDimmedAndLivesInItsParentsFolder) {
    // The id matches the agent "lead" in the snapshot below, and through that agent the card finds
    // the folders.
    const TeamMember lead{.id = session("lead"),
                          .name = "lead",
                          .standing = TeamMember::Standing::working,
                          .variant = SpriteVariantID::neutral()};
    // The member has no agent of its own in the snapshot, so what the card shows comes from this
    // record, its parent and the harness entry.
    const TeamMember member{.id = session("019a3f2c-7d1e-7000-8000-abcdef012345"),
                            .name = "reviewer",
                            .standing = TeamMember::Standing::done,
                            .variant = SpriteVariantID{"scientist"},
                            .finalReply = "Looks good."};
    const Snapshot snapshot =
        snapshotOf({agentOf("lead", AgentState{AgentState::Working{}})}, {codexStatus({})});

    const SessionCard child = SessionCard::buildForTeamMember(member, lead, snapshot);
    EXPECT_TRUE(child.isRecorded);
    // A member that is done is drawn at half strength.
    EXPECT_EQ(child.characterOpacity, 0.5);
    EXPECT_EQ(child.workingDirectory, url("file:///work/app/server"));
    EXPECT_EQ(child.repositoryRoot, url("file:///work/app"));
    EXPECT_EQ(child.summary.repository, SessionCard::Summary::Repository{"app"});
    EXPECT_EQ(child.harnessName, "Codex");
    EXPECT_EQ(child.accentHex, "#3aa89a");
    EXPECT_EQ(child.lastSaid, "Looks good.");
    // A finished member is a record and no running session, so none of the actions is offered.
    EXPECT_FALSE(child.dismissable || child.canInterrupt || child.canSetPassthrough ||
                 child.resume.has_value());
    ASSERT_TRUE(child.parent);
    EXPECT_EQ(child.parent->name, "lead");
    EXPECT_EQ(child.parent->status, "working");
    EXPECT_TRUE(child.parent->isAvailable);
    // The whole list is compared: a member has no signal, model or output rows, and its long id is
    // cut to eight characters.
    EXPECT_EQ(child.rows, (std::vector<Row>{{.label = "title", .value = "reviewer"},
                                            {.label = "state", .value = "done", .tone = Tone::quiet},
                                            {.label = "id", .value = "019a3f2c…", .tone = Tone::quiet}}));

    // With neither a parent nor agents there is no folder to inherit. The working directory falls
    // back to the file system root, and the repository stays empty instead of being guessed from
    // it.
    const SessionCard orphan = SessionCard::buildForTeamMember(member, std::nullopt, snapshotOf({}));
    EXPECT_EQ(orphan.workingDirectory, url("file:///"));
    EXPECT_EQ(orphan.location.workingDirectory, url("file:///"));
    EXPECT_EQ(orphan.repositoryRoot, std::nullopt);
    EXPECT_EQ(orphan.summary.repository, std::nullopt);
    EXPECT_EQ(orphan.parent, std::nullopt);
    EXPECT_EQ(orphan.harnessName, "codex") << "a harness the snapshot does not list";
    EXPECT_EQ(orphan.accentHex, "#7f7f7f");
}

}  // namespace
}  // namespace glim::app
