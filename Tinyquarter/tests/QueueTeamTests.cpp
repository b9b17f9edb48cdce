/*
 * Drives the queue HUD through key presses, clicks and a hand-moved clock, and checks what its
 * detail panel shows for a session that leads a team. A provider set on the roster source answers
 * from a subagent tree that the tests edit; pinning a session makes the surface ask for that
 * session's tree, and the panel then draws overview lines, a chart, or a report from it. Results
 * are read back by finding widgets by object name. A test that needs a bigger team edits the tree
 * before opening; one that changes the team later moves the clock past the five-second fetch
 * interval, advances the timers and settles before it looks again.
 */
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/FittingHeight.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"
#include "Tinyquarter/tests/TeamViewTesting.hpp"

#include <QAbstractButton>
#include <QLayout>

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// The HUD over the real queue with a lead session, one live subagent of it and the lead's
// record of its team, which the provider hands out when the test lets it.
class QueueTeamTest : public app::testing::QueueSurfaceFixture {
protected:
    QueueTeamTest() {
        startSession(kid);
        // The kid gets a second start event, this time naming `session` as its parent. That makes
        // it both a session in the store, which can be pinned, and a subagent of the lead.
        store->apply(AgentEvent{
            .session = kid,
            .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = kid,
                                                                .workingDirectory = location("repo/src"),
                                                                .startedAt = Date{900},
                                                                .title = "kid",
                                                                .parentSessionID = session}}},
            .timestamp = Date{900},
            .observedAt = Date{900}});
        // This member exists only in the tree and is never started as a session in the store, so
        // choosing it can only lead to a report. Its task and final reply are the material for
        // that report.
        SubagentRecord finished{.id = done,
                                .parent = session,
                                .name = "tester",
                                .ending = SubagentRecord::Ending::finished,
                                .startedAt = Date{900},
                                .lastActivityAt = Date{1620},
                                .task = "Run the tests",
                                .finalReply = "All 212 tests pass."};
        // The id is the one started in the store above, which ties this record to a live session.
        // No ending is given, unlike the finished member's.
        SubagentRecord liveKid{.id = kid, .parent = session, .name = "kid"};
        // The order counts: the kid is at index 0 and the finished member at index 1, and a later
        // test edits `subagents[1]` to change the report.
        tree = SubagentTree{.root = session, .subagents = {liveKid, finished}};
        // The provider reads `tree` at the moment it answers, so a change to the tree shows up
        // with the next fetch and not before. Requests are logged in `asked` whether or not they
        // are answered. A held-back reply is moved into `waiting`, where the test can call it at a
        // moment of its choosing.
        rosters->setProvider([this](const SessionID& root, TeamRosterSource::TreeReply reply) {
            asked.push_back(root);
            if (answerAtOnce)
                reply(tree);
            else
                waiting.push_back(std::move(reply));
        });
        QueueSurfaceController::Setup setup = setupFor(SurfacePresentation::hud);
        setup.teamRosters = rosters;
        setup.iconRenderer = teamfx::sharedRenderer();
        // The surface is built but not opened here, so a test can still change the tree, hold back
        // replies or build another surface before the first fetch.
        surface = std::make_unique<QueueSurfaceController>(std::move(setup));
    }

    // The surface owns its view again before the host goes, as it does outside this test.
    ~QueueTeamTest() override {
        // `host` is a member of this class and `surface` comes from the base, so the host is
        // destroyed first and would delete a view that is still its child. Tests that only call
        // open() have no host and skip this.
        if (host) surface->view()->setParent(nullptr);
    }

    // Opens the surface in a shown window, as the HUD is, so its detail panel shows and scrolls.
    void openOnScreen() {
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        // The layout makes the host the parent of the surface's view, which is the tie the
        // destructor undoes.
        layout->addWidget(surface->view());
        host->show();
        open();
    }

    // Looks through the whole detail panel and gives null when no child has both this name and
    // this type. Callers that dereference the result rely on the widget existing even while it is
    // hidden.
    template <class View = QWidget>
    View* find(const char* name) const {
        return surface->detailPanel().findChild<View*>(name);
    }
    // isHidden() reads the widget's own hidden state, so it gives an answer even in tests that
    // never show a window. isVisible() would be false there, because it also needs the ancestors
    // to be shown.
    bool shown(const char* name) const { return !find(name)->isHidden(); }
    // An empty result means the tab row is hidden. Otherwise the labels come in child order, so
    // index 1 in the list is also the Team button that the tests click.
    std::vector<std::string> tabs() const {
        std::vector<std::string> labels;
        if (!shown("sessionTabs")) return labels;
        for (auto* button : find("sessionTabs")->findChildren<QAbstractButton*>())
            labels.push_back(button->text().toStdString());
        return labels;
    }
    // Gives the first widget in the overview's layout, or null when the layout is empty. Tests
    // compare this pointer over time to tell kept views from rebuilt ones.
    QWidget* firstLine() const {
        QLayoutItem* item = find("teamOverviewSection")->layout()->itemAt(0);
        return item ? item->widget() : nullptr;
    }
    // The whole text must match, not a part of it.
    bool anyLabelReads(const char* area, const std::string& text) const {
        for (auto* label : find(area)->findChildren<TextLabel*>())
            if (label->text().toStdString() == text) return true;
        return false;
    }
    // Steps with Tab until the wanted session is pinned, pressing nothing if it already is. Three
    // presses are the limit, so a test with more sessions in the queue may need a higher one. The
    // assertion requires a void function, and its failure leaves this helper only, not the calling
    // test.
    void pin(const SessionID& wanted) {
        for (std::size_t step = 0; step < 3 && surface->pinnedSession() != wanted; ++step)
            press(Qt::Key_Tab, "\t");
        ASSERT_EQ(surface->pinnedSession(), wanted);
    }
    // Control with [ yields the Escape control character, so the press carries that text while its
    // key remains BracketLeft.
    void upLevel() { press(Qt::Key_BracketLeft, "\x1b", Qt::ControlModifier); }
    // The member needs a seat on the chart, so callers open the Team tab first.
    void clickSeat(const SessionID& member) {
        teamfx::press(*find<TeamChartView>("teamChart")->seats().at(member));
        teamfx::nextTurn();
        settle();
    }
    std::string title() const { return find<TextLabel>("sessionDetailTitle")->text().toStdString(); }

    SessionID kid{{"codex"}, "kid"};
    SessionID done{{"codex"}, "done"};
    SubagentTree tree;
    // Built on the fixture's own clock, so advancing that clock also ages the last fetch. The
    // pointer is shared with the surface, which lets a test ask the source directly what it holds.
    std::shared_ptr<TeamRosterSource> rosters = std::make_shared<TeamRosterSource>(*clock);
    // Requests in the order they came, repeats included, so the size counts fetches.
    std::vector<SessionID> asked;
    bool answerAtOnce = true;
    std::vector<TeamRosterSource::TreeReply> waiting;
    std::unique_ptr<QWidget> host;
};

TEST_F(QueueTeamTest, TheLeadsTeamShowsInItsTabsChartAndTheReportOfAFinishedMember) {
    open();
    pin(session);
    // The comparison is with a list of one, so it also rules out a second fetch or one for another
    // session.
    EXPECT_EQ(asked, std::vector<SessionID>{session}) << "inspecting the lead fetches its team";
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Overview", "Team"}));
    EXPECT_TRUE(shown("teamOverviewSection"));
    EXPECT_FALSE(shown("teamChart"));
    EXPECT_FALSE(shown("teamCrumbsHost")) << "the lead is the top of its team";

    find("sessionTabs")->findChildren<QAbstractButton*>()[1]->click();
    settle();
    EXPECT_TRUE(shown("teamChart"));
    EXPECT_FALSE(shown("teamOverviewSection"));
    auto* chart = find<TeamChartView>("teamChart");
    ASSERT_TRUE(chart->builtLayout());
    EXPECT_EQ(chart->builtLayout()->children.size(), 2u);

    // The finished member is no session of its own: its report stands in place of the session.
    clickSeat(done);
    EXPECT_EQ(surface->reportedSubagent(), done);
    // The pin stays on the lead while the report is open; the reported member is tracked beside
    // it. For a live member it is the pin itself that moves, as the last part of this test shows.
    EXPECT_EQ(surface->pinnedSession(), session);
    EXPECT_EQ(title(), "tester");
    auto* head = find<PixelImageView>("sessionHeaderAvatar");
    ASSERT_TRUE(head->image());
    EXPECT_FALSE(head->isHidden());
    // Both flags are needed: an empty or fully transparent image would leave `grey` true without
    // showing a head. Transparent pixels are skipped, and one coloured pixel settles it: (120,
    // 120, 120) keeps `grey`, (120, 121, 120) clears it for good.
    bool drawn = false;
    bool grey = true;
    const QImage& pixels = head->image()->pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor colour = pixels.pixelColor(x, y);
            if (colour.alpha() == 0) continue;
            drawn = true;
            grey = grey && colour.red() == colour.green() && colour.green() == colour.blue();
        }
    }
    EXPECT_TRUE(drawn && grey) << "a finished member's head is grey";
    EXPECT_TRUE(tabs().empty());
    for (const char* gone :
         {"sessionDetailOpen", "sessionDetailCopyID", "sessionDetailCopyResume", "teamChart"})
        EXPECT_FALSE(shown(gone)) << gone;
    EXPECT_TRUE(shown("subagentReportSection"));
    EXPECT_TRUE(anyLabelReads("subagentReportSection", "All 212 tests pass."));
    EXPECT_TRUE(shown("teamCrumbsHost")) << "the breadcrumb leads back to the lead";

    // Ctrl+[ goes up to the lead, and at the top it does nothing.
    upLevel();
    EXPECT_FALSE(surface->reportedSubagent());
    EXPECT_EQ(surface->pinnedSession(), session);
    EXPECT_FALSE(shown("subagentReportSection"));
    upLevel();
    EXPECT_EQ(surface->pinnedSession(), session);
    EXPECT_TRUE(surface->isDetailRailVisible());

    // A live member is inspected as the session it is: no team of its own, so no Team tab.
    find("sessionTabs")->findChildren<QAbstractButton*>()[1]->click();
    settle();
    clickSeat(kid);
    EXPECT_EQ(surface->pinnedSession(), kid);
    EXPECT_FALSE(surface->reportedSubagent());
    EXPECT_TRUE(tabs().empty()) << "a member without children has the overview alone";
    EXPECT_TRUE(shown("teamCrumbsHost"));
    upLevel();
    EXPECT_EQ(surface->pinnedSession(), session);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Overview", "Team"}));
}

// A team of sixty is drawn taller than any screen.
TEST_F(QueueTeamTest, AChartTallerThanTheScreenScrollsInsideADetailPanelThatStaysOnIt) {
    // Sixty more on top of the kid and the finished member make 62. They are added before opening,
    // so the first fetch already returns them.
    for (int index = 0; index < 60; ++index)
        tree.subagents.push_back(SubagentRecord{.id = {{"codex"}, "member-" + std::to_string(index)},
                                                .parent = session,
                                                .name = "member " + std::to_string(index),
                                                .ending = SubagentRecord::Ending::finished});
    openOnScreen();
    surface->takeKeyFocus();
    pin(session);
    find("sessionTabs")->findChildren<QAbstractButton*>()[1]->click();
    settle();
    ASSERT_TRUE(shown("teamChart"));
    const QRect usable = host->screen()->availableGeometry();
    // Three quarters of the usable height, but no less than 260. A usable height of 800 gives 600,
    // so the scroll area should settle at 570; a height of 320 gives 240, which is raised to 260,
    // so 230 is expected.
    const int cap = std::max(usable.height() * 3 / 4, 260);
    auto* scroll = find<QScrollArea>("sessionDetailScroll");
    ASSERT_NE(scroll, nullptr);
    // The chart's new rows are measured once the shown panel has laid them out.
    EXPECT_TRUE(testing::pumpUntil([&] { return scroll->height() == cap - 30; }))
        << "it scrolls within the cap";
    // Confirms that the content really needs the scroll area: its natural height at the current
    // width exceeds the screen, so the panel stays on it only because the height is capped.
    EXPECT_GT(fittingHeight(*scroll->widget(), scroll->width()), usable.height())
        << "the chart is taller than the screen";
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(surface->detailPanel().isVisible());
    EXPECT_TRUE(usable.contains(surface->detailPanel().geometry()))
        << "the panel at " << surface->detailPanel().geometry().y() << ", "
        << surface->detailPanel().geometry().height() << " high";
}

// Watches one session, standing at its post.
struct OneWatched final : WatchSessionSource {
    explicit OneWatched(SessionID watched) : watched(std::move(watched)) {}
    // Sessions other than the watched one get no badge and leave no trace in `teams`. For the
    // watched one, the id of the team passed in is noted, or an empty optional when the pointer is
    // null, so the test can see how it was asked.
    std::optional<WatchSessionInfo> sessionInfo(const SessionID& session,
                                                const TeamMember* members) const override {
        if (session != watched) return std::nullopt;
        teams.push_back(members ? std::optional(members->id) : std::nullopt);
        return WatchSessionInfo{.badge = WatchBadge{"Codex", {"codex"}, true}};
    }
    SessionID watched;
    // Mutable because the const query above writes to it.
    mutable std::vector<std::optional<SessionID>> teams;
};

TEST_F(QueueTeamTest, TheTeamLinesAndChartCarryTheWatchBadges) {
    const auto watch = std::make_shared<OneWatched>(kid);
    QueueSurfaceController::Setup setup = setupFor(SurfacePresentation::hud);
    setup.teamRosters = rosters;
    setup.iconRenderer = teamfx::sharedRenderer();
    setup.watch = watch;
    // Replaces the surface made by the fixture's constructor, since the watch is handed over in
    // the setup. This has to happen before open().
    surface = std::make_unique<QueueSurfaceController>(std::move(setup));
    // Unlike anyLabelReads, this accepts a part of a label, because the watched count may stand
    // within a longer line.
    const auto reads = [this](const char* area, const std::string& part) {
        for (auto* label : find(area)->findChildren<TextLabel*>())
            if (label->text().toStdString().find(part) != std::string::npos) return true;
        return false;
    };
    open();
    pin(session);
    EXPECT_TRUE(reads("teamOverviewSection", "1 watched")) << "one of the two members is watched";
    ASSERT_FALSE(watch->teams.empty());
    EXPECT_EQ(watch->teams.back(), session) << "the Watch is asked with the member's team";

    find("sessionTabs")->findChildren<QAbstractButton*>()[1]->click();
    settle();
    auto* chart = find<TeamChartView>("teamChart");
    EXPECT_TRUE(reads("teamChart", "1 watched"));
    bool ringed = false;
    for (auto* avatar : chart->findChildren<QWidget*>())
        ringed = ringed || avatar->accessibleName().endsWith(QStringLiteral(", Watched by Codex"));
    EXPECT_TRUE(ringed) << "the watched member's avatar names its watcher";
}

TEST_F(QueueTeamTest, TheFoldedFinishedMembersOpenTheTeamTab) {
    // With the finished member already in the tree these four make five finished, and the live kid
    // brings the team to six.
    for (int index = 0; index < 4; ++index) {
        SubagentRecord more{.id = {{"codex"}, "more-" + std::to_string(index)},
                            .parent = session,
                            .name = "more " + std::to_string(index),
                            .ending = SubagentRecord::Ending::finished};
        tree.subagents.push_back(more);
    }
    open();
    pin(session);
    ASSERT_EQ(tabs(), (std::vector<std::string>{"Overview", "Team"}));
    EXPECT_FALSE(shown("teamChart"));
    // The exact name carries the sum: five finished less three listed leaves two. Changing the
    // number of members added above changes this text too.
    ActivityRowView* folded = nullptr;
    for (auto* row : find("teamOverviewSection")->findChildren<ActivityRowView*>())
        if (row->accessibleName().toStdString() == "2 more done, open Team") folded = row;
    ASSERT_NE(folded, nullptr) << "five finished members: three listed, two summed up";
    teamfx::press(*folded);
    teamfx::nextTurn();
    settle();
    EXPECT_TRUE(shown("teamChart"));
    EXPECT_FALSE(shown("teamOverviewSection"));
    // The chart does not fold: the kid, the tester and the four added members each have a place.
    EXPECT_EQ(find<TeamChartView>("teamChart")->builtLayout()->children.size(), 6u);
}

TEST_F(QueueTeamTest, ATreeArrivingAfterTheHudClosedAndOpenedAgainShowsNothing) {
    // A lead whose only subagent has finished: without its tree it has no team.
    const SessionID solo{{"codex"}, "solo"};
    startSession(solo);
    tree = SubagentTree{
        .root = solo,
        .subagents = {SubagentRecord{
            .id = done, .parent = solo, .name = "tester", .ending = SubagentRecord::Ending::finished}}};
    // Set before opening so that the fetch made on pinning stays unanswered, which leaves room to
    // close and reopen the HUD before the tree arrives.
    answerAtOnce = false;
    open();
    pin(solo);
    ASSERT_EQ(asked.back(), solo);
    EXPECT_TRUE(tabs().empty());
    surface->surfaceDidClose();
    open();
    // Delivers the tree only now, after the close and the second open. The source should store it,
    // yet the panel must not change on account of it.
    waiting.back()(tree);
    settle();
    EXPECT_TRUE(rosters->hasTree(solo)) << "the tree is kept for the next render";
    EXPECT_TRUE(tabs().empty()) << "but the reopened HUD was not rendered for the old opening";
}

TEST_F(QueueTeamTest, TheTeamLinesAreBuiltAgainOnlyForAChangedTeamWhileTheirStatusTextsFollowTheClock) {
    // Puts the kid in a running turn, so its line has a duration that can grow when the clock
    // moves.
    store->apply(AgentEvent{.session = kid,
                            .kind = {AgentEventKind::TurnStarted{}},
                            .timestamp = Date{5000},
                            .observedAt = Date{5000}});
    open();
    pin(session);
    QWidget* line = firstLine();
    ASSERT_NE(line, nullptr);
    // A QPointer turns null when its widget is destroyed, so it can be checked after a rebuild,
    // when the raw pointer may no longer be used.
    const QPointer<QWidget> kept(line);
    std::vector<std::string> before;
    for (auto* label : find("teamOverviewSection")->findChildren<TextLabel*>())
        before.push_back(label->text().toStdString());

    // Sixty seconds also pass the five-second limit, so this render fetches again and receives an
    // equal tree. The views must survive that fetch, while the texts inside them change.
    clock->advance(std::chrono::seconds(60));
    timers.advance(1);
    settle();
    EXPECT_EQ(firstLine(), line) << "an unchanged team keeps its views";
    std::vector<std::string> after;
    for (auto* label : find("teamOverviewSection")->findChildren<TextLabel*>())
        after.push_back(label->text().toStdString());
    EXPECT_NE(after, before) << "a working member's time grows with the clock";

    // Five seconds on, the next render fetches again; a new member changes the team.
    tree.subagents.push_back(SubagentRecord{.id = {{"codex"}, "late"},
                                            .parent = session,
                                            .name = "late",
                                            .ending = SubagentRecord::Ending::finished});
    clock->advance(std::chrono::seconds(6));
    timers.advance(1);
    settle();
    // One fetch came from pinning, one after the 60 seconds and one after the 6 seconds.
    EXPECT_EQ(asked.size(), 3u) << "each render at least five seconds after the last fetch fetches again";
    // Widgets released with deleteLater() live until their deferred delete event is delivered.
    // Delivering those events here makes the null check below reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull()) << "a changed team is built again";
    EXPECT_TRUE(anyLabelReads("teamOverviewSection", "late"));
}

TEST_F(QueueTeamTest, AReportAndItsBreadcrumbAreBuiltAgainOnlyWhenTheirMemberOrPathChanged) {
    open();
    pin(session);
    find("sessionTabs")->findChildren<QAbstractButton*>()[1]->click();
    settle();
    clickSeat(done);
    ASSERT_EQ(surface->reportedSubagent(), done);
    // Returns a guarded pointer to the first widget of an area, or null for an empty layout. The
    // guard matters because the report's widget is expected to be destroyed later in the test.
    const auto firstIn = [this](const char* area) -> QPointer<QWidget> {
        QLayoutItem* item = find(area)->layout()->itemAt(0);
        return item ? item->widget() : nullptr;
    };
    const QPointer<QWidget> report = firstIn("subagentReportSection");
    const QPointer<QWidget> crumbs = firstIn("teamCrumbsHost");
    ASSERT_TRUE(report && crumbs);

    // One second is below the five-second limit, so this render works from the tree already held.
    clock->advance(std::chrono::seconds(1));
    timers.advance(1);
    settle();
    EXPECT_EQ(firstIn("subagentReportSection"), report) << "an unchanged report keeps its views";
    EXPECT_EQ(firstIn("teamCrumbsHost"), crumbs);

    // The record now holds a new last message: the report follows, the path stays.
    tree.subagents[1].finalReply = "211 of 212 tests pass.";
    // Seven seconds have now passed since the fetch, enough for the edited record to be read.
    clock->advance(std::chrono::seconds(6));
    timers.advance(1);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(report.isNull());
    EXPECT_TRUE(anyLabelReads("subagentReportSection", "211 of 212 tests pass."));
    EXPECT_EQ(firstIn("teamCrumbsHost"), crumbs) << "the path to the member did not change";
}

// A report chosen from a chart scrolled far down opens at its top, where its name and task are.
TEST_F(QueueTeamTest, AFinishedMembersReportOpensAtItsTopWhereverTheChartWasScrolled) {
    for (int index = 0; index < 60; ++index)
        tree.subagents.push_back(SubagentRecord{.id = {{"codex"}, "member-" + std::to_string(index)},
                                                .parent = session,
                                                .name = "member " + std::to_string(index),
                                                .ending = SubagentRecord::Ending::finished,
                                                .task = "Check part " + std::to_string(index),
                                                .finalReply = "Part " + std::to_string(index) + " is fine."});
    // The last one's report is itself longer than the detail: it scrolls too.
    std::string report;
    // Eighty lines make the report taller than the detail area, so the scroll bar still has a
    // range once the report replaces the chart.
    for (int line = 0; line < 80; ++line)
        report += "Checked module " + std::to_string(line) + " of the build.\n";
    tree.subagents.back().finalReply = report;
    openOnScreen();
    pin(session);
    find("sessionTabs")->findChildren<QAbstractButton*>()[1]->click();
    settle();
    QScrollBar* bar = find<QScrollArea>("sessionDetailScroll")->verticalScrollBar();
    // The range is known only after layout, so the test waits for it before it moves the bar to
    // the end.
    ASSERT_TRUE(testing::pumpUntil([&] { return bar->maximum() > 0; })) << "the chart of 62 members scrolls";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    const SessionID last{{"codex"}, "member-59"};
    clickSeat(last);
    ASSERT_EQ(surface->reportedSubagent(), last);
    // A scroll bar clamps its value to its range, so a short report would bring it to 0 without
    // any reset. Waiting until the range reaches the old position rules that out: had the chart
    // been at 1500, a bar with a maximum of 1500 or more could have stayed there, so the 0 below
    // shows a real return to the top.
    ASSERT_TRUE(testing::pumpUntil([&] { return bar->maximum() >= scrolled; }))
        << "the report scrolls as far";
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace glim::app
