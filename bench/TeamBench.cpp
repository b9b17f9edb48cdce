/*
 * Measures repeated work against full work: a roster asked for again with an equal snapshot, and a
 * chart updated with an unchanged team. The roster pair shares one large team, while each chart
 * benchmark makes its own small one. main hands both pairs to the budget runner, each with its
 * full-work benchmark as the baseline.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

namespace glim {
namespace {

using Standing = app::TeamMember::Standing;

// What the event loop does after each change: layout requests and updates are delivered, and the
// views a rebuild let go are deleted. Outside a running loop Qt delivers no deferred delete unless
// asked by name; left queued, they pile up over the run, each delivery searches them all, and the
// benchmark would time Qt's queue rather than the view.
void deliverPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SessionID session(const std::string& native) {
    return {{"claude-code"}, native};
}

// A lead with 200 subagents three levels deep, half known from the record, half live.
struct LargeTeam {
    SessionID lead = session("lead");
    SubagentTree tree{lead, {}};
    Snapshot snapshot;

    LargeTeam() {
        for (int i = 0; i < 200; ++i) {
            // Members 0 to 9 sit under the lead, a later one under the member numbered a tenth of
            // its own: m157 under m15, m15 under m1, m1 under the lead. A parent's number is
            // smaller, so no cycle can form.
            const std::string parent = i < 10 ? "lead" : "m" + std::to_string(i / 10);
            // Even numbers go only into the tree, odd ones only into the snapshot, so parent links
            // cross between the two: m12 is a finished record whose parent, m1, is a live agent.
            if (i % 2 == 0) {
                SubagentRecord record;
                record.id = session("m" + std::to_string(i));
                record.parent = session(parent);
                record.name = "member " + std::to_string(i);
                record.ending = SubagentRecord::Ending::finished;
                record.startedAt = Date{static_cast<double>(i)};
                tree.subagents.push_back(record);
            } else {
                SessionInfo info;
                info.id = session("m" + std::to_string(i));
                info.parentSessionID = session(parent);
                snapshot.agents.emplace_back(
                    Agent(info, info.id.harness, {"claude"}, {AgentState::Working{}}, Date{0}));
            }
        }
    }
};

const LargeTeam& largeTeam() {
    // Built on the first call and shared after that; both callers ask for it before their timed
    // loops.
    static const LargeTeam team;
    return team;
}

void BM_RosterOfAnEqualSnapshot(benchmark::State& state) {
    const LargeTeam& team = largeTeam();
    ManualClock clock{Date{0}};
    app::TeamRosterSource source{clock};
    source.setProvider([&](const SessionID&, app::TeamRosterSource::TreeReply reply) { reply(team.tree); });
    source.load(team.lead, team.snapshot, Date{0}, [](bool) {});
    // Two objects with the same content, used in turn, so no call gets the object the one before
    // it got and equality has to be found by content.
    const Snapshot first = team.snapshot;
    const Snapshot second = team.snapshot;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(source.roster(team.lead, flip ? first : second));
    }
}
BENCHMARK(BM_RosterOfAnEqualSnapshot);

void BM_BuildRoster(benchmark::State& state) {
    const LargeTeam& team = largeTeam();
    for (auto _ : state)
        benchmark::DoNotOptimize(app::TeamMember::buildRoster(team.lead, team.tree, team.snapshot));
}
BENCHMARK(BM_BuildRoster);

// A lead with 40 members: 8 seats, each with 4 of their own.
app::TeamMember chartTeam() {
    app::TeamMember lead{
        .id = session("lead"), .name = "Lead", .standing = Standing::working, .variant = {"claude"}};
    for (int i = 0; i < 8; ++i) {
        app::TeamMember seat{.id = session("s" + std::to_string(i)),
                             .name = "Seat " + std::to_string(i),
                             .standing = Standing::working,
                             .variant = {"claude-child"}};
        for (int j = 0; j < 4; ++j)
            seat.children.push_back({.id = session("s" + std::to_string(i) + "-" + std::to_string(j)),
                                     .name = "Member",
                                     .standing = Standing::working,
                                     .variant = {"claude-child"}});
        // Stored as a copy, so the seat's children have to be in place first. One lead, 8 seats
        // and 32 members make 41 in all.
        lead.children.push_back(seat);
    }
    return lead;
}

struct Chart {
    // Declared before the view that is built on it, and so destroyed after it.
    desktop::ManualUiTimers timers;
    app::TeamChartView view{timers};
    std::optional<app::TeamMember> lead = chartTeam();
};

void BM_ChartUpdateUnchanged(benchmark::State& state) {
    Chart chart;
    // The first update is left untimed, so the loop sees only repeats in which the time alone
    // moves.
    chart.view.updateChart(chart.lead, nullptr, Date{0});
    double now = 0;
    for (auto _ : state) {
        chart.view.updateChart(chart.lead, nullptr, Date{now += 1});
        deliverPostedEvents();
    }
}
BENCHMARK(BM_ChartUpdateUnchanged);

void BM_ChartRebuild(benchmark::State& state) {
    Chart chart;
    // The two teams differ in the lead's name alone; swapping them each pass keeps an update from
    // matching the one before.
    std::optional<app::TeamMember> renamed = chart.lead;
    renamed->name = "Renamed";
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        chart.view.updateChart(flip ? renamed : chart.lead, nullptr, Date{0});
        deliverPostedEvents();
    }
}
BENCHMARK(BM_ChartRebuild);

}  // namespace
}  // namespace glim

int main(int argc, char** argv) {
    // Qt picks its platform when the application is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Each entry gives a benchmark, its baseline and the share of the baseline it may take: if a
    // chart rebuild takes 100 us, an unchanged update has 20.
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"BM_RosterOfAnEqualSnapshot", "BM_BuildRoster", 0.3},
                                              {"BM_ChartUpdateUnchanged", "BM_ChartRebuild", 0.2},
                                          });
}
