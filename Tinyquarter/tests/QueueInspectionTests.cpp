/*
 * Tests session inspection in two parts. Plain tests cover the functions that place the detail
 * panel, choose what the rail shows and word its lines; fixture tests drive a whole surface with
 * keys, clicks and manual timers. There, events go into the store, make builds the surface from
 * the fixture's fields and open shows it, so rail, watch, answeredView and saved settings have to
 * be set before make. Recording views keep what they were given. The fixture holds plain pointers
 * to them, which are good only while the surface that owns the views lives.
 */
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "GlimSystem/Time/TimeZone.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/RailActivityView.hpp"
#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/AnsweredSummary.hpp"
#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/QueuePopover/Detail/SessionDetailTabs.hpp"
#include "Tinyquarter/QueuePopover/EmptyQueueText.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCycle.hpp"
#include "Tinyquarter/SessionPane/ContextMeterView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <QToolButton>

#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

TEST(DetachedPanelFrame, BesideTheSurfaceTopAlignedAndInsideTheScreen) {
    // y-up: the screen's usable area from (0, 0) to (1920, 1040).
    const sg::Rect screen{{0, 0}, {1920, 1040}};
    // An anchor is the surface's rectangle and a frame the panel's, each written {{x, y}, {width,
    // height}} from the lower left corner.
    struct Case {
        const char* name;
        sg::Rect anchor;
        double height;
        sg::Rect frame;
    };
    // Level top edges mean y = top of the surface − height of the panel. In the first case the
    // surface ends at x 400 and the gap is 12, so the panel starts at 412; the top is 900, so y =
    // 900 − 200 = 700. In the second the right side would end at 2292, past 1920, so x = 1500 − 12
    // − 480 = 1008.
    const std::vector<Case> cases = {
        {"right of the surface, top edges level", {{100, 500}, {300, 400}}, 200, {{412, 700}, {480, 200}}},
        {"near the right edge it opens on the left",
         {{1500, 500}, {300, 400}},
         200,
         {{1008, 700}, {480, 200}}},
        {"too wide for either side it keeps to the screen's left edge",
         {{200, 500}, {1300, 400}},
         200,
         {{0, 700}, {480, 200}}},
        {"taller than the room below the surface's top it rests on the bottom",
         {{100, 100}, {300, 200}},
         600,
         {{412, 0}, {480, 600}}},
        {"a surface above the top keeps the panel below the top",
         {{100, 900}, {300, 400}},
         300,
         {{412, 740}, {480, 300}}},
    };
    // The last three cases show the limits. No side fits and the left one would start at −292, so
    // x is 0; a top of 300 less a height of 600 would be −300, so y is 0; a surface reaching up to
    // 1300 has its panel held at 1040 − 300 = 740.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(detachedPanelFrame(test.anchor, 480, test.height, railGap, screen), test.frame);
    }
    // A screen to the right of the primary one: the bounds are that screen's, not the origin.
    EXPECT_EQ(detachedPanelFrame({{3500, 500}, {300, 400}}, 640, 100, railGap, {{1920, 0}, {1920, 1040}}),
              (sg::Rect{{2848, 800}, {640, 100}}));
}

// A laptop's 1366-wide screen has no room for the 640-wide reader beside a popover in its
// middle, nor a 1280-wide one for the 480-wide session detail: the detail narrows to the roomier
// side and leaves the popover uncovered.
TEST(DetachedPanelFrame, TooWideForEitherSideItNarrowsToTheRoomierSideDownToTheSmallestRail) {
    // screenWidth, anchor and width go in; placed is the width the panel ends up with and x its
    // left edge.
    struct Case {
        const char* name;
        double screenWidth;
        sg::Rect anchor;
        double width;
        double placed;
        double x;
    };
    // The room on a side is what lies beyond the surface less the gap of 12. For a surface from
    // 532 to 832 on 1366 that is 522 on the right and 520 on the left, so a 640 panel narrows to
    // 522 and starts at 844. In the middle of 1280 both sides have 478, and the right one is
    // taken.
    const std::vector<Case> cases = {
        {"the right has 522, the left 520", 1366, {{532, 40}, {300, 696}}, 640, 522, 844},
        {"the left has 522, the right 520", 1366, {{534, 40}, {300, 696}}, 640, 522, 0},
        {"room for all of it on the left", 1366, {{1000, 40}, {300, 696}}, 640, 640, 348},
        {"a rail that fits keeps its width", 1366, {{532, 40}, {300, 696}}, 480, 480, 844},
        {"the session detail beside a popover in the middle of 1280",
         1280,
         {{490, 40}, {300, 696}},
         480,
         478,
         802},
        {"the reader there too", 1280, {{490, 40}, {300, 696}}, 640, 478, 802},
        {"a wider popover on 1024 leaves 320", 1024, {{332, 40}, {360, 696}}, 480, 320, 704},
        {"under the smallest rail it lies over the surface as before",
         1366,
         {{200, 40}, {966, 696}},
         640,
         640,
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const sg::Rect laptop{{0, 0}, {test.screenWidth, 740}};
        // The width is settled first and then passed on to the placing. With the width asked for,
        // the placing alone would push the panel over the surface.
        const double width =
            detachedPanelWidth(test.anchor, test.width, smallestDetachedRailWidth, railGap, laptop);
        EXPECT_EQ(width, test.placed);
        const sg::Rect frame = detachedPanelFrame(test.anchor, width, 275, railGap, laptop);
        EXPECT_EQ(frame.minX(), test.x);
        // Only a narrowed panel has to clear the surface. The last case has 188 on either side,
        // less than the smallest rail, so the panel keeps its 640 and is allowed to cover it.
        if (width < test.width) {
            EXPECT_TRUE(frame.maxX() <= test.anchor.minX() - railGap ||
                        frame.minX() >= test.anchor.maxX() + railGap)
                << "the panel covers the surface from " << frame.minX() << " to " << frame.maxX();
        }
        // These two hold for every case, the covering one included: the panel never leaves the
        // screen sideways.
        EXPECT_GE(frame.minX(), laptop.minX());
        EXPECT_LE(frame.maxX(), laptop.maxX());
    }
}

TEST(DetachedPanelFrame, ContentCapIsThreeQuartersOfTheScreenAtLeast260) {
    // With no screen known the cap is a fixed 600. Three quarters of 1040 are 780; three quarters
    // of 300 would be 225, which the lower limit raises to 260.
    EXPECT_EQ(contentCap(std::nullopt), 600);
    EXPECT_EQ(contentCap(sg::Rect{{0, 0}, {1920, 1040}}), 780);
    EXPECT_EQ(contentCap(sg::Rect{{0, 0}, {800, 300}}), 260);
}

TEST(DetachedPanelFrame, TheHudListGivesUpItsHeightBeforeTheRestOfTheCard) {
    // A 768-high laptop: the cap is 576.
    EXPECT_EQ(cappedListHeight(200, 150, 576), 200) << "a short list keeps its height";
    // The arguments are the list's own height, the height of the rest of the card and the cap: 576
    // − 150 leaves 426 of the 900 asked for.
    EXPECT_EQ(cappedListHeight(900, 150, 576), 426) << "a long list scrolls in what the cap leaves";
    // 576 − 560 would leave 16, so the lower limit of 60 takes over, even though the card then
    // grows past the cap.
    EXPECT_EQ(cappedListHeight(900, 560, 576), 60) << "an open chooser leaves the list a row and a half";
    // The lower limit does not stretch a list: one that needs 40 gets 40.
    EXPECT_EQ(cappedListHeight(40, 560, 576), 40);
}

TEST(DetailRail, ShowsWhatTheModeAsksForWhenThereIsSomethingToShow) {
    using P = SurfacePresentation;
    using M = DetailMode;
    using C = RailContent;
    // The input and the expected rail are both written with just the fields that differ from their
    // defaults. An expected rail that names nothing but a mode is one that shows no content.
    struct Case {
        const char* name;
        DetailRailInputs in;
        DetailRail out;
    };
    // Mode and content are apart: the mode is what the rail is set to, the content what there is
    // to show for it. The popover corrects a mode that has nothing to show when the other one has,
    // as from session to away once the session is gone. The HUD shows nothing until the owner asks
    // for the detail, and the usage content also needs a harness that reports limits.
    const std::vector<Case> cases = {
        {"popover: nothing to show", {.presentation = P::popover}, {.mode = M::away}},
        {"popover: a pinned session moves away to session",
         {.presentation = P::popover, .mode = M::away, .hasSessionCard = true},
         {.mode = M::session, .content = C::session}},
        {"popover: records and a card offer the switch and keep the reader",
         {.presentation = P::popover, .mode = M::away, .hasRecords = true, .hasSessionCard = true},
         {.mode = M::away, .content = C::handoffs, .modeControl = true, .width = 640}},
        {"popover: a session gone falls back to the records",
         {.presentation = P::popover, .mode = M::session, .hasRecords = true},
         {.mode = M::away, .content = C::handoffs, .width = 640}},
        {"popover: a collapsed reader shows no rail",
         {.presentation = P::popover, .mode = M::away, .hasRecords = true, .readerCollapsed = true},
         {.mode = M::away}},
        {"popover: a collapsed reader leaves the rail to the pinned session",
         {.presentation = P::popover,
          .mode = M::away,
          .hasRecords = true,
          .hasSessionCard = true,
          .readerCollapsed = true},
         {.mode = M::session, .content = C::session, .modeControl = true}},
        {"popover: usage is not offered",
         {.presentation = P::popover, .mode = M::usage, .usageAvailable = true},
         {.mode = M::usage}},
        {"hud: a card waits until the owner asks",
         {.presentation = P::hud, .mode = M::session, .hasSessionCard = true},
         {.mode = M::session}},
        {"hud: asked with a card",
         {.presentation = P::hud, .mode = M::session, .hudDetailRequested = true, .hasSessionCard = true},
         {.mode = M::session, .content = C::session}},
        {"hud: usage asked with no harness reporting limits stays hidden",
         {.presentation = P::hud, .mode = M::usage, .hudDetailRequested = true, .hasSessionCard = true},
         {.mode = M::usage}},
        {"hud: the reader widens the rail",
         {.presentation = P::hud, .mode = M::away, .hudDetailRequested = true, .hasRecords = true},
         {.mode = M::away, .content = C::handoffs, .width = 640}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(detailRail(test.in), test.out);
    }
}

// Stepping wraps at both ends, and with nothing current the direction decides the end to start
// from.
TEST(RosterCycle, TabWrapsForwardAndShiftTabBackward) {
    struct Case {
        std::optional<std::size_t> current;
        std::size_t count;
        int step;
        std::size_t next;
    };
    // Of three sessions, +1 from nothing gives 0 and −1 gives 2; +1 from 2 gives 0 and −1 from 0
    // gives 2. The index is unsigned, so going below 0 has to be handled as a wrap and not by
    // plain subtraction. With a single session both directions stay on it.
    for (const Case& test : std::vector<Case>{{std::nullopt, 3, +1, 0},
                                              {std::nullopt, 3, -1, 2},
                                              {0, 3, +1, 1},
                                              {2, 3, +1, 0},
                                              {0, 3, -1, 2},
                                              {0, 1, +1, 0},
                                              {0, 1, -1, 0}}) {
        // The 99 appears in the failure message alone, where it stands for no current index.
        EXPECT_EQ(nextRosterIndex(test.current, test.count, test.step), test.next)
            << test.current.value_or(99) << " of " << test.count << " by " << test.step;
    }
}

TEST(SessionDetailTabs, OnlyTabsWhoseViewsExistAreOfferedAndEachShowsItsOwnParts) {
    using T = SessionTab;
    // The overview is always offered. The team tab needs both the first argument and a team view:
    // the third check has the view without the argument, the second the argument without the view,
    // and neither offers it.
    EXPECT_EQ(sessionTabList(false, {}), std::vector<T>{T::overview});
    EXPECT_EQ(sessionTabList(true, {.details = true}), (std::vector<T>{T::overview, T::details}));
    EXPECT_EQ(sessionTabList(false, {.team = true, .activity = true, .details = true}),
              (std::vector<T>{T::overview, T::activity, T::details}));
    EXPECT_EQ(sessionTabList(true, {.team = true, .activity = true, .details = true}),
              (std::vector<T>{T::overview, T::team, T::activity, T::details}));
    // A chosen tab that is no longer offered falls back to the overview.
    EXPECT_EQ(effectiveSessionTab(T::team, {T::overview, T::details}), T::overview);
    // The counterpart of the fallback: a chosen tab that is still offered is kept.
    EXPECT_EQ(effectiveSessionTab(T::details, {T::overview, T::details}), T::details);

    // offered is how many tabs the session has, and context whether its context use is known.
    struct Case {
        T tab;
        std::size_t offered;
        bool context;
        SessionDetailVisibility shown;
    };
    // A single tab is no choice, so the first case shows no tab bar. The meter appears when the
    // context is known, except on the details tab, which shows the facts alone. The activity and
    // the chart each belong to one tab.
    for (const Case& test : std::vector<Case>{
             {T::overview, 1, false, {.overview = true}},
             {T::overview, 2, true, {.tabs = true, .overview = true, .contextMeter = true}},
             {T::details, 2, true, {.tabs = true, .facts = true}},
             {T::activity, 3, true, {.tabs = true, .activity = true, .contextMeter = true}},
             {T::team, 3, true, {.tabs = true, .contextMeter = true, .chart = true}},
         }) {
        EXPECT_EQ(sessionDetailVisibility(test.tab, test.offered, test.context), test.shown)
            << sessionTabLabel(test.tab);
    }
    // A subagent's report stands alone: no tabs, card, chart or meter beside it.
    for (const T tab : {T::overview, T::team, T::details})
        EXPECT_EQ(sessionDetailVisibility(tab, 4, true, true), SessionDetailVisibility{.report = true});
}

TEST(SessionDetailTabs, TheTitleIsTheCardsTitleRowElseItsHarness) {
    // The title is looked for in three steps: the card's title row, the harness's name, and this
    // fixed word when there is no card at all.
    EXPECT_EQ(sessionDetailTitle(std::nullopt), "Session");
    SessionCard card;
    card.harnessName = "Codex";
    EXPECT_EQ(sessionDetailTitle(card), "Codex");
    // The title row comes second here, so it has to be found by its label and not by its place.
    // Its markup comes back untouched, since whoever draws the title has to show it literally.
    card.rows = {{.label = "doing", .value = "tests"}, {.label = "title", .value = "Fix the <b>login</b>"}};
    EXPECT_EQ(sessionDetailTitle(card), "Fix the <b>login</b>");
}

// Blocks the request waited seconds before it was completed, so that number is exactly the wait
// the summary measures. Unless told otherwise all records end at 100'000, the moment the summaries
// below are made for.
CompletedRequest answered(RequestOutcome outcome, double waited, double at = 100'000) {
    CompletedRequest record;
    record.request.blockedAt = Date{at - waited};
    record.completedAt = Date{at};
    record.outcome = outcome;
    return record;
}

TEST(AnsweredSummary, PeriodShowingAndSummaryText) {
    // A setting that was never saved and one with an unknown word both mean the week, so a stray
    // value in the settings cannot leave the history without a period.
    EXPECT_EQ(answeredPeriod(std::nullopt), OutcomePeriod::week);
    EXPECT_EQ(answeredPeriod("today"), OutcomePeriod::today);
    EXPECT_EQ(answeredPeriod("month"), OutcomePeriod::month);
    EXPECT_EQ(answeredPeriod("fortnight"), OutcomePeriod::week);

    // The history shows once something other than a relinquished request is in it. An error in
    // saving shows it as well, or the owner would never read of it.
    EXPECT_FALSE(answeredHistoryShown({}));
    EXPECT_FALSE(answeredHistoryShown({.records = {answered(RequestOutcome::relinquished, 5)}}))
        << "only relinquished requests: nothing was answered";
    EXPECT_TRUE(answeredHistoryShown({.records = {answered(RequestOutcome::relinquished, 5)},
                                      .persistenceError = "The history could not be saved."}));
    EXPECT_TRUE(answeredHistoryShown({.records = {answered(RequestOutcome::denied, 5)}}));

    // The relinquished record goes in with the nine approved ones, which waited 60 to 68 seconds.
    // The text says 9, so it was not counted.
    std::vector<CompletedRequest> records{answered(RequestOutcome::relinquished, 1)};
    for (int index = 0; index < 9; ++index) records.push_back(answered(RequestOutcome::approved, 60 + index));
    const TimeZone utc = *TimeZone::named("UTC");
    const OutcomeSummary nine = OutcomeSummary::make(OutcomePeriod::week, Date{100'000}, utc, records);
    EXPECT_EQ(answeredSummaryText(nine), "9 · median —");
    // The tenth outcome brings the median. Sorted, the waits are 60 to 68 and 300; the fifth and
    // sixth are 64 and 65, and their mean of 64.5 is shown as 1m 4s. An average of all ten would
    // be 87.6 and would show the pull of the 300.
    records.push_back(answered(RequestOutcome::approved, 300));
    const OutcomeSummary ten = OutcomeSummary::make(OutcomePeriod::week, Date{100'000}, utc, records);
    EXPECT_EQ(answeredSummaryText(ten), "10 · median 1m 4s") << "the mean of the middle two, 64.5 s";
    EXPECT_EQ(answeredSummaryTooltip(OutcomePeriod::week),
              "7 days · medians appear from 10 completed outcomes");
    EXPECT_EQ(answeredSummaryTooltip(OutcomePeriod::today),
              "Today · medians appear from 10 completed outcomes");
}

TEST(EmptyQueueText, SaysWhichHarnessesItWatchesWhenSomeAreBlind) {
    // Commas separate all names but the last two, which are joined by and. An empty list gives
    // empty text and no stray word.
    EXPECT_EQ(naturalNameList({}), "");
    EXPECT_EQ(naturalNameList({"Codex"}), "Codex");
    EXPECT_EQ(naturalNameList({"Codex", "pi"}), "Codex and pi");
    EXPECT_EQ(naturalNameList({"Codex", "pi", "Claude Code"}), "Codex, pi and Claude Code");

    using P = SurfacePresentation;
    const IntegrationWatchSummary allSeen{.watchedNames = {"Codex"}};
    // Three states of watching: all harnesses seen, one blind beside two that are seen, and one
    // blind with none seen.
    const IntegrationWatchSummary oneBlind{.blind = {{{"pi"}, "pi", "set up pi"}},
                                           .watchedNames = {"Codex", "ZCode"}};
    const IntegrationWatchSummary noneSeen{.blind = {{{"pi"}, "pi", "set up pi"}}};
    // elseWaits says that something other than an approval waits, in which case the text may not
    // claim that all is quiet.
    struct Case {
        P presentation;
        bool elseWaits;
        IntegrationWatchSummary watch;
        std::string text;
    };
    // The popover names the harnesses only when one is blind and at least one is seen; with none
    // seen it says so, whatever else waits. The HUD case with a blind harness still reads as all
    // clear and names nobody.
    for (const Case& test : std::vector<Case>{
             {P::popover, false, allSeen, "Nothing is waiting on you."},
             {P::popover, false, oneBlind, "All quiet for Codex and ZCode."},
             {P::popover, false, noneSeen, "Glimagents is not watching any agent yet."},
             {P::popover, true, noneSeen, "Glimagents is not watching any agent yet."},
             {P::popover, true, oneBlind, "No approvals waiting for Codex and ZCode."},
             {P::popover, true, allSeen, "No approvals waiting."},
             {P::hud, false, oneBlind, "All clear"},
             {P::hud, true, allSeen, "No approvals waiting."},
         }) {
        EXPECT_EQ(emptyQueueText(test.presentation, test.elseWaits, test.watch), test.text);
    }
}

TEST(WatchStatusText, JoinsThePartsAWatchHas) {
    const WatchBadge codex{.name = "Codex", .variant = {"codex"}};
    // The start lies 245 seconds before the 1245 the texts are made for, which is where their 4m
    // 5s comes from.
    const WatchLedger::Selection started{.startedAt = Date{1000}};
    const struct {
        WatchSessionInfo info;
        std::string text;
    } cases[] = {
        {{.selection = started, .badge = codex, .calls = 2, .callLimit = 4},
         "Watched Codex · Covers this session · Since 4m 5s · 2 of 4 letter attempts used"},
        {{.selection = started, .badge = codex, .postName = "the reviewer", .calls = 0, .callLimit = 4},
         "Watched Codex · Covers this session · Standing behind the reviewer · Since 4m 5s · 0 of 4 letter "
         "attempts used"},
        {{.selection = started, .calls = 4, .callLimit = 4},
         "Watch stopped at budget · Covers this session · 4 of 4 letter attempts used"},
    };
    // The badge decides how the line begins. The third case has none, so it reads as stopped and
    // gives no time, although its start is set. The post appears only in the case that names one.
    for (const auto& test : cases) EXPECT_EQ(watchStatusText(test.info, Date{1245}), test.text);
}

// A Watch that watches one session.
struct OneWatchedSession final : WatchSessionSource {
    explicit OneWatchedSession(SessionID watched) : watched(std::move(watched)) {}
    // Goes by the session alone and ignores the team member. For other sessions there is no info,
    // and the surface shows no Watch line.
    std::optional<WatchSessionInfo> sessionInfo(const SessionID& session, const TeamMember*) const override {
        if (session != watched) return std::nullopt;
        // The markup in the post's name is there to show later that it is drawn as plain text. No
        // badge is set, so the line made from this reads as a stopped watch.
        return WatchSessionInfo{.postName = "the <b>reviewer</b>", .calls = 1, .callLimit = 4};
    }
    SessionID watched;
};

// A card or activity view that records what it was asked to show.
struct RecordingCardView final : SessionCardView {
    // Each card enters itself in the list it is given, so a card's index is the order in which the
    // surface made it: in the HUD 0 is the overview's card and 1 the inspector's.
    RecordingCardView(Style style, std::string placeholder, std::vector<RecordingCardView*>& made)
        : style(style), placeholder(std::move(placeholder)) {
        made.push_back(this);
    }
    QWidget* widget() override { return view; }
    void update(std::optional<SessionCard> card, const std::optional<std::string>& badge) override {
        // Both lists grow by one with each call, so entries at the same place belong together. An
        // entry without a value means that the card was told to show no session.
        shown.push_back(card ? std::optional(card->session) : std::nullopt);
        badges.push_back(badge);
    }
    // Replaces the whole set, so a test that holds the card sees the newest actions and not those
    // from when it was made.
    void setActions(SessionCardActions given) override { actions = std::move(given); }
    void setShowsFamily(bool shows) override { family.push_back(shows); }
    // One entry for each time the surface said whether the card should list its family. The last
    // one is in force, and an empty list means that it never said.
    std::vector<bool> family;
    Style style;
    SessionCardActions actions;
    std::string placeholder;
    QWidget* view = new QWidget;
    std::vector<std::optional<SessionID>> shown;
    std::vector<std::optional<std::string>> badges;
};

// Redraws and refreshes of the waiting line are kept in separate lists, so a test can tell a
// history drawn anew from one whose time just moved on. Empty lists prove that a collapsed history
// was left alone.
struct RecordingAnsweredView final : AnsweredHistorySection {
    QWidget* widget() override { return view; }
    void update(const Snapshot&, OutcomePeriod period, const OutcomeSummary& summary) override {
        periods.push_back(period);
        completed.push_back(summary.completedCount());
    }
    void refreshWaiting(Date now) override { refreshed.push_back(now); }
    QWidget* view = new QWidget;
    std::vector<Date> refreshed;
    std::vector<OutcomePeriod> periods;
    std::vector<std::size_t> completed;
};

struct RecordingActivityView final : SessionActivityView {
    QWidget* widget() override { return view; }
    void setHeadImage(const std::optional<PixelImage>& head) override { hasHead = head.has_value(); }
    // Keeps the pointer as given and does not own the agent.
    void setAgent(const Agent* shown) override { agent = shown; }
    // Counts only calls that bring a card, so a count above 0 means that the view really had a
    // session to show.
    void update(const std::optional<SessionCard>& card) override { updates += card ? 1 : 0; }
    QWidget* view = new QWidget;
    int updates = 0;
    bool hasHead = false;
    const Agent* agent = nullptr;
};

// The surface over the real queue with two sessions on two floors, manual timers, an
// in-process clipboard and an opener that only records.
class QueueInspectionTest : public app::testing::QueueSurfaceFixture {
protected:
    // Starts the second session on a floor of its own and gives the first its title. Tests look
    // for both titles in the detail's head, and for the sessions in this order in the roster.
    QueueInspectionTest() {
        startSessionIn(other, "elsewhere", "Port the parser");
        store->apply(AgentEvent{.session = session,
                                .kind = {AgentEventKind::SessionTitled{"Fix the login"}},
                                .timestamp = Date{950},
                                .observedAt = Date{950}});
    }

    void startSessionIn(const SessionID& id, const std::string& root, std::string title,
                        std::optional<ResumeInvocation> resume = std::nullopt) {
        // The folder is created on disk before the session names it as working directory and
        // repository root. Each root used here becomes one floor of the filter menu.
        std::filesystem::create_directories(dir.path(root));
        store->apply(AgentEvent{
            .session = id,
            .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = id,
                                                                .workingDirectory = location(root),
                                                                .repositoryRoot = location(root),
                                                                .startedAt = Date{900},
                                                                .title = std::move(title),
                                                                .resume = std::move(resume)}}},
            .timestamp = Date{900},
            .observedAt = Date{900},
        });
    }

    // Builds a new surface from the fixture's fields as they are at this moment. With views false
    // the card and activity factories stay unset, and the detail has to do with its own header and
    // buttons. A second call destroys the first surface and leaves its entries in cards, so a test
    // that reads cards calls this once.
    void make(SurfacePresentation presentation = SurfacePresentation::popover, bool views = true,
              std::shared_ptr<AgentIconRenderer> icons = nullptr) {
        SessionDetailViews detailViews;
        if (views) {
            detailViews.cards = [this](SessionCardView::Style style, const std::string& placeholder) {
                return std::make_unique<RecordingCardView>(style, placeholder, cards);
            };
            detailViews.activity = [this] {
                auto view = std::make_unique<RecordingActivityView>();
                // The pointer is taken before the view is handed over, since the surface owns it
                // from then on.
                activity = view.get();
                return view;
            };
        }
        // Set whether or not the recording views are, so a test can have the real activity rail
        // without any card view.
        detailViews.rail = rail;
        QueueSurfaceController::Setup setup = setupFor(presentation);
        setup.defaults = &defaults;
        setup.pasteboard = &pasteboard;
        setup.iconRenderer = icons;
        setup.detailViews = detailViews;
        setup.answeredHistory = answeredView;
        setup.unwatchedWarning = unwatchedView;
        setup.watch = watch;
        setup.detailTitle = "Glimagents Queue Detail";
        surface = std::make_unique<QueueSurfaceController>(std::move(setup));
        surface->requestClose = [this] { ++closeRequests; };
        // Collects changes only, so a rail that stays open while another session is pinned must
        // add nothing.
        surface->onDetailRailVisibilityChange = [this](bool visible) { railChanges.push_back(visible); };
    }

    void tab() { press(Qt::Key_Tab, "\t"); }

    template <class View = TextLabel>
    View* find(const char* name) const {
        // Looks through the list first and the detail panel second. A result of null is how tests
        // check that a part was not built, so helpers that dereference it need a widget that is
        // there.
        if (auto* inList = surface->view()->findChild<View*>(name)) return inList;
        return surface->detailPanel().findChild<View*>(name);
    }
    std::string text(const char* name) const { return find(name)->text().toStdString(); }
    std::string message() const {
        // A hidden line counts as empty, so a text left in it from before is not taken for a new
        // message.
        TextLabel* line = find("messageLabel");
        return line->isHidden() ? std::string() : line->text().toStdString();
    }
    Colour messageColour() const { return *find("messageLabel")->style().colour; }
    // The order is that of the widgets: index 0 is the first session and 1 the second. Hidden ones
    // are dropped, so the indexes fit what the owner sees.
    std::vector<RosterCharacterView*> characters() const {
        auto found = surface->view()->findChildren<RosterCharacterView*>();
        std::vector<RosterCharacterView*> shown;
        for (auto* view : found) {
            if (!view->isHidden()) shown.push_back(view);
        }
        return shown;
    }
    // Counts the rows of every kind in the list. In this file they are requests, as no hand-offs
    // are set up.
    std::size_t shownRows() const {
        std::size_t count = 0;
        for (auto* row : surface->view()->findChildren<QueueRowView*>()) count += row->isHidden() ? 0 : 1;
        return count;
    }
    // The base fixture's approval belongs to its first session, so the session is changed before
    // the request is blocked.
    ApprovalRequest approvalFor(const SessionID& id, std::string name, std::string command, double at) const {
        ApprovalRequest request = approval(std::move(name), std::move(command), at);
        request.session = id;
        return request;
    }

    SessionID other{{"codex"}, "s2"};
    desktop::MemoryPasteboard pasteboard;
    desktop::UserDefaults defaults{dir.path("defaults.ini")};
    std::vector<RecordingCardView*> cards;
    // Set when the surface makes its activity view, so it is null before that and in tests that
    // turn the views off.
    RecordingActivityView* activity = nullptr;
    SessionRailViewFactory rail;
    // Filled by the factory that a test puts into answeredView, and null in the others.
    RecordingAnsweredView* answeredHistory = nullptr;
    AnsweredHistorySectionFactory answeredView;
    UnwatchedWarningViewFactory unwatchedView;
    std::shared_ptr<const WatchSessionSource> watch;
    std::vector<bool> railChanges;
};

TEST_F(QueueInspectionTest, TheHudInspectorsActivityTabShowsTheRailAndTakesItsKeys) {
    const auto apply = [&](AgentEventKind kind, double at) {
        store->apply(AgentEvent{
            .session = session, .kind = std::move(kind), .timestamp = Date{at}, .observedAt = Date{at}});
    };
    double at = 1000;
    // Three turns of four calls, Bash and Edit in turn. A single call fails, the third of the last
    // turn: Bash make t2, with Edit src/a3 after it.
    for (int turn = 0; turn < 3; ++turn) {
        apply({AgentEventKind::TurnStarted{}}, at++);
        for (int i = 0; i < 4; ++i) {
            const bool edit = i % 2 == 1;
            apply({AgentEventKind::Output{
                      OutputEntry{.timestamp = Date{at},
                                  .kind = OutputEntry::Kind::tool,
                                  .text = (edit ? "Edit src/a" : "Bash make t") + std::to_string(i),
                                  .isFinal = true,
                                  .activity = edit ? glim::Activity::typing : glim::Activity::instrumenting,
                                  .toolName = edit ? "Edit" : "Bash",
                                  .outcome = turn == 2 && i == 2 ? ToolOutcome{ToolOutcome::Failed{"exit 1"}}
                                                                 : ToolOutcome{ToolOutcome::Succeeded{}}}}},
                  at++);
        }
    }
    // The real rail is tested here, so the recording views are turned off and the tab can come
    // from the rail alone.
    rail = makeSessionRail;
    make(SurfacePresentation::hud, false);
    open();
    tab();
    const auto tabs = surface->detailPanel().findChildren<QToolButton*>();
    // Looked up by its label, because its place depends on which other tabs are offered.
    QToolButton* activityTab = nullptr;
    for (QToolButton* button : tabs)
        if (button->text() == "Activity") activityTab = button;
    ASSERT_TRUE(activityTab) << "the HUD offers the Activity tab once the rail exists";
    activityTab->click();
    settle();
    auto* page =
        dynamic_cast<RailActivityView*>(surface->detailPanel().findChild<QWidget*>("sessionRailActivity"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isHidden());
    // Edits count as write and the make calls as check. The number keys count chips from 1, so 2
    // below means check.
    ASSERT_EQ(page->turnCard()->chipTypes(), (std::vector<CallType>{CallType::write, CallType::check}));

    press(Qt::Key_2, "2");
    EXPECT_EQ(page->reading().hidden, (std::set<CallType>{CallType::check})) << "2 hides chip 2's type";
    EXPECT_EQ(page->turnCard()->hiddenText(), "Hiding CHECK from the log. The strip still counts them.");
    press(Qt::Key_2, "2");
    EXPECT_TRUE(page->reading().hidden.empty());

    // The last turn ends with the failed call and one edit, so two steps up from the end arrive at
    // the failed one.
    press(Qt::Key_K, "k");
    press(Qt::Key_K, "k");
    ASSERT_TRUE(page->log()->cursor());
    // A copy, so that it still names the same call after the next key.
    const SessionLog::Key failed = *page->log()->cursor();
    EXPECT_TRUE(page->log()->lineFor(failed)->isOpen()) << "the failed call opens by default";
    press(Qt::Key_Return, "\r");
    EXPECT_FALSE(page->log()->lineFor(failed)->isOpen());
}

TEST_F(QueueInspectionTest, TabWalksTheFloorCharactersAndPinsEachInTheDetail) {
    make();
    open();
    ASSERT_EQ(surface->rosterOrder(), (std::vector<SessionID>{session, other}));
    ASSERT_EQ(characters().size(), 2u);
    for (RosterCharacterView* character : characters()) {
        EXPECT_EQ(character->accessibleName().toStdString(), "agent session");
        EXPECT_EQ(accessibleRole(*character), QAccessible::Button);
    }
    EXPECT_FALSE(surface->detailSession());
    EXPECT_FALSE(surface->isDetailRailVisible());
    // Nothing is pinned yet, so this checks the start of a backward walk. Of two sessions it has
    // to take the second.
    press(Qt::Key_Backtab, "", Qt::ShiftModifier);
    EXPECT_EQ(surface->pinnedSession(), other) << "Shift+Tab from nothing takes the last";
    // Back to nothing pinned, and the changes so far are forgotten, so the list checked below
    // begins with the next Tab.
    find<PaneButton>("sessionDetailClose")->click();
    railChanges.clear();

    tab();
    EXPECT_EQ(surface->pinnedSession(), session);
    EXPECT_TRUE(surface->isDetailRailVisible());
    EXPECT_EQ(railChanges, std::vector<bool>{true});
    EXPECT_TRUE(characters()[0]->isPinned());
    EXPECT_TRUE(characters()[0]->isPreviewed());
    EXPECT_FALSE(characters()[1]->isPinned());
    tab();
    EXPECT_EQ(surface->pinnedSession(), other);
    EXPECT_FALSE(characters()[0]->isPinned());
    tab();
    EXPECT_EQ(surface->pinnedSession(), session) << "Tab wraps to the first session";
    press(Qt::Key_Backtab, "", Qt::ShiftModifier);
    EXPECT_EQ(surface->pinnedSession(), other) << "Shift+Tab wraps to the last";

    // The popover's Close forgets the session and hides the rail.
    find<PaneButton>("sessionDetailClose")->click();
    EXPECT_FALSE(surface->pinnedSession());
    EXPECT_FALSE(surface->isDetailRailVisible());
    // One opening and one closing for the whole walk: pinning another session in an open rail is
    // not reported as a change.
    EXPECT_EQ(railChanges, (std::vector<bool>{true, false}));
}

TEST_F(QueueInspectionTest, HoverPreviewsBesideAPinnedSessionOnlyAndLeavingRestoresThePin) {
    make();
    open();
    // Hovering is a preview beside a pin. Without one it must not open the rail, or moving the
    // pointer over the floor would throw the panel open.
    characters()[1]->onHover();
    EXPECT_FALSE(surface->detailSession()) << "nothing pinned: hovering shows nothing";
    tab();
    characters()[1]->onHover();
    // The detail follows the pointer while the pin stays where it was, which is what makes the
    // return on leaving possible.
    EXPECT_EQ(surface->detailSession(), other);
    EXPECT_EQ(surface->pinnedSession(), session);
    EXPECT_TRUE(characters()[1]->isPreviewed());
    EXPECT_FALSE(characters()[1]->isPinned());
    EXPECT_FALSE(characters()[0]->isPreviewed());
    // Checks what the card was really given and not just what the surface says about itself.
    EXPECT_EQ(cards.at(0)->shown.back(), other);
    characters()[1]->onExit();
    EXPECT_EQ(surface->detailSession(), session);
    EXPECT_EQ(cards.at(0)->shown.back(), session);
    // Clicking the pinned character unpins it in the popover.
    characters()[0]->onClick();
    EXPECT_FALSE(surface->pinnedSession());
}

TEST_F(QueueInspectionTest, CopyKeysPutTheInspectedSessionOnTheClipboardAndSaySo) {
    // This session can be reopened from a command, and one of its arguments holds a space. The
    // first session gives no such command and serves for the refusals.
    const SessionID resumable{{"codex"}, "s3"};
    startSessionIn(
        resumable, "third", "Resumable",
        ResumeInvocation{
            .executable = "codex", .arguments = {"resume", "s 3"}, .workingDirectory = location("third")});
    make();
    open();
    // The message's colour tells its kind: tertiary when there is nothing to act on, secondary
    // when a copy was made, caution when a harness cannot do what was asked.
    press(Qt::Key_C, "c");
    EXPECT_EQ(message(), "no session inspected — press ⇥ to pick one");
    EXPECT_EQ(messageColour(), palette::tertiaryLabel());
    EXPECT_FALSE(pasteboard.string());

    tab();
    press(Qt::Key_I, "i");
    EXPECT_EQ(pasteboard.string(), "s1");
    EXPECT_EQ(message(), "copied  session id s1");
    EXPECT_EQ(messageColour(), palette::secondaryLabel());
    press(Qt::Key_C, "c");
    EXPECT_EQ(message(), "Codex cannot reopen a session from a command");
    EXPECT_EQ(messageColour(), palette::caution());
    EXPECT_EQ(pasteboard.string(), "s1") << "a refusal leaves the clipboard alone";
    // The card's note that the harness does not report what it says is not copied as output.
    press(Qt::Key_O, "o");
    EXPECT_EQ(message(), "nothing to copy — Codex has not said anything here");
    EXPECT_EQ(pasteboard.string(), "s1");
    EXPECT_TRUE(find<PaneButton>("sessionDetailCopyResume")->isHidden());

    // Three sessions are in the roster and the first is pinned, so a step back wraps to the last
    // one, the resumable.
    press(Qt::Key_Backtab, "", Qt::ShiftModifier);
    ASSERT_EQ(surface->pinnedSession(), resumable);
    EXPECT_FALSE(find<PaneButton>("sessionDetailCopyResume")->isHidden());
    press(Qt::Key_C, "c");
    // The argument with the space is quoted so that a shell reads it as one word; the plain words
    // around it stay bare. The cd goes first because the harness has to start in the session's
    // folder.
    const std::string command = "cd " + location("third").path + " && codex resume 's 3'";
    EXPECT_EQ(pasteboard.string(), command);
    EXPECT_EQ(message(), "copied  " + command);
    // The button does what the key does.
    pasteboard.setString("");
    // The clipboard was emptied just before, so the text found after the click can only come from
    // the button.
    find<PaneButton>("sessionDetailCopyID")->click();
    EXPECT_EQ(pasteboard.string(), "s3");
}

TEST_F(QueueInspectionTest, TheCardsButtonsAndLinksRunWhatTheKeysRun) {
    const SessionID resumable{{"codex"}, "s3"};
    startSessionIn(
        resumable, "third", "Resumable",
        ResumeInvocation{
            .executable = "codex", .arguments = {"resume", "s3"}, .workingDirectory = location("third")});
    make();
    // The popover makes this card, and the reference stays good until the surface goes. Actions
    // are read through it anew each time, because the surface replaces them later.
    RecordingCardView& card = *cards.at(0);
    // Copying and selecting are the surface's own work and there from the start. Passthrough and
    // dismissal need the shell and are unset until its callbacks arrive, which is how a card knows
    // to leave their buttons out.
    EXPECT_TRUE(card.actions.copy && card.actions.selectSession);
    EXPECT_FALSE(card.actions.setPassthrough || card.actions.dismissSession)
        << "no buttons before the shell can act";
    std::vector<std::string> received;
    QueueCallbacks callbacks;
    callbacks.onSetPassthrough = [&](const SessionID& id, bool on) {
        received.push_back("passthrough " + id.native + (on ? " on" : " off"));
    };
    callbacks.onDismissSession = [&](const SessionID& id) { received.push_back("dismiss " + id.native); };
    // The card exists already, so the surface has to give it a new set of actions here. Handing
    // them over only when a card is made would leave it without the two buttons.
    surface->useShellCallbacks(callbacks);
    ASSERT_TRUE(card.actions.setPassthrough && card.actions.dismissSession);
    open();
    press(Qt::Key_Backtab, "", Qt::ShiftModifier);
    ASSERT_EQ(surface->pinnedSession(), resumable);

    using Copy = SessionCardActions::Copy;
    card.actions.copy(Copy::resume);
    const std::string command = "cd " + location("third").path + " && codex resume s3";
    EXPECT_EQ(pasteboard.string(), command);
    EXPECT_EQ(message(), "copied  " + command);
    card.actions.copy(Copy::identifier);
    EXPECT_EQ(pasteboard.string(), "s3");
    EXPECT_EQ(message(), "copied  session id s3");
    // A refused copy says why and leaves the session id from the copy before on the clipboard.
    card.actions.copy(Copy::output);
    EXPECT_EQ(message(), "nothing to copy — Codex has not said anything here");
    EXPECT_EQ(pasteboard.string(), "s3");

    card.actions.selectSession(other);
    EXPECT_EQ(surface->pinnedSession(), other) << "a link pins the session it names";
    EXPECT_EQ(card.shown.back(), other);
    // The session is working, so passthrough reaches the shell and the dismissal stops in the
    // surface. The check is made there and does not depend on the card having hidden its button.
    card.actions.setPassthrough(other, true);
    card.actions.dismissSession(other);
    EXPECT_EQ(received, std::vector<std::string>{"passthrough s2 on"})
        << "only an errored session is dismissed";
}

// What the first session is like when the surface opens.
enum class SessionShape { working, passedThrough, ownerAway, errored };

// One row of the table below: how the session and the surface start, the key that is pressed, and
// what the shell should hear. Hints and calls are given apart, because a key may be absent from
// the hint line and still be pressed.
struct SessionKeyCase {
    const char* name;
    SurfacePresentation presentation;
    SessionShape shape;
    // Tab pins the first session before the key.
    bool inspect;
    // The shell's passthrough and dismiss callbacks are set.
    bool callbacks;
    // "t" or "x".
    const char* key;
    // The calls the shell should get, such as passthrough s1 on. An empty list means that the key
    // must have no effect outside the surface.
    std::vector<std::string> received;
    // The hint line's t and x entries before the key.
    std::vector<std::string> hints;
};

// GoogleTest finds this by its name and prints the case's name in a failure, where it would
// otherwise dump the struct's bytes.
void PrintTo(const SessionKeyCase& test, std::ostream* out) {
    *out << test.name;
}

// Joins the fixture with the table's parameter, so each case gets its own store and surface.
class SessionKeysTest : public QueueInspectionTest, public ::testing::WithParamInterface<SessionKeyCase> {
protected:
    // Called before make, so the surface opens on a store that is already in this state. It
    // returns nothing because ASSERT_TRUE can be used only in a function that does.
    void shape(SessionShape shape) {
        switch (shape) {
            case SessionShape::working:
                return;
            case SessionShape::passedThrough:
                ASSERT_TRUE(store->setPassthrough(session, true));
                return;
            case SessionShape::ownerAway:
                store->setOwnerStatus(OwnerStatus::away, std::nullopt);
                return;
            case SessionShape::errored:
                store->apply(AgentEvent{
                    .session = session,
                    .kind = {AgentEventKind::Errored{{.summary = "The model stopped: overloaded"}}},
                    .timestamp = Date{1000},
                    .observedAt = Date{1000}});
                return;
        }
    }

    // The entries of the hint line that name t or x.
    std::vector<std::string> sessionKeyHints() const {
        std::vector<std::string> found;
        // The line is cut at its separator, and an entry counts only if a space follows the
        // letter. A hint that merely begins with a word in t or x is not taken for the key's.
        for (const QString& part : find("hintLabel")->text().split(QStringLiteral(" · "))) {
            if (part.startsWith(QStringLiteral("t ")) || part.startsWith(QStringLiteral("x "))) {
                found.push_back(part.toStdString());
            }
        }
        return found;
    }
};

TEST_P(SessionKeysTest, TheKeyActsOnTheInspectedSessionWhenItsCardAllowsIt) {
    const SessionKeyCase& test = GetParam();
    shape(test.shape);
    make(test.presentation);
    std::vector<std::string> received;
    // With the callbacks left out, the keys must be neither offered nor passed on, even for a
    // session that would allow them.
    if (test.callbacks) {
        surface->onSetPassthrough = [&](const SessionID& id, bool on) {
            received.push_back("passthrough " + id.native + (on ? " on" : " off"));
        };
        surface->onDismissSession = [&](const SessionID& id) { received.push_back("dismiss " + id.native); };
    }
    open();
    if (test.inspect) {
        tab();
        ASSERT_EQ(surface->pinnedSession(), session);
    }
    // Read before the key is pressed, since the action may change what the line offers.
    EXPECT_EQ(sessionKeyHints(), test.hints);
    // The comparison is made with a std::string, as two const char pointers would be compared by
    // address and not by their text.
    press(test.key == std::string("t") ? Qt::Key_T : Qt::Key_X, QString::fromUtf8(test.key));
    EXPECT_EQ(received, test.received);
}

using P = SurfacePresentation;
using S = SessionShape;
// Passthrough is offered for an inspected session unless the owner is away; dismissal needs a
// session with an error as well. The popover writes its hints in lower case and the HUD with a
// capital. On a working session x is pressed although only t is offered, and nothing may happen.
// The function at the end names each test after its case, so the names have to differ and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    QueueInspection, SessionKeysTest,
    ::testing::Values(
        SessionKeyCase{"tWithNothingInspected", P::popover, S::working, false, true, "t", {}, {}},
        SessionKeyCase{"tEnablesPassthrough",
                       P::popover,
                       S::working,
                       true,
                       true,
                       "t",
                       {"passthrough s1 on"},
                       {"t enable passthrough"}},
        SessionKeyCase{"tTurnsPassthroughOff",
                       P::popover,
                       S::passedThrough,
                       true,
                       true,
                       "t",
                       {"passthrough s1 off"},
                       {"t turn off passthrough"}},
        SessionKeyCase{"tWhileTheOwnerIsAway", P::popover, S::ownerAway, true, true, "t", {}, {}},
        SessionKeyCase{"tWithoutTheCallbacks", P::popover, S::working, true, false, "t", {}, {}},
        SessionKeyCase{"tInTheHudDetail",
                       P::hud,
                       S::working,
                       true,
                       true,
                       "t",
                       {"passthrough s1 on"},
                       {"t Enable passthrough"}},
        SessionKeyCase{"xDismissesAnErroredSession",
                       P::popover,
                       S::errored,
                       true,
                       true,
                       "x",
                       {"dismiss s1"},
                       {"t enable passthrough", "x dismiss"}},
        SessionKeyCase{"xWithoutTheCallbacks", P::popover, S::errored, true, false, "x", {}, {}},
        SessionKeyCase{
            "xOnAWorkingSession", P::popover, S::working, true, true, "x", {}, {"t enable passthrough"}},
        SessionKeyCase{"xWithNothingInspected", P::popover, S::errored, false, true, "x", {}, {}},
        SessionKeyCase{"xInTheHudDetail",
                       P::hud,
                       S::errored,
                       true,
                       true,
                       "x",
                       {"dismiss s1"},
                       {"t Enable passthrough", "x Dismiss"}}),
    [](const ::testing::TestParamInfo<SessionKeyCase>& info) { return std::string(info.param.name); });

TEST_F(QueueInspectionTest, TheHudInspectorOffersOnlyTabsWithViewsAndShowsTheRightParts) {
    make(SurfacePresentation::hud);
    open();
    tab();
    ASSERT_TRUE(surface->isDetailRailVisible());
    EXPECT_EQ(text("sessionDetailTitle"), "Fix the login");
    // The HUD's overview card and the inspector of facts both follow the session.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->style, SessionCardView::Style::hud);
    EXPECT_EQ(cards[0]->placeholder, "Hover a character, or press ⇥, to inspect its session.");
    EXPECT_EQ(cards[1]->style, SessionCardView::Style::inspector);
    EXPECT_EQ(cards[1]->shown.back(), session);
    EXPECT_EQ(cards[1]->badges.back(), "repo");
    EXPECT_GT(activity->updates, 0);

    // Looked up inside the tab bar, so the detail's other buttons do not get into the list of
    // labels.
    auto* tabs = find<QWidget>("sessionTabs");
    std::vector<std::string> labels;
    for (auto* button : tabs->findChildren<QAbstractButton*>())
        labels.push_back(button->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"Overview", "Details"})) << "no team or activity view exists";
    EXPECT_FALSE(tabs->isHidden());
    EXPECT_FALSE(cards[0]->view->isHidden());
    EXPECT_TRUE(cards[1]->view->isHidden());
    // Button 1 is Details. Changing the tab hides and shows views that exist all along; it builds
    // none, so the same two cards are checked before and after.
    tabs->findChildren<QAbstractButton*>()[1]->click();
    EXPECT_TRUE(cards[0]->view->isHidden());
    EXPECT_TRUE(activity->view->isHidden());
    EXPECT_FALSE(cards[1]->view->isHidden());
    // The meter belongs to the other tabs, as the table of visible parts above lays down.
    EXPECT_TRUE(find<ContextMeterView>("sessionContextMeter")->isHidden());
    tab();
    EXPECT_EQ(text("sessionDetailTitle"), "Port the parser");
    // The chosen tab holds while Tab moves to another session, and the facts follow to the new
    // one.
    EXPECT_EQ(cards[1]->shown.back(), other);
}

TEST_F(QueueInspectionTest, WithoutItsViewsTheDetailKeepsItsHeaderAndButtonsAndOffersNoTabs) {
    make(SurfacePresentation::hud, false);
    open();
    tab();
    EXPECT_TRUE(find<QWidget>("sessionTabs")->isHidden());
    EXPECT_EQ(find<QWidget>("sessionCard"), nullptr);
    EXPECT_EQ(find<QWidget>("sessionFacts"), nullptr);
    // A button's text holds a title and its key together; titleParts takes them apart, so the
    // shown shortcut is checked along with the word.
    EXPECT_EQ(PaneButton::titleParts(find<PaneButton>("sessionDetailOpen")->text()),
              (PaneButton::TitleParts{"Open folder", QStringLiteral("Ctrl+⏎")}));
    EXPECT_EQ(PaneButton::titleParts(find<PaneButton>("sessionDetailCopyID")->text()),
              (PaneButton::TitleParts{"Copy ID", QStringLiteral("i")}));
    find<PaneButton>("sessionDetailOpen")->click();
    // The opener is not called within the click, so the event loop has to run until it has
    // recorded a folder.
    ASSERT_TRUE(pumpUntil([&] { return !openedFolders.empty(); }));
    // The session's working directory is opened, which is repo/src here, and not repo, the root
    // that names its floor.
    EXPECT_EQ(openedFolders, std::vector<std::string>{location("repo/src").path});
}

TEST_F(QueueInspectionTest, InTheHudTheDetailHoldsTheListsKeysAndEscapeReturnsToTheOverview) {
    // The waiting request belongs to the first session. It is what a stray y would approve while
    // the other session's detail is open.
    block(approval("a1", "npm install stripe@14", 1000));
    make(SurfacePresentation::hud);
    open();
    // A session with nothing waiting shows its read-only detail; one that waits, its pane.
    tab();
    // The first Tab can land on the session that waits, which would show its pane. The read-only
    // detail needs the other one.
    if (surface->pinnedSession() != other) tab();
    ASSERT_EQ(surface->pinnedSession(), other);
    ASSERT_TRUE(surface->isDetailRailVisible());
    EXPECT_EQ(text("hintLabel"), "esc Overview · ⇥ Next session · c Copy resume · i Copy id · o Copy output");
    press(Qt::Key_Y, "y");
    EXPECT_TRUE(codex->resolved.empty()) << "y does not approve from the detail";
    press(Qt::Key_Escape, "");
    EXPECT_FALSE(surface->isDetailRailVisible());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(railChanges, (std::vector<bool>{true, false}));
    // The same key as before the Escape. It now approves, so it was the detail that held it back
    // and not the lack of a selection.
    press(Qt::Key_Y, "y");
    EXPECT_EQ(codex->resolved.size(), 1u);
}

// One request on the floor that is kept and two on the other, so that the shown and the hidden
// number differ.
TEST_F(QueueInspectionTest, TheFloorFilterHidesOtherReposRequestsAndSaysHowMany) {
    block(approval("a1", "npm test", 1000));
    block(approvalFor(other, "b1", "make", 1001));
    block(approvalFor(other, "b2", "make install", 1002));
    // Saved before the surface is made, as after an earlier run: the filter has to apply from the
    // first opening on.
    defaults.setText(floorFilterKey, location("repo").path);
    make();
    open();
    EXPECT_EQ(shownRows(), 1u);
    EXPECT_EQ(text("countLabel"), "1 needs you");
    EXPECT_EQ(text("hiddenElsewhereLabel"), "2 more waiting on other repos");
    EXPECT_FALSE(find("hiddenElsewhereLabel")->isHidden());
    EXPECT_EQ(surface->rosterOrder(), std::vector<SessionID>{session}) << "only the chosen floor's sessions";
    auto* menu = find<QComboBox>("floorFilter");
    // All repos and the two floors. The first entry stands for no filter and the floors follow in
    // the roster's order.
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(0), "all repos");
    EXPECT_EQ(menu->currentText(), "repo");

    // j stops only on requests that the filter lets through.
    press(Qt::Key_J, "j");
    ASSERT_TRUE(surface->renderedSelection());
    // The other floor's requests also wait, but the step must not select a row that the list does
    // not show.
    EXPECT_EQ(surface->renderedSelection()->id(), PendingRequestID{ApprovalID{"a1"}});

    // Choosing the other floor: all of this one's requests are elsewhere.
    menu->setCurrentIndex(2);
    // Setting the index does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it itself.
    emit menu->activated(2);
    settle();
    EXPECT_EQ(defaults.text(floorFilterKey), location("elsewhere").path);
    EXPECT_EQ(shownRows(), 2u);
    // The floor now chosen has two requests, which leaves one elsewhere, and the sentence changes
    // to the singular.
    EXPECT_EQ(text("hiddenElsewhereLabel"), "1 more waiting on another repo");

    codex->resolved.clear();
    menu->setCurrentIndex(0);
    emit menu->activated(0);
    settle();
    // Choosing all repos removes the setting. No saved value and no filter are the same thing, so
    // there is no special word for it to read back.
    EXPECT_FALSE(defaults.text(floorFilterKey));
    EXPECT_EQ(shownRows(), 3u);
    EXPECT_TRUE(find("hiddenElsewhereLabel")->isHidden());
}

TEST_F(QueueInspectionTest, EveryRequestElsewhereReadsNoneHereAndAStaleFloorIsDropped) {
    block(approvalFor(other, "b1", "make", 1001));
    defaults.setText(floorFilterKey, location("repo").path);
    make();
    open();
    EXPECT_EQ(shownRows(), 0u);
    // The filter hides the one request there is. The label has to differ from that of an empty
    // queue, since something does wait.
    EXPECT_EQ(text("countLabel"), "none here");

    // A saved path that fits no session's floor. Kept as a filter it would hide every request,
    // with no entry in the menu to show why.
    defaults.setText(floorFilterKey, "/no/such/floor");
    make();
    open();
    EXPECT_FALSE(surface->floorFilter());
    EXPECT_FALSE(defaults.text(floorFilterKey)) << "a floor no session works on is forgotten";
    EXPECT_EQ(find<QComboBox>("floorFilter")->currentText(), "all repos");
    EXPECT_EQ(shownRows(), 1u);
}

// The menu's list is a window of its own; a press in it must not count as one outside.
TEST_F(QueueInspectionTest, PickingFromTheFloorMenuKeepsThePopoverOpen) {
    make();
    // The view goes into a real window, because the press handling under test depends on which
    // window a press lands in.
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(surface->view());
    window->show();
    open();
    surface->takeKeyFocus();
    auto* menu = find<QComboBox>("floorFilter");
    menu->showPopup();
    QApplication::processEvents();
    QWidget* list = menu->view()->viewport();
    // The test means something only if the menu's list has a window of its own. If it shared the
    // popover's, the press below would pass for the wrong reason.
    ASSERT_NE(list->window(), window.get());
    // This variable hides the fixture's press function for the rest of the test, so events are
    // sent by hand.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), list->mapToGlobal(QPointF(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QApplication::processEvents();
    EXPECT_EQ(closeRequests, 0);
    menu->hidePopup();
    // A press in another window still closes it.
    QWidget elsewhere;
    elsewhere.show();
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(4, 4), elsewhere.mapToGlobal(QPointF(4, 4)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The same kind of press in an unrelated window. It shows that the count of 0 above came from
    // sparing the menu and not from a check that was off.
    QApplication::sendEvent(&elsewhere, &outside);
    QApplication::processEvents();
    EXPECT_EQ(closeRequests, 1);
    // The surface goes before the window does. The window is the view's parent in Qt and deletes
    // its children, so in the other order it would take the view from under the surface.
    surface.reset();
}

TEST_F(QueueInspectionTest, AFloorMenuItemShowsItsFolderNameEscaped) {
    // U+202E turns the direction of the text after it, so gpj.exe would be drawn as exe.jpg and
    // the folder would look like something else. The tab is there as a second unseen character.
    startSessionIn({{"codex"}, "s3"}, "rtl\u202Egpj.exe\tname", "Third");
    make();
    open();
    auto* menu = find<QComboBox>("floorFilter");
    ASSERT_EQ(menu->count(), 4);
    EXPECT_EQ(menu->itemText(3).toStdString(), "rtl\\u{202e}gpj.exe\\u{9}name");
    // The menu's text is for reading and its data for filtering. A filter on the escaped text
    // would match no session.
    EXPECT_EQ(menu->itemData(3).toString().toStdString(), dir.path("rtl\u202Egpj.exe\tname"))
        << "the filter keeps the real path";
}

TEST_F(QueueInspectionTest, ChoosingAFloorForgetsASessionInspectedOnAnother) {
    make();
    open();
    press(Qt::Key_Backtab, "", Qt::ShiftModifier);
    ASSERT_EQ(surface->pinnedSession(), other);
    auto* menu = find<QComboBox>("floorFilter");
    // Entry 1 is repo, the first session's floor, while the pinned session works on the other. Its
    // detail would otherwise stay open beside a list it is no longer part of.
    menu->setCurrentIndex(1);
    emit menu->activated(1);
    settle();
    EXPECT_FALSE(surface->pinnedSession());
    EXPECT_FALSE(surface->isDetailRailVisible());
}

// The popover in a real (offscreen, 800 points wide) window near the right edge: the rail's
// panel opens on its left.
TEST_F(QueueInspectionTest, TheDetailPanelOpensBesideTheSurfaceAndClosesWithIt) {
    make();
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(surface->view());
    // Placed so that the right side has no room for a 480 panel on the 800 wide screen, and the
    // left side with 480 less the gap has to do.
    window->move(480, 100);
    window->show();
    open();
    surface->takeKeyFocus();
    QueueDetailPanel& panel = surface->detailPanel();
    EXPECT_TRUE(panel.isHidden());
    tab();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowTitle(), "Glimagents Queue Detail");
    EXPECT_FALSE(panel.acceptsKey()) << "the keyboard stays with the surface";
    // A function and not a value, because the window is moved twice and the place has to be taken
    // anew each time.
    const auto surfaceRect = [&] {
        return QRect(surface->view()->mapToGlobal(QPoint(0, 0)), surface->view()->size());
    };
    EXPECT_EQ(panel.geometry().width(), 480);
    // QRect gives its right edge as x + width − 1, so 1 is added before the gap to get the
    // distance between the two edges.
    EXPECT_EQ(panel.geometry().right() + 1 + railGap, surfaceRect().left());
    EXPECT_EQ(panel.geometry().top(), surfaceRect().top());
    // It follows the surface's window.
    window->move(500, 140);
    // The panel learns of the move through events, so they have to be handled before its place is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(panel.geometry().topLeft(), QPoint(surfaceRect().left() - railGap - 480, surfaceRect().top()));
    surface->surfaceDidClose();
    EXPECT_TRUE(panel.isHidden());
    window->move(520, 160);
    // Events are handled here too, so a panel that still followed the window would have had its
    // chance to come back.
    QApplication::processEvents();
    EXPECT_TRUE(panel.isHidden()) << "a closed surface moves nothing";
    surface.reset();
}

TEST_F(QueueInspectionTest, TheHudMovesItsCardAsideForTheRailAndHoldsTheKeyOverItsPanel) {
    // The HUD builds its own surface over the fixture's queue, clock and timers. The fixture's
    // surface is not used in this test.
    auto content = std::make_shared<HudQueueSurface>(QueueSurfaceController::Setup{
        .queue = sharedQueue, .width = 360, .timers = &timers, .clock = clock, .opener = &opener});
    HudController hud{content, [] { return false; }};
    hud.queue().applySnapshot(store->snapshot());
    hud.toggle();
    const auto settleHud = [&] {
        ASSERT_TRUE(
            pumpUntil([&] { return sharedQueue.use_count() == 2 && !content->controller().isRefreshing(); }));
    };
    settleHud();
    ASSERT_TRUE(hud.isShown());
    const auto cardLeft = [&] { return hud.cardContainer()->mapToGlobal(QPoint(0, 0)).x(); };
    // The card's place is compared with where it stood before and not with a number, as that
    // depends on the screen.
    const int centred = cardLeft();
    const auto key = [&](int code, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        // The key is sent to the surface's view, as if the HUD's window had the keyboard.
        QApplication::sendEvent(&content->view(), &event);
        settleHud();
    };
    key(Qt::Key_Tab, "\t");
    ASSERT_TRUE(content->controller().isDetailRailVisible());
    QueueDetailPanel& panel = content->controller().detailPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_LT(cardLeft(), centred);
    // The panel is a window of its own, so the HUD has to recognise it as part of itself. Its main
    // window must not be taken for it.
    EXPECT_TRUE(content->isDetachedDetailPanel(panel.windowHandle()));
    EXPECT_FALSE(content->isDetachedDetailPanel(hud.panel()->windowHandle()));
    key(Qt::Key_Escape, "");
    EXPECT_TRUE(hud.isShown()) << "Escape leaves the detail before it closes the HUD";
    // Back at exactly the same place: the move aside belongs to the rail and goes with it.
    EXPECT_EQ(cardLeft(), centred);
    EXPECT_TRUE(panel.isHidden());
    hud.hide();
}

TEST_F(QueueInspectionTest, TheAnsweredHistoryIsSummedUpUnderItsHeaderUntilOpened) {
    // Set before make, which copies the factory into the surface. The pointer to the view is kept
    // before the view is given away.
    answeredView = [this] {
        auto view = std::make_unique<RecordingAnsweredView>();
        answeredHistory = view.get();
        return view;
    };
    block(approval("a1", "npm test", 4990));
    make();
    open();
    EXPECT_TRUE(find<SectionHeaderView>("answeredHeader")->isHidden()) << "nothing answered yet";
    press(Qt::Key_Y, "y");
    // The store has the answer already, but the surface learns of it through a snapshot, which the
    // test has to hand over itself.
    surface->applySnapshot(store->snapshot());
    settle();
    auto* header = find<SectionHeaderView>("answeredHeader");
    ASSERT_FALSE(header->isHidden());
    EXPECT_TRUE(header->isCollapsed()) << "collapsed until opened";
    EXPECT_FALSE(find("answeredSummary")->isHidden());
    EXPECT_EQ(text("answeredSummary"), "1 · median —");
    EXPECT_TRUE(answeredHistory->view->isHidden());
    EXPECT_TRUE(answeredHistory->periods.empty()) << "a collapsed history is not drawn";
    // Fires the tick that keeps waiting times moving. An unseen history must not be refreshed by
    // it.
    timers.advance(1);
    EXPECT_TRUE(answeredHistory->refreshed.empty()) << "nor is its waiting line kept moving";

    // The header is opened with a real mouse event at a point in it, so the view is shown and laid
    // out first.
    surface->view()->show();
    QApplication::processEvents();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 12), header->mapToGlobal(QPointF(2, 12)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &click);
    settle();
    // The choice is saved, and as false rather than removed: with no value the section would start
    // collapsed.
    EXPECT_EQ(defaults.flag("PopoverSection.answered.collapsed"), false);
    EXPECT_FALSE(answeredHistory->view->isHidden());
    EXPECT_TRUE(find("answeredSummary")->isHidden());
    ASSERT_FALSE(answeredHistory->periods.empty());
    EXPECT_EQ(answeredHistory->periods.back(), OutcomePeriod::week);
    EXPECT_EQ(answeredHistory->completed.back(), 1u);
    // Clock and timers are separate. The clock moves the time that is reported, the timers make
    // the tick run; the single entry expected below is that tick with the later time.
    clock->advance(std::chrono::seconds(7));
    timers.advance(1);
    EXPECT_EQ(answeredHistory->refreshed, std::vector<Date>{clock->now()})
        << "the dwell tick moves the waiting line";

    // Called as the view would call it after a choice. The new period has to be saved and the
    // history drawn for it again.
    answeredHistory->onPeriodChanged(OutcomePeriod::today);
    settle();
    EXPECT_EQ(defaults.text(answeredPeriodKey), "today");
    EXPECT_EQ(answeredHistory->periods.back(), OutcomePeriod::today);
}

TEST_F(QueueInspectionTest, WithoutItsViewTheAnsweredHistoryIsAHeaderWithItsSummary) {
    block(approval("a1", "npm test", 4990));
    make();
    open();
    press(Qt::Key_Y, "y");
    surface->applySnapshot(store->snapshot());
    settle();
    EXPECT_FALSE(find<SectionHeaderView>("answeredHeader")->isHidden());
    EXPECT_EQ(text("answeredSummary"), "1 · median —");
    // The view itself is missing, not hidden. The header takes its summary from the records and
    // needs no view for it.
    EXPECT_EQ(find<QWidget>("answeredSection"), nullptr);
    // The HUD has no answered history.
    make(SurfacePresentation::hud);
    open();
    EXPECT_EQ(find<SectionHeaderView>("answeredHeader"), nullptr);
}

TEST_F(QueueInspectionTest, ThePopoverWarnsOfEachBlindHarnessAndHandsItsActionsToTheShell) {
    std::vector<std::string> warned;
    std::vector<std::function<void()>> setUps;
    std::vector<std::function<void()>> turnOffs;
    unwatchedView = [&](const BlindHarness& fact, AgentIconRenderer*, std::function<void()> setUp,
                        std::function<void()> turnOff) {
        // The three lists grow together, so the same index means the same harness: 0 is pi and 1
        // is ZCode.
        warned.push_back(fact.displayName);
        setUps.push_back(std::move(setUp));
        turnOffs.push_back(std::move(turnOff));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("unwatchedWarning"));
        return row;
    };
    std::vector<std::pair<std::string, std::string>> setUpsAsked;
    std::vector<std::string> turnOffsAsked;
    make();
    surface->onSetUpHarness = [&](const HarnessID& harness, const std::string& text) {
        setUpsAsked.emplace_back(harness.rawValue, text);
    };
    surface->onTurnOffHarness = [&](const HarnessID& harness) { turnOffsAsked.push_back(harness.rawValue); };
    // Given before open, as the empty text checked below names the harnesses that are seen.
    surface->setIntegrationWatch(
        {.blind = {{{"pi"}, "pi", "pi: hooks not seen"}, {{"zcode"}, "ZCode", "zcode"}},
         .watchedNames = {"Codex"}});
    open();
    EXPECT_EQ(warned, (std::vector<std::string>{"pi", "ZCode"}));
    EXPECT_FALSE(find<QWidget>("unwatchedSection")->isHidden());
    EXPECT_EQ(text("queue-empty-state"), "All quiet for Codex.");
    // One action is taken from each row. If the rows shared a harness, one of the two lists below
    // would name the wrong one.
    setUps.at(0)();
    turnOffs.at(1)();
    // The text that came with the blind harness is passed on along with its id, so the shell can
    // act on what was missing.
    EXPECT_EQ(setUpsAsked, (std::vector<std::pair<std::string, std::string>>{{"pi", "pi: hooks not seen"}}));
    EXPECT_EQ(turnOffsAsked, std::vector<std::string>{"zcode"});

    // Every harness seen again: the warnings go.
    surface->setIntegrationWatch({.watchedNames = {"Codex", "pi", "ZCode"}});
    settle();
    EXPECT_TRUE(find<QWidget>("unwatchedSection")->isHidden());
    EXPECT_EQ(text("queue-empty-state"), "Nothing is waiting on you.");

    warned.clear();
    make(SurfacePresentation::hud);
    // The HUD gets a blind harness too, so an empty list proves that it leaves the warning out and
    // not that there was nothing to warn of.
    surface->setIntegrationWatch({.blind = {{{"pi"}, "pi", "pi"}}, .watchedNames = {"Codex"}});
    open();
    EXPECT_TRUE(warned.empty()) << "the HUD warns of no blind harness";
}

// A Watch whose watcher stands at its post beside one session.
struct OneBadgedSession final : WatchSessionSource {
    explicit OneBadgedSession(SessionID watched) : watched(std::move(watched)) {}
    std::optional<WatchSessionInfo> sessionInfo(const SessionID& session, const TeamMember*) const override {
        if (session != watched) return std::nullopt;
        // Carries a badge, which the other test Watch leaves out, so this one stands for a watch
        // that is running.
        return WatchSessionInfo{.badge = WatchBadge{"Codex", {"codex"}, true}, .calls = 1, .callLimit = 4};
    }
    SessionID watched;
};

TEST_F(QueueInspectionTest, TheHudCardListsItsFamilyOnlyWhereNoTeamViewDoes) {
    const SessionID kid{{"codex"}, "kid"};
    // The parent makes the first session a lead with a team of its own. The second stays without
    // one for comparison.
    store->apply(
        AgentEvent{.session = kid,
                   .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = kid,
                                                                       .workingDirectory = location("repo"),
                                                                       .startedAt = Date{900},
                                                                       .title = "kid",
                                                                       .parentSessionID = session}}},
                   .timestamp = Date{900},
                   .observedAt = Date{900}});
    make(SurfacePresentation::hud);
    open();
    RecordingCardView* card = nullptr;
    // The HUD makes an inspector's card as well, so the overview's card is picked by its style.
    for (RecordingCardView* each : cards)
        if (each->style == SessionCardView::Style::hud) card = each;
    ASSERT_TRUE(card);
    const auto familyOf = [&](const SessionID& wanted) {
        // Three sessions need at most two steps. The limit keeps a session that never comes up
        // from looping for ever, and the check after it reports the failure.
        for (int step = 0; step < 4 && surface->pinnedSession() != wanted; ++step) tab();
        EXPECT_EQ(surface->pinnedSession(), wanted);
        // No value if the surface never told the card anything, which differs from both true and
        // false and so fails either check.
        return card->family.empty() ? std::optional<bool>() : std::optional<bool>(card->family.back());
    };
    EXPECT_EQ(familyOf(session), false) << "the lead's team lines list its children";
    EXPECT_EQ(familyOf(other), true) << "a session without a team keeps its own family rows";
}

TEST_F(QueueInspectionTest, TheActivityRailSpeaksWithTheHeadRingedWhileWatched) {
    const auto icons = std::make_shared<AgentIconRenderer>(app::testing::projectRenderer());
    const auto railHead = [&](std::shared_ptr<const WatchSessionSource> source) -> std::optional<PixelImage> {
        // The source goes into the fixture's field before make reads it. Each call builds a whole
        // new surface, so the two heads come from surfaces that differ in nothing but the Watch.
        watch = std::move(source);
        rail = makeSessionRail;
        make(SurfacePresentation::hud, false, icons);
        open();
        tab();
        for (QToolButton* button : surface->detailPanel().findChildren<QToolButton*>())
            if (button->text() == "Activity") button->click();
        settle();
        auto* page = dynamic_cast<RailActivityView*>(
            surface->detailPanel().findChild<QWidget*>("sessionRailActivity"));
        // The tab or its page may be missing, and then the caller's check fails with a message
        // where a null pointer would end the run.
        if (!page) return std::nullopt;
        return page->headImage();
    };
    const std::optional<PixelImage> plain = railHead(nullptr);
    ASSERT_TRUE(plain) << "the rail's bubble has the character's head";
    // The head was returned as a value and stays usable after the surface that drew it is gone.
    surface.reset();
    const std::optional<PixelImage> watched = railHead(std::make_shared<OneBadgedSession>(session));
    ASSERT_TRUE(watched);
    EXPECT_NE(watched->pixels(), plain->pixels()) << "a watched session's head carries the watcher's ring";
}

TEST_F(QueueInspectionTest, TheWatchLineShowsForAWatchedSessionOnlyAndHarnessTextStaysLiteral) {
    watch = std::make_shared<OneWatchedSession>(other);
    // Markup, a character that turns the text's direction, and a bell: the title comes from the
    // harness and may hold any of them.
    store->apply(AgentEvent{.session = session,
                            .kind = {AgentEventKind::SessionTitled{"<b>x</b> \u202E<img src=a> \a"}},
                            .timestamp = Date{960},
                            .observedAt = Date{960}});
    make(SurfacePresentation::hud, false);
    open();
    tab();
    EXPECT_TRUE(find("sessionWatchStatus")->isHidden()) << "an unwatched session has no Watch line";
    // Markup needs no escaping where text is drawn plain, so it stays readable. Only the two
    // unseen characters are spelled out by their numbers.
    EXPECT_EQ(text("sessionDetailTitle"), "<b>x</b> \\u{202e}<img src=a> \\u{7}");
    tab();
    EXPECT_FALSE(find("sessionWatchStatus")->isHidden());
    // One attempt of four is used and still the line says stopped, because the missing badge
    // decides and not the count.
    const QString line = QStringLiteral(
        "Watch stopped at budget · Covers this session · Standing behind the <b>reviewer</b> · 1 of 4 letter "
        "attempts used");
    EXPECT_EQ(text("sessionWatchStatus"), line.toStdString());
    // Qt guesses whether a tooltip is rich text, so this one has to be converted to text that
    // shows its tags as characters.
    EXPECT_EQ(find("sessionWatchStatus")->toolTip(), Qt::convertFromPlainText(line));
    // A QLabel also guesses by default and would render a harness's markup. The surface and its
    // panel must therefore contain none at all.
    EXPECT_EQ(surface->view()->findChildren<QLabel*>().size() +
                  surface->detailPanel().findChildren<QLabel*>().size(),
              0u);
}

// Before any card view exists, the popover's detail still says which session it shows.
TEST_F(QueueInspectionTest, ThePopoversDetailHeadNamesTheSessionItsHarnessAndRepository) {
    const auto icons = std::make_shared<AgentIconRenderer>(app::testing::projectRenderer());
    make(SurfacePresentation::popover, false, icons);
    open();
    // The pane exists before a session is pinned and has a neutral word for its head.
    EXPECT_EQ(text("sessionDetailTitle"), "SESSION");
    tab();
    ASSERT_EQ(surface->pinnedSession(), session);
    EXPECT_EQ(text("sessionDetailTitle"), "Fix the login");
    auto* subtitle = find<TextLabel>("sessionDetailSubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text().toStdString(), "Codex · repo");
    // Asks whether the label would be visible if the pane were, which can be answered although
    // nothing is on screen here.
    EXPECT_TRUE(subtitle->isVisibleTo(find<QWidget>("detailPane")));
    EXPECT_TRUE(find<PixelImageView>("sessionHeaderAvatar")->isVisibleTo(find<QWidget>("detailPane")));
    QWidget& pane = *find<QWidget>("detailPane");
    pane.setFixedWidth(300);
    app::testing::writeQueuePicture(pane, "popover-session-detail", false);
    // The same label is read again after the next Tab, so the head has to be updated in place and
    // not built anew.
    tab();
    EXPECT_EQ(text("sessionDetailTitle"), "Port the parser");
    EXPECT_EQ(subtitle->text().toStdString(), "Codex · elsewhere");
}

TEST_F(QueueInspectionTest, PicturesOfTheDetailAndTheRail) {
    // Another session waits: the pinned one shows its detail, not the session pane.
    ApprovalRequest waiting = approval("a1", "npm install stripe@14", 4930);
    waiting.session = other;
    block(waiting);
    // With 132'000 of 200'000 known, the meter has 66 percent to draw. Without any telemetry it
    // would be hidden.
    store->apply(AgentEvent{.session = session,
                            .kind = {AgentEventKind::Telemetry{
                                SessionTelemetry{.contextUsed = 132'000, .contextLimit = 200'000}}},
                            .timestamp = Date{4940},
                            .observedAt = Date{4940}});
    const auto icons = std::make_shared<AgentIconRenderer>(app::testing::projectRenderer());
    for (const bool dark : {false, true}) {
        make(SurfacePresentation::hud, false, icons);
        // As the shell wires it, so the hint line offers t.
        surface->onSetPassthrough = [](const SessionID&, bool) {};
        open();
        tab();
        // The roster may put the other session first, and that one waits. Its pane would be
        // pictured in place of the detail.
        if (surface->pinnedSession() != session) tab();
        ASSERT_EQ(surface->pinnedSession(), session);
        EXPECT_TRUE(find<PixelImageView>("sessionHeaderAvatar")->isVisibleTo(find<QWidget>("detailPane")));
        // A lookup by name would accept any widget, so the cast makes sure that the real avatar
        // was built.
        EXPECT_NE(dynamic_cast<AgentAvatarView*>(find<QWidget>("queue-request-avatar")), nullptr)
            << "the request row leads with the session's avatar";
        EXPECT_FALSE(find<ContextMeterView>("sessionContextMeter")->isHidden()) << "the context is known";
        QWidget& pane = *find<QWidget>("detailPane");
        pane.setFixedWidth(480);
        app::testing::writeQueuePicture(pane, "session-detail", dark);
        app::testing::writeRailPicture(*surface->view(), pane, "detail-rail", dark);
    }
}

}  // namespace
}  // namespace glim::app

namespace glim::app {
namespace {

TEST_F(QueueInspectionTest, WStartsAWatchOfThePinnedSessionAndShowsTheOutcome) {
    make(SurfacePresentation::hud);
    std::vector<SessionID> asked;
    // Kept so that the test can report an outcome when it likes, as a shell would do some time
    // after the key.
    std::function<void(const std::string&)> report;
    surface->onWatch = [&](const SessionID& watched, QWidget* window,
                           std::function<void(const std::string&)> done) {
        asked.push_back(watched);
        // The shell gets the surface's window along with the session, so it has something to
        // attach a dialog to.
        EXPECT_EQ(window, surface->view()->window());
        report = std::move(done);
    };
    open();
    tab();
    ASSERT_EQ(surface->pinnedSession(), session);
    press(Qt::Key_W, "w");
    ASSERT_EQ(asked, std::vector<SessionID>{session});
    report("Watched by Codex");
    EXPECT_EQ(text("messageLabel"), "Watched by Codex");
    // An outcome can arrive when the surface is already gone. The report must then do nothing, and
    // the function handed out may not reach for the destroyed surface.
    surface.reset();
    report("Stopped watching");
}

}  // namespace
}  // namespace glim::app
