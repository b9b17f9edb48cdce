/*
 * Builds team trees by hand, feeds them to a TeamChartView and checks the widgets it lays out,
 * found by object name. Chart holds the tree, the renderer and the view, and each show() passes
 * all of them to updateChart with an explicit time instead of the clock's. A click needs no show()
 * from the test, because onDidChange shows the same tree again, but the effect comes after the
 * press, so tests call nextTurn() before they look. The last test has no expectations of its own
 * and writes pictures in both themes.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"
#include "Tinyquarter/tests/TeamViewTesting.hpp"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using namespace teamfx;
using Standing = TeamMember::Standing;

// The view takes timers in its initializer, so timers must stay above it; it is then also
// destroyed after the view. The callback set in the constructor captures this, so a Chart has to
// stay where it was built.
struct Chart {
    desktop::ManualUiTimers timers;
    std::shared_ptr<AgentIconRenderer> art = sharedRenderer();
    TeamChartView view{timers};
    std::optional<TeamMember> root;
    int updates = 0;

    Chart() {
        view.setFixedWidth(480);
        // Feeds the stored tree back in at the default Date{0}, not at the time of the last
        // show(). A test that checks elapsed times has to call show(now) itself.
        view.onDidChange = [this] { show(); };
    }
    void show(std::optional<TeamMember> lead, Date now = Date{0}) {
        root = std::move(lead);
        show(now);
    }
    void show(Date now = Date{0}) {
        ++updates;
        view.updateChart(root, art, now);
    }
    // Null while a member's team is folded, which is how the tests tell folded from open.
    QWidget* box(const std::string& native) const {
        return view.findChild<QWidget*>(QString::fromStdString("team-box-" + native));
    }
    // The seat must already be on the chart, as the second search runs on the result of the first.
    // Ask again after a rebuild, since the old button goes away with its seat.
    PaneButton* toggleOf(const std::string& native) const {
        return view.findChild<QWidget*>(QString::fromStdString("team-seat-" + native))
            ->findChild<PaneButton*>("team-seat-toggle");
    }
};

TEST(TeamChart, ARefreshKeepsItsLabelsAndANewRendererRebuilds) {
    Chart chart;
    TeamMember scout = member("scout", Standing::working);
    scout.startedAt = Date{0};
    // Only the first line of a task reaches the tooltip; without a task the name takes its place.
    scout.task = "Look around\nthen report";
    chart.show(member("lead", Standing::working, {scout}), Date{10});
    TextLabel* status = chart.view.statusLabels().at(sid("scout"));
    ActivityRowView* seat = chart.view.seats().at(sid("scout"));
    EXPECT_EQ(status->text(), "10s");
    EXPECT_EQ(plain(seat->toolTip()), "Look around");

    chart.root->children[0].task = "Read the logs";
    // 75 seconds after a start at 0 reads 1m 15s. Members and names are the same as before, so the
    // labels are updated in place and the pointers taken above stay valid.
    chart.show(Date{75});
    EXPECT_EQ(chart.view.statusLabels().at(sid("scout")), status) << "the same label object";
    EXPECT_EQ(status->text(), "1m 15s");
    EXPECT_EQ(plain(seat->toolTip()), "Read the logs");
    chart.root->children[0].task.reset();
    chart.show(Date{75});
    EXPECT_EQ(plain(seat->toolTip()), "scout");

    chart.art = sharedRenderer();
    chart.show(Date{75});
    EXPECT_NE(chart.view.statusLabels().at(sid("scout")), status) << "another renderer object rebuilds";
    const auto* rebuilt = chart.view.statusLabels().at(sid("scout"));
    chart.root->children[0].name = "renamed";
    chart.show(Date{75});
    EXPECT_NE(chart.view.statusLabels().at(sid("scout")), rebuilt) << "a changed shape rebuilds";
}

TEST(TeamChart, FiveChildrenSitInRowsOfFourOfEqualWidth) {
    Chart chart;
    std::vector<TeamMember> children;
    for (int i = 0; i < 5; ++i) children.push_back(member("c" + std::to_string(i), Standing::done));
    chart.show(member("lead", Standing::working, children));
    // Widths mean something only once the layouts have run, so the view is shown, sized and given
    // a pass of the event loop before it is measured.
    chart.view.show();
    chart.view.adjustSize();
    QApplication::processEvents();
    const auto rows = chart.view.findChildren<QWidget*>("team-seat-row");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(
        rows[0]
            ->findChildren<ActivityRowView*>(QRegularExpression("^team-seat-"), Qt::FindDirectChildrenOnly)
            .size(),
        4u);
    // The pattern also fits team-seat-cluster, an ActivityRowView inside a seat, so the search
    // stops at direct children.
    const auto seats = rows[1]->findChildren<ActivityRowView*>(QRegularExpression("^team-seat-"),
                                                               Qt::FindDirectChildrenOnly);
    // Five children make 4 + 1, which leaves three places in the second row. The fillers hold them
    // so that the lone seat keeps the width of a quarter row.
    const auto fillers = rows[1]->findChildren<QWidget*>("team-seat-filler", Qt::FindDirectChildrenOnly);
    ASSERT_EQ(seats.size(), 1u);
    ASSERT_EQ(fillers.size(), 3u);
    const int width = seats[0]->width();
    EXPECT_GT(width, 90);
    // One pixel of slack covers the rounding when the row does not divide evenly by four.
    for (const auto* filler : fillers) EXPECT_NEAR(filler->width(), width, 1);
    for (const auto* first : rows[0]->findChildren<ActivityRowView*>(QRegularExpression("^team-seat-"),
                                                                     Qt::FindDirectChildrenOnly))
        EXPECT_NEAR(first->width(), width, 1);
}

TEST(TeamChart, AWorkingSubtreeOpensByItselfAndAFoldSticks) {
    Chart chart;
    // busy is done itself, but its working child is enough to open it. Everything under quiet is
    // done, so it starts folded. The count takes in nested members: q1, q2 and q3 make 3.
    const TeamMember lead = member("lead", Standing::working,
                                   {member("busy", Standing::done, {member("deep", Standing::working)}),
                                    member("quiet", Standing::done,
                                           {member("q1", Standing::done),
                                            member("q2", Standing::done, {member("q3", Standing::done)})})});
    chart.show(lead);
    EXPECT_NE(chart.box("busy"), nullptr) << "open without any user action";
    EXPECT_EQ(chart.box("quiet"), nullptr);
    EXPECT_EQ(chart.toggleOf("quiet")->text(), "\u25b8 team of 3");
    EXPECT_EQ(chart.toggleOf("busy")->text(), "\u25be team of 1");

    // A QPointer turns null when its object is destroyed, so it can show both that the button
    // survives click() and that the later rebuild replaces it.
    QPointer<PaneButton> pressed = chart.toggleOf("busy");
    pressed->click();
    EXPECT_TRUE(pressed) << "the pressed button outlives its handler";
    nextTurn();
    EXPECT_FALSE(pressed);
    EXPECT_EQ(chart.box("busy"), nullptr) << "folded";
    // busy still has a working child here, so only a remembered fold can keep it closed.
    chart.show();
    EXPECT_EQ(chart.box("busy"), nullptr) << "stays folded while the lead stays";

    auto* cluster =
        chart.view.findChild<QWidget*>("team-seat-quiet")->findChild<ActivityRowView*>("team-seat-cluster");
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->accessibleName(), "Unfold the team under quiet");
    press(*cluster);
    nextTurn();
    ASSERT_NE(chart.box("quiet"), nullptr);
    const auto* row = chart.box("lead")->findChild<QWidget*>("team-seat-row");
    const auto* column = chart.box("lead")->layout();
    EXPECT_EQ(column->indexOf(chart.box("quiet")), column->indexOf(const_cast<QWidget*>(row)) + 1)
        << "directly under its row";
    EXPECT_EQ(chart.toggleOf("quiet")->text(), "\u25be team of 3");
}

TEST(TeamChart, RevealOpensTheWayDown) {
    Chart chart;
    // All members are done, so nothing opens by itself and each box below the lead's comes from a
    // click or from reveal().
    const TeamMember lead = member(
        "lead", Standing::done,
        {member(
            "a", Standing::done,
            {member("b", Standing::done, {member("c", Standing::done, {member("d", Standing::done)})})})});
    chart.show(lead);
    EXPECT_EQ(chart.box("a"), nullptr);
    chart.toggleOf("a")->click();
    nextTurn();
    ASSERT_NE(chart.box("a"), nullptr);
    chart.toggleOf("a")->click();
    nextTurn();
    EXPECT_EQ(chart.box("a"), nullptr) << "folded again by the user";

    // The user has just folded a, so reveal() has to override that fold. Getting to c takes a and
    // b; the box of c, which holds d, opens too.
    chart.view.reveal(sid("c"));
    chart.show();
    EXPECT_NE(chart.box("a"), nullptr);
    EXPECT_NE(chart.box("b"), nullptr);
    EXPECT_NE(chart.box("c"), nullptr) << "and the member's own team";
    // An id that is not in the tree leaves the open boxes as they are.
    chart.view.reveal(sid("nobody"));
    chart.show();
    EXPECT_NE(chart.box("c"), nullptr);
}

TEST(TeamChart, ALeadWithoutSubagentsAndNoLeadAtAll) {
    Chart chart;
    chart.show(
        member("lead", Standing::working, {member("a", Standing::done, {member("b", Standing::done)})}));
    chart.toggleOf("a")->click();
    nextTurn();
    ASSERT_NE(chart.box("a"), nullptr);

    chart.show(std::nullopt);
    nextTurn();
    EXPECT_TRUE(chart.view.findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(chart.view.seats().empty());

    // The ids are those of the first lead, so a would be open again if the earlier click had
    // survived the empty chart.
    chart.show(
        member("lead", Standing::working, {member("a", Standing::done, {member("b", Standing::done)})}));
    EXPECT_EQ(chart.box("a"), nullptr) << "a lead shown afresh forgets what was opened";

    // Without children the lead still gets its card and a box with a heading; only the summary
    // text and the seat rows are missing.
    chart.show(member("alone", Standing::idle));
    nextTurn();
    EXPECT_NE(chart.view.findChild<QWidget*>("team-chart-lead"), nullptr);
    EXPECT_EQ(chart.view.findChild<TextLabel*>("team-chart-lead-standing")->text(), "lead · idle");
    auto* box = chart.box("alone");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChild<TextLabel*>("team-heading-title")->text(), "ITS TEAM");
    EXPECT_EQ(box->findChild<TextLabel*>("team-heading-summary")->text(), "");
    EXPECT_TRUE(box->findChildren<QWidget*>("team-seat-row").isEmpty());
}

TEST(TeamChart, AnEndedSeatIsQuiet) {
    Chart chart;
    chart.show(member("lead", Standing::working,
                      {member("gone", Standing::ended), member("on", Standing::working)}));
    auto name = [&](const std::string& native) {
        return chart.view.findChild<QWidget*>(QString::fromStdString("team-seat-" + native))
            ->findChild<TextLabel*>("team-seat-name");
    };
    // Colours are compared by address, so the style must point at the palette entry itself; an
    // equal colour stored elsewhere would not pass.
    EXPECT_EQ(name("gone")->style().colour, &palette::secondaryLabel());
    EXPECT_EQ(name("on")->style().colour, &palette::label());
    EXPECT_EQ(chart.view.seats().at(sid("gone"))->accessibleName(), "gone, ended · no finish recorded");
}

TEST(TeamChart, Pictures) {
    for (const bool dark : {false, true}) {
        Chart chart;
        TeamMember planner = member("Planner", Standing::working,
                                    {member("Reader", Standing::working),
                                     member("Writer", Standing::needsYou), member("Fixer", Standing::done)});
        planner.startedAt = Date{0};
        TeamMember reviewer = member("Reviewer with a long name", Standing::done);
        reviewer.startedAt = Date{0};
        reviewer.endedAt = Date{700};
        // Five children give a full row and a second row with one seat, and Planner opens by
        // itself because Reader is working.
        TeamMember lead =
            member("Team demo", Standing::working,
                   {planner, member("Tester", Standing::errored), member("Scout", Standing::idle), reviewer,
                    member("Lost", Standing::ended)});
        lead.name = "Team demo";
        chart.show(lead, Date{250});
        testing::writePicture(chart.view, "team", "chart", dark);
    }
}

}  // namespace
}  // namespace glim::app
