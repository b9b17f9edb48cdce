/*
 * Checks that the shell's team roster source takes subagent trees from the adapters of the runtime
 * now running, and that the same source object lives on through a pause and resume. The first test
 * finds team leads in the latest snapshot, loads a tree for one, stops and restarts the runtime,
 * then loads a tree for another. The second asks a shell without such adapters and expects a plain
 * false. The runtime works alongside the GUI thread, so steps that depend on it first wait in
 * pumpUntil.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"
#include "Tinyquarter/tests/ShellFixture.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using testing::arguments;
using testing::pumpUntil;
using testing::ShellTest;

// The leads of the simulation's team demonstrations in the latest snapshot, one per harness.
std::vector<SessionID> teamLeads(const AppDelegate& shell) {
    std::vector<SessionID> leads;
    // Callers poll this while the shell starts, when there may be no snapshot yet; that counts as
    // zero leads.
    if (!shell.latestSnapshot()) return leads;
    for (const Agent& agent : shell.latestSnapshot()->agents)
        if (agent.id.native == "team-parent") leads.push_back(agent.id);
    return leads;
}

// Loads the lead's tree and waits for the answer; none when no answer came.
std::optional<bool> loadTree(AppDelegate& shell, const SessionID& lead) {
    // Empty means no answer yet, which keeps a load answering false apart from one that never
    // answers.
    std::optional<bool> changed;
    shell.teamRosterSource()->load(lead, *shell.latestSnapshot(), Clock::system()->now(),
                                   [&](bool c) { changed = c; });
    // A timeout is not reported here: changed stays empty, and the callers' comparison with true
    // fails.
    pumpUntil([&] { return changed.has_value(); });
    return changed;
}

TEST_F(ShellTest, TheSimulatedHarnessesAnswerTheTeamSourceAndAResumeAsksTheNewRuntimesAdapters) {
    AppDelegate& shell = started({arguments({"--simulate"})});
    ASSERT_TRUE(shell.started());
    const std::shared_ptr<TeamRosterSource> source = shell.teamRosterSource();
    ASSERT_TRUE(source->hasProvider());
    ASSERT_TRUE(pumpUntil([&] { return teamLeads(shell).size() >= 2; }))
        << "every simulated harness that keeps subagent trees runs the team demonstration";
    const std::vector<SessionID> leads = teamLeads(shell);

    EXPECT_EQ(loadTree(shell, leads[0]), true)
        << "the tree came from the simulated adapter, off the GUI thread";
    ASSERT_TRUE(source->hasTree(leads[0]));
    const auto roster = source->roster(leads[0], *shell.latestSnapshot());
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->children.size(), 5u) << "three live members and two finished ones from the record";

    shell.togglePause();
    // The stop takes time, so the second toggle waits until the runtime is gone and stopping has
    // ended.
    ASSERT_TRUE(pumpUntil([&] { return shell.runtime() == nullptr && !shell.stopping(); }));
    EXPECT_FALSE(source->hasProvider()) << "a stopped runtime's adapters are asked nothing";
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    EXPECT_EQ(shell.teamRosterSource(), source) << "one source for the life of the shell";
    ASSERT_TRUE(source->hasProvider());
    ASSERT_TRUE(pumpUntil([&] { return teamLeads(shell).size() >= 2; }));
    // This lead was not loaded before the pause, so the answer cannot be a tree left over from the
    // first load.
    EXPECT_EQ(loadTree(shell, leads[1]), true) << "the resumed runtime's adapters answer";
}

TEST_F(ShellTest, WithoutAHarnessThatKeepsTreesTheSourceAnswersNoTree) {
    AppDelegate& shell = started({});
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.teamRosterSource()->hasProvider());
    std::optional<bool> changed;
    shell.teamRosterSource()->load(SessionID{{"claude-code"}, "lead"}, Snapshot{}, Clock::system()->now(),
                                   [&](bool c) { changed = c; });
    // Nothing is pumped here, so the callback must have run before load returned; otherwise
    // changed would be empty and differ from false.
    EXPECT_EQ(changed, false) << "no adapter keeps trees, so nothing was stored";
    EXPECT_FALSE(shell.teamRosterSource()->hasTree(SessionID{{"claude-code"}, "lead"}));
}

}  // namespace
}  // namespace glim::app
