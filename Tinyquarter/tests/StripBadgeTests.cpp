#include "Tinyquarter/tests/OfficeFixture.hpp"

#include "Tinyquarter/Strip/StripController.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

const SessionID stalled = fx::session("claude-code", "stalled");
const SessionID watched = fx::session("codex", "watched");

// An agent stopped at its usage limit, retried automatically in 25 seconds, beside a watched one.
Snapshot recovering(bool withJob) {
    Agent stopped = fx::agent(stalled, AgentState{AgentState::Errored{{.summary = "usage limit"}}}, 10, "claude");
    Snapshot snapshot = fx::snapshot({stopped, fx::agent(watched, fx::working(), 10, "codex")});
    snapshot.recovery.enabled = true;
    snapshot.recovery.supportedHarnesses = {stalled.harness};
    if (withJob)
        snapshot.recovery.jobs.emplace(stalled, RecoveryJobSnapshot{.session = stalled,
                                                                    .phase = RecoveryJobSnapshot::Phase::waiting,
                                                                    .kind = RecoveryFailureKind::quota,
                                                                    .dueAt = fx::baseDate.advanced(25),
                                                                    .scheduledAt = fx::baseDate.advanced(-75),
                                                                    .requiresEnabled = true,
                                                                    .attempt = 2});
    return snapshot;
}

TEST_F(OfficeFixture, TheBarsHeadsCarryTheirRecoveryTimerAndWatcher) {
    auto office = makeOffice();
    StripController bar(*office, defaults);
    office->setPreferredHidden(true);
    office->hide();
    bar.show();
    const WatchBadges badges{{watched, WatchBadge{"Codex", {"codex"}, true}}};
    bar.setWatchBadges(badges);
    bar.update(recovering(true), fx::baseDate);
    const std::optional<StripRoster> roster = bar.bar().roster();
    ASSERT_TRUE(roster);
    std::vector<StripContent::AgentItem> heads;
    for (const StripRoster::Item& item : roster->items)
        if (const auto* head = std::get_if<StripRoster::Head>(&item))
            heads.push_back(head->agent);
    ASSERT_EQ(heads.size(), 2u);
    ASSERT_TRUE(heads[0].recovery) << "the errored agent first, with its mark";
    ASSERT_TRUE(heads[0].recovery->timerStep);
    EXPECT_EQ(heads[1].watch, badges.at(watched));
    const QImage both = bar.panel()->grab().toImage();
    savePng(*bar.panel(), "bar-recovery-and-watch");

    std::vector<std::string> tips;
    for (int x = 0; x < bar.bar().width(); ++x)
        if (const auto tip = bar.bar().toolTipAt({x, StripBarView::height / 2}); tip && (tips.empty() || tips.back() != *tip))
            tips.push_back(*tip);
    EXPECT_EQ(tips, std::vector<std::string>{heads[0].recovery->label}) << "the mark's label over its head alone";
    EXPECT_TRUE(heads[0].recovery->label.starts_with("Usage limit · retry at ")) << heads[0].recovery->label;

    bar.setWatchBadges({});
    const QImage unwatched = bar.panel()->grab().toImage();
    EXPECT_NE(unwatched, both) << "the watcher's badge is drawn";
    bar.update(recovering(false), fx::baseDate);
    EXPECT_NE(bar.panel()->grab().toImage(), unwatched) << "the recovery timer stands in for the error badge";
    savePng(*bar.panel(), "bar-errored-without-recovery");
}

}  // namespace
}  // namespace glim::app
