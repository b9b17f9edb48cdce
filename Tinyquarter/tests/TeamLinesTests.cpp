/*
 * Checks the builders that turn a TeamMember into a list of lines, a summary, a detail pane or a
 * breadcrumb row. The builders return raw widgets and take their callbacks as arguments; Host
 * stacks and owns the widgets, while Calls writes down what each callback received. Presses are
 * answered a turn later, so tests press, call nextTurn() and only then read Calls. That delay is
 * what lets an owner delete and rebuild its views from inside a callback. The picture test at the
 * end puts the same builders together for both themes.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/MemberDetail.hpp"
#include "Tinyquarter/Team/TeamAvatarView.hpp"
#include "Tinyquarter/Team/TeamLines.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"
#include "Tinyquarter/tests/TeamViewTesting.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

namespace glim::app {
namespace {

using namespace teamfx;
using Standing = TeamMember::Standing;

// Owns the views a builder returns, stacked as an owner stacks them.
struct Host {
    QWidget widget;
    // The initializer uses widget, so widget must be declared first. Installing the layout on it
    // also makes later addWidget calls reparent the views to widget.
    QVBoxLayout* column = new QVBoxLayout(&widget);
    // Plain pointers in the order the builder returned them, for tests that check order. The views
    // themselves belong to widget and die with it.
    std::vector<QWidget*> views;

    explicit Host(std::vector<QWidget*> built) : views(std::move(built)) {
        widget.setFixedWidth(360);
        for (auto* view : views) column->addWidget(view);
    }
    template <class T = QWidget>
    T* named(const QString& name) const {
        return widget.findChild<T*>(name);
    }
    // Takes a plain name or a regular expression, since Qt's findChildren accepts both.
    template <class T = QWidget, class Pattern>
    QList<T*> all(const Pattern& name) const {
        return widget.findChildren<T*>(name);
    }
};

TeamMember teamOf(std::vector<TeamMember> children) {
    return member("lead", Standing::working, std::move(children));
}

// Named done0, done1 and so on, so a test can tell from a name which child it sees.
std::vector<TeamMember> finished(int count) {
    std::vector<TeamMember> members;
    for (int i = 0; i < count; ++i) members.push_back(member("done" + std::to_string(i), Standing::done));
    return members;
}

// Each function it hands out captures this, so a Calls object has to stay in place and outlive the
// views that hold them; the tests declare it before their Host.
struct Calls {
    std::vector<SessionID> opened;
    // nullopt asks for the whole team, as the folded row does; an id asks for the team under that
    // member, as a cluster does.
    std::vector<std::optional<SessionID>> teams;
    std::vector<SessionID> dismissed;
    int toggles = 0;
    std::vector<std::pair<SessionID, TextLabel*>> statuses;

    OpenMember open() {
        return [this](const SessionID& id) { opened.push_back(id); };
    }
    OpenTeam openTeam() {
        return [this](const std::optional<SessionID>& id) { teams.push_back(id); };
    }
    DismissMember dismiss() {
        return [this](const SessionID& id) { dismissed.push_back(id); };
    }
    std::function<void()> toggle() {
        return [this] { ++toggles; };
    }
    RegisterStatus registerStatus() {
        return [this](const SessionID& id, TextLabel* label) { statuses.emplace_back(id, label); };
    }
};

// Passed as the number of finished children to show, it is larger than any team, so none are
// folded.
constexpr std::size_t everything = std::numeric_limits<std::size_t>::max();

TEST(TeamLines, ARootWithoutChildrenHasNoSection) {
    desktop::ManualUiTimers timers;
    EXPECT_TRUE(makeTeamLines(member("lead", Standing::working), sharedRenderer(), Date{0}, {}, {}, {}, 3, {},
                              {}, timers)
                    .empty());
}

TEST(TeamLines, FinishedChildrenFoldShowAndHide) {
    desktop::ManualUiTimers timers;
    const auto art = sharedRenderer();
    struct Case {
        const char* name;
        int finishedCount;
        // How many finished children get a line of their own. With 5 finished and 3 shown, there
        // are 3 lines and the folded row speaks of the other 2.
        std::size_t shownDone;
        // Whether the owner can unfold in place. With a toggle the folded row says Show and calls
        // it; without one the row leads to Team instead. The hide button also depends on it, as
        // the last two cases show: the same 3 of 3, with and without the button.
        bool toggles;
        std::size_t lines;
        std::optional<std::string> folded;
        std::optional<std::string> accessible;
        std::optional<std::string> hide;
    };
    const std::vector<Case> cases = {
        {"folded behind a toggle", 4, 0, true, 0, "4 done · Show", "4 done · Show", std::nullopt},
        {"shown with a hide button", 4, everything, true, 4, std::nullopt, std::nullopt, "Hide 4 done"},
        {"three shown, the rest in Team", 5, 3, false, 3, "2 more done · Open Team \u203a",
         "2 more done, open Team", std::nullopt},
        {"exactly three", 3, 3, false, 3, std::nullopt, std::nullopt, std::nullopt},
        {"exactly three with a toggle", 3, 3, true, 3, std::nullopt, std::nullopt, "Hide 3 done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        // Choosing nullptr gives an empty std::function, which is how the builder learns that
        // there is no toggle.
        Host host(makeTeamLines(teamOf(finished(c.finishedCount)), art, Date{0}, calls.open(),
                                calls.openTeam(), calls.registerStatus(), c.shownDone,
                                c.toggles ? calls.toggle() : nullptr, {}, timers));
        EXPECT_EQ(host.all<ActivityRowView>(QRegularExpression("^team-line-done")).size(), c.lines);
        // A status label is registered for each member line and for nothing else, so a folded
        // child registers none.
        EXPECT_EQ(calls.statuses.size(), c.lines);
        auto* folded = host.named<ActivityRowView>("team-folded-row");
        ASSERT_EQ(folded != nullptr, c.folded.has_value());
        if (folded) {
            EXPECT_EQ(folded->findChild<TextLabel*>()->text().toStdString(), *c.folded);
            EXPECT_EQ(folded->accessibleName().toStdString(), *c.accessible);
            press(*folded);
            // Both counters must still be zero here: a callback that ran during the press could
            // delete the row that is handling it.
            EXPECT_EQ(calls.toggles + calls.teams.size(), 0u) << "not while the press is handled";
            nextTurn();
            if (c.toggles) {
                EXPECT_EQ(calls.toggles, 1);
            } else {
                // The row stands for several children, so it names no member and passes nullopt.
                EXPECT_EQ(calls.teams, std::vector<std::optional<SessionID>>{std::nullopt});
            }
        }
        auto* hide = host.named<PaneButton>("team-hide-done");
        ASSERT_EQ(hide != nullptr, c.hide.has_value());
        if (hide) {
            EXPECT_EQ(hide->text().toStdString(), *c.hide);
            EXPECT_TRUE(hide->isPlain());
            hide->click();
            nextTurn();
            // A case with a hide button has no folded row, so this click is the only one that can
            // have counted.
            EXPECT_EQ(calls.toggles, 1);
        }
    }
}

TEST(TeamLines, ActiveChildrenKeepTheirOrderAndAFinishedOneWithAnActiveChildIsActive) {
    desktop::ManualUiTimers timers;
    // Done itself, but its child needs an answer. Folding it away would hide that, so it counts as
    // active and gets a line although no finished children are shown.
    auto waiting = member("parent-done", Standing::done, {member("asks", Standing::needsYou)});
    Host host(makeTeamLines(teamOf({member("idle", Standing::idle), member("d1", Standing::done), waiting,
                                    member("working", Standing::working)}),
                            sharedRenderer(), Date{0}, {}, {}, {}, 0, nullptr, {}, timers));
    std::vector<std::string> order;
    // Views other than member lines, such as the folded row, are skipped. The prefix team-line-
    // has 10 characters, so mid(10) leaves the member's name. The result is the order of the
    // children, not one sorted by standing.
    for (auto* view : host.views)
        if (view->objectName().startsWith("team-line-"))
            order.push_back(view->objectName().mid(10).toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"idle", "parent-done", "working"}));
    // Only d1 is left to fold.
    EXPECT_EQ(host.named<ActivityRowView>("team-folded-row")->accessibleName(), "1 more done, open Team");
}

TEST(TeamLines, AFoldedRowShowsFiveOfTheFirstSixMostUrgentFirst) {
    desktop::ManualUiTimers timers;
    std::vector<TeamMember> children = finished(8);
    children[5].standing = Standing::stopped;
    // Being active through this child takes done5 out of the folded group, which leaves 8 - 1 = 7.
    children[5].children = {member("deep", Standing::working)};
    children[5].standing = Standing::done;
    Host host(makeTeamLines(
        teamOf(children), sharedRenderer(), Date{0}, {}, {}, {}, 0, [] {}, {}, timers));
    auto* folded = host.named<ActivityRowView>("team-folded-row");
    ASSERT_NE(folded, nullptr) << "done5 is active through its child, so seven are folded";
    EXPECT_EQ(folded->findChild<TextLabel*>()->text(), "7 done · Show");
    const auto avatars = folded->findChildren<TeamAvatarView*>();
    // The first six folded children are done0 to done4 and done6. All have the same standing, so
    // none is more urgent, the children's order decides and done6 gets no avatar.
    ASSERT_EQ(avatars.size(), 5u);
    std::vector<std::string> names;
    for (const auto* avatar : avatars) names.push_back(avatar->accessibleName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"done0, done", "done1, done", "done2, done", "done3, done",
                                               "done4, done"}));
}

TEST(TeamLines, AMemberLine) {
    desktop::ManualUiTimers timers;
    const auto art = sharedRenderer();
    TeamMember errored = member("broke", Standing::errored);
    // Starts with a blank line and an indent: the tooltip must take the first line that has text,
    // trimmed, and leave out the rest. The doing text below follows the same pattern with its own
    // leading line break.
    errored.task = "\n  Fix the parser\nthen the tests";
    TeamMember ended = member("ended", Standing::ended);
    TeamMember endedDoing = member("ended-doing", Standing::ended);
    endedDoing.doing = "\nRunning make\nsecond";
    TeamMember watched = member("watched", Standing::working, {member("kid", Standing::done)});
    watched.watchBadge = WatchBadge{"Owl", {"codex"}, true};
    TeamMember bigTeam =
        member("big", Standing::idle, {member("k1", Standing::done), member("k2", Standing::done)});

    Calls calls;
    // Showing everything matters here because ended members would otherwise be at risk of folding,
    // and this test needs a line for all five.
    Host host(makeTeamLines(teamOf({errored, ended, endedDoing, watched, bigTeam}), art, Date{0},
                            calls.open(), calls.openTeam(), calls.registerStatus(), everything, nullptr,
                            calls.dismiss(), timers));
    auto* line = host.named<ActivityRowView>("team-line-broke");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->accessibleName(), "broke");
    EXPECT_EQ(plain(line->toolTip()), "Fix the parser");
    EXPECT_GE(line->minimumHeight(), 38);
    EXPECT_EQ(line->findChild<TextLabel*>("team-line-status")->text(), "errored");
    ASSERT_NE(host.named<PaneButton>("dismiss-subagent-broke"), nullptr);
    EXPECT_EQ(host.all<PaneButton>(QRegularExpression("^dismiss-")).size(), 1u) << "only the errored member";
    host.named<PaneButton>("dismiss-subagent-broke")->click();
    nextTurn();
    EXPECT_EQ(calls.dismissed, std::vector<SessionID>{sid("broke")});

    // An ended member with nothing in doing gets this text in its place; one that has a doing text
    // keeps it, as the next check shows.
    EXPECT_EQ(host.named("team-line-ended")->findChild<TextLabel*>("team-line-doing")->text(),
              "no finish recorded");
    EXPECT_EQ(host.named("team-line-ended-doing")->findChild<TextLabel*>("team-line-doing")->text(),
              "Running make");
    EXPECT_TRUE(host.named("team-line-ended")->toolTip().isEmpty());
    EXPECT_EQ(host.named("team-line-ended")->findChild<TextLabel*>("team-line-name")->style().colour,
              &palette::secondaryLabel());
    EXPECT_EQ(host.named("team-line-watched")->findChild<TextLabel*>("team-line-watcher")->text(),
              "Owl is here");
    EXPECT_EQ(host.named("team-line-watched")->findChild<TextLabel*>("team-line-name")->style().colour,
              &palette::label());

    // One child and two children cover both the singular and the plural tooltip.
    auto* small = host.named("team-line-watched")->findChild<ActivityRowView*>("team-line-cluster");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(plain(small->toolTip()), "1 subagent \u2014 open in Team");
    EXPECT_EQ(small->accessibleName(), "team of 1 under watched");
    auto* big = host.named("team-line-big")->findChild<ActivityRowView*>("team-line-cluster");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(plain(big->toolTip()), "2 subagents \u2014 open in Team");
    press(*small);
    nextTurn();
    EXPECT_EQ(calls.teams, std::vector<std::optional<SessionID>>{sid("watched")});
    // The dismiss button was clicked earlier as well, so an empty list shows that neither it nor
    // the cluster also sets off the line around it.
    EXPECT_TRUE(calls.opened.empty()) << "the cluster opens the team, not the member";
    press(*line);
    nextTurn();
    EXPECT_EQ(calls.opened, std::vector<SessionID>{sid("broke")});
    EXPECT_EQ(calls.statuses.size(), 5u);

    // An empty dismiss callback removes the button altogether, even for an errored member.
    Host withoutDismiss(
        makeTeamLines(teamOf({errored}), art, Date{0}, {}, {}, {}, 3, nullptr, nullptr, timers));
    EXPECT_EQ(withoutDismiss.named<PaneButton>("dismiss-subagent-broke"), nullptr);
    // Without a renderer there are no avatars to draw, and the cluster goes with them even though
    // watched has a child.
    Host withoutArt(
        makeTeamLines(teamOf({watched}), nullptr, Date{0}, {}, {}, {}, 3, nullptr, nullptr, timers));
    EXPECT_TRUE(withoutArt.all<TeamAvatarView>(QString()).isEmpty());
    EXPECT_EQ(withoutArt.named("team-line-cluster"), nullptr);
}

TEST(TeamLines, Summary) {
    // The summary counts by group, not by exact standing: eight members below the lead, yet only
    // one of them has the standing done and the text says 3 done. The groups add up to 2 + 1 + 3 =
    // 6, so not everyone is counted; an errored member is left out, as a check further down shows.
    auto team = member(
        "lead", Standing::working,
        {member("a", Standing::needsYou), member("b", Standing::needsYou), member("c", Standing::working),
         member("d", Standing::done), member("e", Standing::stopped, {member("f", Standing::ended)}),
         member("g", Standing::errored), member("h", Standing::unknown)});
    auto text = [](const std::vector<TextLabel::Run>& runs) {
        std::string joined;
        for (const auto& run : runs) joined += run.text;
        return joined;
    };
    const auto runs = makeTeamSummary(team);
    EXPECT_EQ(text(runs), "2 need you · 1 working · 3 done");
    // Three counts and two separators between them, so the counts sit at 0, 2 and 4 and the
    // separators at 1 and 3.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].colour, &palette::negative());
    EXPECT_EQ(runs[0].weight, QFont::Medium);
    EXPECT_EQ(runs[1].colour, &palette::tertiaryLabel());
    EXPECT_EQ(runs[1].weight, QFont::Normal);
    EXPECT_EQ(runs[2].colour, &palette::caution());
    EXPECT_EQ(runs[4].colour, &palette::tertiaryLabel());

    // The watched part changes its wording: a badge on everyone gives all watched, a badge on a
    // alone gives 1 watched. It comes last, after the counts.
    const auto all = team.withWatchBadges([](const SessionID&) {
        return WatchBadge{"Owl", {"codex"}, false};
    });
    const auto allRuns = makeTeamSummary(all);
    EXPECT_EQ(text(allRuns), "2 need you · 1 working · 3 done · all watched");
    EXPECT_EQ(allRuns.back().colour, &palette::accent());
    const auto some = team.withWatchBadges([](const SessionID& id) -> std::optional<WatchBadge> {
        return id == sid("a") ? std::optional(WatchBadge{"Owl", {"codex"}, false}) : std::nullopt;
    });
    EXPECT_EQ(text(makeTeamSummary(some)), "2 need you · 1 working · 3 done · 1 watched");
    // The lead is done and still the text is empty, so the lead itself is not counted and neither
    // is an errored child.
    EXPECT_EQ(text(makeTeamSummary(member("x", Standing::done, {member("y", Standing::errored)}))), "");
    EXPECT_EQ(text(makeTeamSummary(member("x", Standing::done, {member("y", Standing::needsYou)}))),
              "1 needs you");
}

TEST(TeamLines, ARebuildingOwnerNeverTouchesADeletedView) {
    desktop::ManualUiTimers timers;
    const auto art = sharedRenderer();
    QWidget owner;
    auto* column = new QVBoxLayout(&owner);
    bool expanded = false;
    int rebuilds = 0;
    // Declared before it is assigned so that the toggle callback inside can call it again by
    // reference.
    std::function<void()> rebuild;
    rebuild = [&] {
        ++rebuilds;
        // Taking an item out of a layout does not delete its widget, so both have to be deleted.
        // This destroys the very row or button whose press led here, which works only because the
        // callback runs after the press is over.
        while (auto* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (auto* view : makeTeamLines(
                 teamOf(finished(4)), art, Date{0}, {}, {}, {}, expanded ? everything : 0,
                 [&] {
                     // Flipped before the rebuild, since the rebuild reads it to choose between
                     // showing all and folding all.
                     expanded = !expanded;
                     rebuild();
                 },
                 {}, timers))
            column->addWidget(view);
    };
    rebuild();
    QPointer<QWidget> folded = owner.findChild<ActivityRowView*>("team-folded-row");
    ASSERT_TRUE(folded);
    press(*folded);
    nextTurn();
    EXPECT_FALSE(folded) << "replaced after the press was handled";
    // One for the first build and one for the press; the hide button then makes it three and
    // brings the folded row back.
    EXPECT_EQ(rebuilds, 2);
    auto* hide = owner.findChild<PaneButton*>("team-hide-done");
    ASSERT_NE(hide, nullptr);
    hide->click();
    nextTurn();
    EXPECT_EQ(rebuilds, 3);
    EXPECT_NE(owner.findChild<ActivityRowView*>("team-folded-row"), nullptr);
}

TEST(MemberDetail, FactsOfAMember) {
    // With an end at 720 this is 9280 seconds later, which is 2h 34m and 40 seconds; the seconds
    // are dropped. The duration from 0 to 720 is exactly 12m.
    const Date now{10'000};
    struct Case {
        const char* name;
        // Changes a done member named m, so each case lists only what differs from it. The lambdas
        // capture nothing, which lets them convert to a plain function pointer.
        void (*shape)(TeamMember&);
        // Compared as a whole, so the order of the rows counts too: state first, then ended or
        // type, then context.
        std::vector<std::pair<std::string, std::string>> facts;
    };
    const std::vector<Case> cases = {
        {"finished with both dates",
         [](TeamMember& m) {
             m.startedAt = Date{0};
             m.endedAt = Date{720};
         },
         {{"state", "done · took 12m"}, {"ended", "2h 34m ago"}}},
        {"ended without dates",
         [](TeamMember& m) { m.standing = Standing::ended; },
         {{"state", "ended · no finish recorded"}}},
        {"model and effort without a role",
         [](TeamMember& m) {
             m.modelName = "opus";
             m.effort = "high";
         },
         {{"state", "done"}, {"type", "opus, high"}}},
        {"role, model and context",
         [](TeamMember& m) {
             m.role = "explorer";
             m.modelName = "opus";
             m.contextUsed = 41'200;
         },
         {{"state", "done"}, {"type", "explorer · opus"}, {"context", "41.2k at its last turn"}}},
        {"empty role", [](TeamMember& m) { m.role = ""; }, {{"state", "done"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TeamMember subject = member("m", Standing::done);
        c.shape(subject);
        EXPECT_EQ(memberFacts(subject, now), c.facts);
    }
}

TEST(MemberDetail, TaskReplyAndOwnTeam) {
    desktop::ManualUiTimers timers;
    const auto art = sharedRenderer();
    TeamMember quiet = member("quiet", Standing::done);
    // Empty strings stand for nothing to show. The task loses its label and heading, while the
    // reply keeps its heading and gets a fixed sentence.
    quiet.task = "";
    quiet.finalReply = "";
    Host bare(makeMemberDetail(quiet, art, Date{0}, {}, {}, timers));
    EXPECT_EQ(bare.named<TextLabel>("team-detail-reply")->text(), "No message was recorded.");
    EXPECT_EQ(bare.named<TextLabel>("team-detail-task"), nullptr);
    std::vector<std::string> headings;
    for (const auto* heading : bare.all<TextLabel>("team-heading-title"))
        headings.push_back(heading->text().toStdString());
    EXPECT_EQ(headings, std::vector<std::string>{"ITS LAST MESSAGE"});

    TeamMember full =
        member("full", Standing::working, {member("k1", Standing::working), member("k2", Standing::done)});
    // The tags must come back as written, since a task is plain text and not markup.
    full.task = "Find <b>x</b>";
    full.finalReply = "Done.";
    Host host(makeMemberDetail(full, art, Date{0}, {}, {}, timers));
    EXPECT_EQ(host.named<TextLabel>("team-detail-task")->text(), "Find <b>x</b>");
    EXPECT_EQ(host.named<TextLabel>("team-detail-reply")->text(), "Done.");
    EXPECT_NE(host.named("team-line-k1"), nullptr) << "its own team follows";
    // k2 is done, yet nothing is folded and there is no hide button: the detail pane shows this
    // small team without a toggle.
    EXPECT_EQ(host.named("team-folded-row"), nullptr);
    EXPECT_EQ(host.named("team-hide-done"), nullptr);
}

TEST(MemberDetail, BreadcrumbOfADirectChild) {
    desktop::ManualUiTimers timers;
    const TeamMember lead = teamOf({member("child", Standing::working)});
    const auto path = lead.path(sid("child"));
    ASSERT_TRUE(path);
    std::vector<SessionID> opened;
    QWidget* row = makeOpenMemberRow(
        *path, lead.children[0], sharedRenderer(), [&](const SessionID& id) { opened.push_back(id); },
        timers);
    // The row comes back without a parent, so the test has to own it. It is declared after opened,
    // which its callback refers to, and is therefore destroyed first.
    std::unique_ptr<QWidget> owned(row);
    const auto crumbs = row->findChildren<ActivityRowView*>();
    // Only the members above the open one can be pressed. The chip names further down hold both
    // lead and child, so child is there as a plain chip.
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0]->accessibleName(), "Open lead");
    EXPECT_EQ(plain(crumbs[0]->toolTip()), "lead");
    press(*crumbs[0]);
    nextTurn();
    EXPECT_EQ(opened, std::vector<SessionID>{sid("lead")});
    std::vector<std::string> names;
    for (const auto* name : row->findChildren<TextLabel*>("team-chip-name"))
        names.push_back(name->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"lead", "child"}));

    // An empty path means that nothing lies above the member, which leaves its own chip and no
    // crumbs.
    std::unique_ptr<QWidget> alone(makeOpenMemberRow({}, lead, sharedRenderer(), {}, timers));
    EXPECT_TRUE(alone->findChildren<ActivityRowView*>().isEmpty());
    EXPECT_EQ(alone->findChildren<TextLabel*>("team-chip-name").size(), 1u);
}

TEST(TeamLines, Pictures) {
    desktop::ManualUiTimers timers;
    const auto art = sharedRenderer();
    TeamMember scout =
        member("Scout", Standing::working, {member("k1", Standing::working), member("k2", Standing::done)});
    scout.doing = "Reading src/parser.cpp";
    scout.startedAt = Date{0};
    TeamMember asks = member("Reviewer", Standing::needsYou);
    asks.doing = "1 file awaiting approval";
    asks.watchBadge = WatchBadge{"Owl", {"codex"}, true};
    TeamMember broke = member("Builder", Standing::errored);
    std::vector<TeamMember> children = {scout, asks, broke};
    // finished(4) returns a temporary that lives as long as the loop, so each member can be
    // changed in place before it is copied into children.
    for (auto& done : finished(4)) {
        done.startedAt = Date{0};
        done.endedAt = Date{400};
        children.push_back(done);
    }
    children.push_back(member("Lost", Standing::ended));
    for (const bool dark : {false, true}) {
        for (const bool expanded : {false, true}) {
            // The toggle does nothing but must not be empty, or the pictures would lose the Show
            // wording and the hide button.
            Host host(makeTeamLines(
                teamOf(children), art, Date{250}, {}, {}, {}, expanded ? everything : 0, [] {},
                [](const SessionID&) {}, timers));
            testing::writePicture(host.widget, "team", expanded ? "lines-expanded" : "lines-folded", dark);
        }
        TeamMember detailed = member("Scout", Standing::done, {member("k1", Standing::working)});
        detailed.role = "explorer";
        detailed.modelName = "opus";
        detailed.effort = "high";
        detailed.startedAt = Date{0};
        detailed.endedAt = Date{720};
        detailed.contextUsed = 41'200;
        detailed.task = "Map the parser's error paths and list every place that drops a token.";
        detailed.finalReply = "Found three places; the worst is in the lexer's fallback branch.";
        // teamOf gets a copy of detailed, so all its fields have to be set before this line to be
        // in the lead's tree as well.
        const TeamMember lead = teamOf({detailed});
        // The path can be dereferenced at once because detailed is a direct child of lead. The
        // breadcrumb goes in first so that Host stacks it above the detail views.
        std::vector<QWidget*> views{makeOpenMemberRow(*lead.path(detailed.id), detailed, art, {}, timers)};
        for (auto* view : makeMemberDetail(detailed, art, Date{4000}, {}, {}, timers)) views.push_back(view);
        Host detail(views);
        testing::writePicture(detail.widget, "team", "member-detail", dark);
    }
}

}  // namespace
}  // namespace glim::app
