/*
 * Drives a real session pane through its follow view, the log-centred face that takes the place of
 * the card, and reads the resulting widgets back. A test usually builds a pane with makePane,
 * hands it a card with show, turns following on and settles before it checks anything. The pane
 * pulls its log from the fixture's log member through logProvider, so new activity arrives by
 * replacing that member and showing the card again. Clock, time zone and button state are fixed,
 * which keeps texts such as "14:05" and "30s" the same on any machine.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/TurnStripView.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/PillView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Watch/WatchBudgetStatusView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Activity = SessionCard::Activity;
using Tone = SessionCard::Tone;

// The card, the log and the waiting request all carry this ID, so the pane treats them as one
// session.
const SessionID session{{"claude-code"}, "s1"};
// 14:05 in UTC on the first day the dates count from.
const Date fiveAfterTwo{14 * 3600 + 5 * 60};

// Builds a finished tool call. Leaving out the outcome means success; the strip and picture tests
// pass a failure instead.
Activity call(std::int64_t id, std::string text,
              std::optional<ToolOutcome> outcome = ToolOutcome{ToolOutcome::Succeeded{}}) {
    // All calls share one time and one category, so a test that needs rows to differ there must
    // change the result, as the picture test does.
    return {.kind = Activity::Kind::ran,
            .text = std::move(text),
            .isFinal = true,
            .id = id,
            .category = glim::Activity::instrumenting,
            .outcome = std::move(outcome),
            .at = fiveAfterTwo,
            .toolName = "Bash " + std::to_string(id)};  // distinct names: no calls fold into a run
}

// Words from the agent carry neither time, tool name nor outcome, so they add a row to the log
// without being a call.
Activity said(std::int64_t id, std::string text) {
    return {.kind = Activity::Kind::said, .text = std::move(text), .isFinal = true, .id = id};
}

// The header test derives its numbers from this card: a contextFraction of 0.62 is the used part,
// so the bar must show 0.38 and read "38 percent" left.
SessionCard followedCard() {
    SessionCard card;
    card.session = session;
    card.harnessName = "Claude Code";
    card.variant = SpriteVariantID::neutral();
    card.contextFraction = 0.62;
    card.contextLeft = "76.0k / 200.0k left";
    card.lastSaid = "Tests pass now.";
    // The header looks rows up by label: "title" supplies the name, and "state" supplies both the
    // pill, shortened to "WORKING", and its tooltip, which keeps the whole "working · Bash".
    card.rows = {{.label = "title", .value = "Fix the login"},
                 {.label = "state", .value = "working \u00b7 Bash", .tone = Tone::plain}};
    // Newest first, the reverse of the order logOf takes.
    card.activity = {said(3, "Tests pass now."), call(2, "npm test")};
    return card;
}

// A log whose turn began at 14:05 with these calls, oldest first.
SessionLog logOf(const std::vector<Activity>& oldestFirst) {
    // The last argument carries the turn's start. The strip test's empty case needs it: with no
    // call to take a time from, "since 14:05" can come from nowhere else.
    return {.session = session, .items = SessionLog::itemsOf(oldestFirst, std::nullopt, {{0, fiveAfterTwo}})};
}

// A Watch that covers every session with the given information.
class CoveringWatch : public PaneWatch {
public:
    // Empty means nobody watches. Tests change it after setWatch and show the card again, which
    // works because the pane was given this object's address; the watch is therefore declared
    // before the pane, to be destroyed after it.
    std::optional<WatchSessionInfo> info;
    bool watches = false;
    int evidenceShown = 0;

    // Governs the evidence button on the card face. The line that names the watcher depends on
    // info instead, so the two can be set apart.
    bool canWatch(const HarnessID&) const override { return watches; }
    std::string watchMenuTitle(const SessionID&) const override { return "Watch\u2026"; }
    void presentWatch(const SessionID&, QWidget*, std::function<void(const std::string&)>) override {}
    void showEvidencePreview(const SessionID&, QWidget*, std::function<bool()>,
                             std::function<void(const std::optional<std::string>&)>) override {
        // Counts the request and calls neither callback, so the preview stays unanswered.
        ++evidenceShown;
    }
    // Ignores the session and the team member: whatever the pane asks about gets the same answer.
    std::optional<WatchSessionInfo> sessionInfo(const SessionID&, const TeamMember*) const override {
        return info;
    }
};

// Panes hold a reference to timers, and their logProvider captures the fixture, so a pane must not
// outlive the test body that made it.
class SessionPaneFollowTest : public ::testing::Test {
protected:
    // Qt requires an application object before the first widget is created.
    void SetUp() override { glim::testing::qtApplication(); }

    // Without a renderer the pane has no avatar to draw, so tests about heads or pictures pass one
    // in, and it must outlive the pane.
    std::unique_ptr<SessionPaneView> makePane(AgentIconRenderer* icons = nullptr) {
        auto pane = std::make_unique<SessionPaneView>(icons, timers);
        pane->mouseIsDownInside = [] { return false; };
        // Thirty seconds after fiveAfterTwo, so a watch started at 14:05:00 has an age of "30s".
        pane->now = [] { return fiveAfterTwo.advanced(30); };
        // Reads the member at the time of the call, so a log assigned later reaches a pane that
        // already exists.
        pane->logProvider = [this](const SessionID&) { return log; };
        // Pins the locale and the zone; with the machine's own, the same instant could read as
        // another hour or in twelve-hour form.
        pane->followFace().views().log->clock = TimeOfDayFormatter("en_GB", TimeZone::named("UTC"));
        // Small enough that the forty calls of the jump test overflow the log, which gives its
        // scroll bar a range.
        pane->resize(320, 520);
        pane->show();
        return pane;
    }
    void show(SessionPaneView& pane, const std::optional<SessionCard>& card,
              const std::optional<QueueItem>& item = {},
              const std::optional<TeamMember>& team = std::nullopt) {
        pane.update(card, item, {}, {}, {}, {}, team);
        settle();
    }
    // Runs pending layout and queued work, then destroys widgets given to deleteLater. The second
    // step is explicit because processEvents leaves such deletions waiting when called outside an
    // event loop, and findChild could then return a widget that a rebuild has replaced. It comes
    // second so that deletions posted by the first step are covered too.
    static void settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static std::vector<std::string> texts(QWidget& view) {
        settle();
        std::vector<std::string> all;
        for (TextLabel* label : view.findChildren<TextLabel*>())
            if (label->isVisibleTo(&view)) all.push_back(label->text().toStdString());
        return all;
    }
    static std::string jumpText(SessionPaneView& pane) {
        settle();
        if (auto* button = pane.findChild<PaneButton*>("follow-jump")) return button->text().toStdString();
        if (auto* label = pane.findChild<TextLabel*>("follow-state")) return label->text().toStdString();
        return "<none>";
    }

    desktop::ManualUiTimers timers;
    // The ways-in test relies on these IDs: it selects entry 1, and moving down must land on entry
    // 2.
    std::optional<SessionLog> log = logOf({call(1, "npm install"), call(2, "npm test")});
};

// Covers a full card first, then one stripped of its rows and its context text, to pin down the
// fallbacks.
TEST_F(SessionPaneFollowTest, TheHeaderReadsTheCardsNameStateAndContextLeft) {
    auto pane = makePane();
    show(*pane, followedCard());
    pane->setFollowing(true);
    settle();
    // Kept across the later update, so the checks on the bare card also rely on the header's
    // widgets being updated in place.
    const FollowViews& views = pane->followFace().views();
    ASSERT_TRUE(pane->isFollowViewShown());
    EXPECT_FALSE(views.header->isHidden());
    EXPECT_TRUE(pane->bodyScroll()->isHidden()) << "the card face gives way";
    EXPECT_TRUE(pane->band("identityBand")->isHidden());
    EXPECT_EQ(views.name->text().toStdString(), "Fix the login");
    EXPECT_EQ(views.pillLabel->text().toStdString(), "WORKING");
    EXPECT_EQ(views.pill->toolTip().toStdString(), "working \u00b7 Bash");
    EXPECT_EQ(views.bar->accessibleName().toStdString(), "Context left, 38 percent");
    ASSERT_EQ(views.bar->parts().size(), 1u);
    EXPECT_NEAR(views.bar->parts().front().value, 0.38, 1e-9);
    EXPECT_EQ(views.left->text().toStdString(), "76.0k / 200.0k left");
    EXPECT_TRUE(views.avatar->isHidden()) << "no renderer, no avatar";
    EXPECT_TRUE(views.watch->isHidden()) << "no Watch, no Watch line";

    // With no title row the name falls back to the harness name, and with no state row the pill
    // goes. Dropping contextLeft hides the whole context part even though contextFraction is still
    // 0.62.
    SessionCard bare = followedCard();
    bare.rows.clear();
    bare.contextLeft.reset();
    show(*pane, bare);
    EXPECT_EQ(views.name->text().toStdString(), "Claude Code");
    EXPECT_TRUE(views.pill->isHidden());
    EXPECT_TRUE(views.context->isHidden());
}

// Goes from information without a badge to information with one, on the same label, and checks
// both wording and colour.
TEST_F(SessionPaneFollowTest, TheWatchLineSaysWhoWatchesAndIsBlueWhileABadgeShows) {
    CoveringWatch watch;
    // No badge is set here, and that alone selects the "stopped at budget" wording: 1 of 4
    // attempts is well short of the limit.
    watch.info = WatchSessionInfo{.selection = {.startedAt = fiveAfterTwo}, .calls = 1, .callLimit = 4};
    auto pane = makePane();
    pane->setWatch(&watch);
    show(*pane, followedCard());
    pane->setFollowing(true);
    settle();
    const TextLabel& line = *pane->followFace().views().watch;
    EXPECT_FALSE(line.isHidden());
    EXPECT_EQ(line.text().toStdString(), "Watch stopped at budget \u00b7 1 of 4 letter attempts used");
    // Compares addresses, so the label must point at that very palette entry; an equal colour
    // stored elsewhere would fail.
    EXPECT_EQ(line.style().colour, &palette::secondaryLabel());

    // The age is the pane's clock minus startedAt: 14:05:30 less 14:05:00 gives "Since 30s".
    watch.info->badge = WatchBadge{.name = "Codex", .variant = SpriteVariantID::neutral()};
    show(*pane, followedCard());
    EXPECT_EQ(line.text().toStdString(), "Watched Codex \u00b7 Since 30s \u00b7 1 of 4 letter attempts used");
    EXPECT_EQ(line.style().colour, &palette::accent());
}

// One label carries either the note about an empty turn or the count of failures, and is hidden
// when there is nothing to say.
TEST_F(SessionPaneFollowTest, TheTurnStripSaysWhenItStartedOrHowManyCallsFailed) {
    struct Case {
        const char* what;
        std::vector<Activity> calls;
        // The expected text of that label; empty means the label must be hidden, and its text is
        // then not compared.
        std::string failed;
        bool stripShown;
    };
    const ToolOutcome failure{ToolOutcome::Failed{"exit 1"}};
    // The last case has calls 1 and 3 fail and call 2 succeed, so the label reads "2 ✗" while the
    // strip stays visible beside it.
    const std::vector<Case> cases{
        {"no calls yet", {}, "no calls yet \u00b7 since 14:05", false},
        {"all went well", {call(1, "ls"), call(2, "pwd")}, "", true},
        {"two failed",
         {call(1, "npm test", failure), call(2, "ls"), call(3, "npm test", failure)},
         "2 \u2717",
         true},
    };
    for (const Case& each : cases) {
        // Set before the pane is made, so the first update already sees this case's calls and
        // nothing carries over from the case before.
        log = logOf(each.calls);
        auto pane = makePane();
        show(*pane, followedCard());
        pane->setFollowing(true);
        settle();
        const FollowViews& views = pane->followFace().views();
        // The line around the strip stays visible even with no calls, because the note about the
        // empty turn sits in it.
        EXPECT_FALSE(views.stripLine->isHidden()) << each.what;
        EXPECT_EQ(views.strip->isHidden(), !each.stripShown) << each.what;
        EXPECT_EQ(views.stripFailed->isHidden(), each.failed.empty()) << each.what;
        if (!each.failed.empty()) {
            EXPECT_EQ(views.stripFailed->text().toStdString(), each.failed) << each.what;
        }
    }
}

// Follows one reader through the control's states: at the newest row, scrolled away with nothing
// new, scrolled away with three arrivals, and back by a click.
TEST_F(SessionPaneFollowTest, TheJumpControlCountsWhatArrivedWhileTheReaderLookedAway) {
    std::vector<Activity> calls;
    const auto step = [](std::int64_t id) { return call(id, "make step " + std::to_string(id)); };
    for (std::int64_t id = 1; id <= 40; ++id) calls.push_back(step(id));
    log = logOf(calls);
    auto pane = makePane();
    show(*pane, followedCard());
    pane->setFollowing(true);
    settle();
    EXPECT_EQ(jumpText(*pane), "\u25bc following");

    QScrollBar* bar = pane->followFace().views().log->scrollArea()->verticalScrollBar();
    // Without a range, setValue(0) would move nothing and the reader would never have left the
    // newest row.
    ASSERT_GT(bar->maximum(), 0) << "the log must be longer than its view";
    // Stands in for the reader scrolling to the oldest row. No call has arrived since, so the
    // button offers the jump without a count.
    bar->setValue(0);
    settle();
    EXPECT_EQ(jumpText(*pane), "Newest  \u25bc");
    EXPECT_EQ(pane->findChild<PaneButton*>("follow-jump")->accessibleName().toStdString(),
              "Jump to the newest");

    // Calls 41, 42 and 43 join the forty already shown, which gives "3 new".
    for (std::int64_t id = 41; id <= 43; ++id) calls.push_back(step(id));
    log = logOf(calls);
    show(*pane, followedCard());
    EXPECT_EQ(jumpText(*pane), "3 new  \u25bc");
    // Looked up again, as the earlier button may have been replaced when the count appeared.
    auto* jump = pane->findChild<PaneButton*>("follow-jump");
    EXPECT_EQ(jump->accessibleName().toStdString(), "3 new, jump to the newest");
    EXPECT_EQ(bar->value(), 0) << "the reader's place stays";
    // The jump also resumes following, which is why the control turns back into the label.
    jump->click();
    settle();
    EXPECT_EQ(jumpText(*pane), "\u25bc following");
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Uses the build counters to show that avatar and bubble each depend on their own inputs, and that
// an unchanged card rebuilds neither.
TEST_F(SessionPaneFollowTest, TheAvatarAndTheBubbleAreBuiltOnlyWhenWhatTheyShowChanged) {
    AgentIconRenderer icons = testing::projectRenderer();
    auto pane = makePane(&icons);
    SessionCard card = followedCard();
    show(*pane, card);
    pane->setFollowing(true);
    settle();
    const AgentAvatarView* avatar = pane->findChild<AgentAvatarView*>("followAvatarView");
    ASSERT_NE(avatar, nullptr);
    EXPECT_NE(pane->findChild<QWidget*>("follow-bubble-head"), nullptr);
    // Baselines taken after the first build, so the checks below count increases and don't depend
    // on how many builds opening the view took.
    const int avatars = pane->followFace().avatarBuildCount();
    const int bubbles = pane->followFace().bubbleBuildCount();
    for (int update = 0; update < 3; ++update) show(*pane, card);
    EXPECT_EQ(pane->followFace().avatarBuildCount(), avatars);
    EXPECT_EQ(pane->followFace().bubbleBuildCount(), bubbles);
    // The same pointer shows that the widget itself survived, which the counter alone would not.
    EXPECT_EQ(pane->findChild<AgentAvatarView*>("followAvatarView"), avatar);

    // New words must rebuild the bubble alone; the changed glyph further down must rebuild the
    // avatar alone.
    card.lastSaid = "Now the docs.";
    show(*pane, card);
    EXPECT_EQ(pane->followFace().bubbleBuildCount(), bubbles + 1);
    EXPECT_EQ(pane->followFace().avatarBuildCount(), avatars) << "the avatar does not show the words";
    card.glyph = GlyphState::errored;
    show(*pane, card);
    EXPECT_EQ(pane->followFace().avatarBuildCount(), avatars + 1);
    EXPECT_EQ(pane->followFace().bubbleBuildCount(), bubbles + 1);

    // Neither words nor glyph change across this round trip, so the two must reappear without a
    // change of content to prompt it.
    pane->setFollowing(false);
    pane->setFollowing(true);
    settle();
    EXPECT_FALSE(pane->followFace().views().bubbleBand->isHidden())
        << "the bubble comes back with the follow view";
    EXPECT_FALSE(pane->followFace().views().avatar->isHidden());
}

// Tries each entrance on a pane of its own, then walks one pane out by button and by a waiting
// request, and ends with a pane that has no log.
TEST_F(SessionPaneFollowTest, EveryWayInAndOutOfTheFollowView) {
    const std::vector<std::pair<const char*, std::function<void(SessionPaneView&)>>> waysIn{
        {"the tail's button",
         [](SessionPaneView& pane) { pane.findChild<PaneButton*>("follow-activity")->click(); }},
        {"the l key", [](SessionPaneView& pane) { pane.handleKey(Key::of(KeyCommand::follow)); }},
        {"the menu",
         [](SessionPaneView& pane) {
             // The item is built by hand and run directly, so the menu need not be open.
             pane.runMenuItem({"Follow activity", "l", PaneButton::Tone::neutral, true, "menu-follow"});
         }},
        {"a row of the turn card",
         [](SessionPaneView& pane) { pane.followTarget(SessionLog::Key::entry(1)); }},
    };
    for (const auto& [how, enter] : waysIn) {
        // A fresh pane each time, since a successful entrance leaves the previous one following.
        auto pane = makePane();
        show(*pane, followedCard());
        ASSERT_FALSE(pane->isFollowViewShown()) << how;
        enter(*pane);
        settle();
        EXPECT_TRUE(pane->isFollowViewShown()) << how;
    }

    auto pane = makePane();
    show(*pane, followedCard());
    // This entrance names a row, so besides opening the view it must put the log's cursor there.
    pane->followTarget(SessionLog::Key::entry(1));
    settle();
    EXPECT_EQ(pane->followFace().views().log->cursor(), SessionLog::Key::entry(1))
        << "the asked row is selected";
    pane->handleKey(Key::of(KeyCommand::down));
    EXPECT_EQ(pane->followFace().views().log->cursor(), SessionLog::Key::entry(2))
        << "j moves through the log";
    pane->findChild<PaneButton*>("follow-card")->click();
    settle();
    EXPECT_FALSE(pane->isFollowViewShown());
    EXPECT_FALSE(pane->bodyScroll()->isHidden());

    pane->handleKey(Key::of(KeyCommand::follow));
    ASSERT_TRUE(pane->isFollowViewShown());
    // The wish to follow and what is shown are separate: a waiting request puts the card face in
    // front without clearing the wish, so the view returns on the update that carries no request.
    QueueItem waiting{.request = PendingRequest{
                          ApprovalRequest{.id = {"a1"}, .session = session, .operation = "rm -rf build"}}};
    show(*pane, followedCard(), waiting);
    EXPECT_FALSE(pane->isFollowViewShown()) << "a waiting request brings the card back";
    EXPECT_TRUE(pane->followFace().views().header->isHidden());
    show(*pane, followedCard());
    EXPECT_TRUE(pane->isFollowViewShown()) << "the wish to follow outlives the request";

    auto unlogged = makePane();
    // Cleared before the first update, so the tail is built without its button; the key must then
    // have no effect either.
    unlogged->logProvider = nullptr;
    show(*unlogged, followedCard());
    EXPECT_EQ(unlogged->findChild<PaneButton*>("follow-activity"), nullptr);
    unlogged->handleKey(Key::of(KeyCommand::follow));
    EXPECT_FALSE(unlogged->isFollowViewShown());
}

// The notice offers its button when the pane has a log to show the runs in, so both situations are
// tried with the same card.
TEST_F(SessionPaneFollowTest, TheCirclesNoticeShowsTheRunsInTheFollowView) {
    SessionCard circling = followedCard();
    circling.circles = CirclesNote{
        .reason = CirclesNote::Failed{.command = "npm test", .count = 3, .elapsed = 120, .sameError = true},
        .latest = {{.kind = CirclesNote::Run::Kind::fail, .operation = "npm test"}}};
    // Finds the button by its full text, including the key hint, so changing that label means
    // changing it here too.
    const auto showRuns = [](SessionPaneView& pane) -> PaneButton* {
        for (PaneButton* button : pane.band("circlesBand")->findChildren<PaneButton*>())
            if (button->text() == QStringLiteral("Show the runs  l")) return button;
        return nullptr;
    };
    auto pane = makePane();
    show(*pane, circling);
    PaneButton* button = showRuns(*pane);
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
    EXPECT_TRUE(pane->isFollowViewShown());

    auto unlogged = makePane();
    unlogged->logProvider = nullptr;
    show(*unlogged, circling);
    EXPECT_EQ(showRuns(*unlogged), nullptr) << "nothing to show the runs in";
}

// Takes one pane through three updates: nobody watching, a watcher without evidence, and a watcher
// whose evidence can be opened.
TEST_F(SessionPaneFollowTest, TheCardFaceShowsWhoWatchesWithTheBudgetAndTheEvidenceButton) {
    CoveringWatch watch;
    AgentIconRenderer icons = testing::projectRenderer();
    auto pane = makePane(&icons);
    pane->setWatch(&watch);
    show(*pane, followedCard());
    EXPECT_TRUE(pane->watchLine()->isHidden()) << "nobody watches the session";

    watch.info = WatchSessionInfo{.selection = {.startedAt = fiveAfterTwo},
                                  .badge = WatchBadge{.name = "Codex", .variant = SpriteVariantID{"codex"}},
                                  .calls = 1,
                                  .callLimit = 4};
    show(*pane, followedCard());
    // Held across the next update, so the evidence checks below rely on the pane keeping this same
    // line.
    const WatchBudgetStatusView& line = *pane->watchLine();
    ASSERT_FALSE(line.isHidden());
    EXPECT_EQ(line.title()->text().toStdString(), "Watched Codex");
    EXPECT_EQ(line.age()->text().toStdString(), "since 30s");
    EXPECT_EQ(line.usage()->text().toStdString(), "1 of 4 letter attempts used");
    EXPECT_FALSE(line.head()->isHidden()) << "the watcher's head";
    EXPECT_TRUE(line.evidence()->isHidden()) << "no evidence where the pane cannot watch";

    watch.watches = true;
    show(*pane, followedCard());
    ASSERT_FALSE(line.evidence()->isHidden());
    // The cast is needed because the line is reached through a const reference, while click is not
    // a const method.
    const_cast<PaneButton*>(line.evidence())->click();
    settle();
    EXPECT_EQ(watch.evidenceShown, 1) << "the button shows what Watch reads";
    // Fixes the size so the picture always has the same dimensions.
    pane->setFixedSize(320, 520);
    settle();
    testing::writePicture(*pane, "pane", "watch-line", false);
}

// Has no expectations of its own: it renders one session with a failure, a fix and a passing run,
// in a light and a dark picture.
TEST_F(SessionPaneFollowTest, PicturesOfThePaneFollowingASession) {
    const ToolOutcome failure{ToolOutcome::Failed{"FAIL src/login.test.ts\n  expected 200, got 401"}};
    std::vector<Activity> oldestFirst{said(1, "I'll look at the login handler first."),
                                      call(2, "Read src/login.ts"),
                                      call(3, "npm test -- login", failure),
                                      said(4, "The token check is inverted; fixing it."),
                                      call(5, "Edit src/login.ts"),
                                      call(6, "npm test -- login"),
                                      said(7, "Tests pass now.")};
    // Index 1 is call 2 and index 4 is call 5. The call helper marks every call as a Bash one, so
    // these two get the category and tool name that match their text.
    oldestFirst[1].category = glim::Activity::reading;
    oldestFirst[1].toolName = "Read";
    oldestFirst[4].category = glim::Activity::typing;
    oldestFirst[4].toolName = "Edit";
    log = logOf(oldestFirst);
    AgentIconRenderer icons = testing::projectRenderer();
    for (const bool dark : {false, true}) {
        // Each appearance gets a new pane, so the dark picture is not drawn from widgets laid out
        // for the light one.
        auto pane = makePane(&icons);
        show(*pane, followedCard());
        pane->setFollowing(true);
        pane->setFixedSize(320, 520);
        settle();
        testing::writePicture(*pane, "pane", "follow", dark);
    }
}

}  // namespace
}  // namespace glim::app
