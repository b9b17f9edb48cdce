/*
 * These tests check how office and strip preferences load from a store, where windows and panels
 * are placed, and what the strip shows for a snapshot. The preference tests fill a temporary
 * store, load from it and then read the keys back, because loading can rewrite or remove them. The
 * geometry tests pass plain rectangles and sizes to functions and compare exact results. The strip
 * tests build snapshots with times relative to fx::baseDate, turn them into StripContent, and
 * compare builds at nearby moments to test the predicted next change. Tables of cases carry a name
 * that is printed when a case fails.
 */
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "Tinyquarter/Geometry/KeptOnScreen.hpp"
#include "Tinyquarter/Office/OfficePreferences.hpp"
#include "Tinyquarter/Office/OfficeWindowPlacement.hpp"
#include "Tinyquarter/Strip/StripContent.hpp"
#include "Tinyquarter/Strip/StripPreferences.hpp"
#include "Tinyquarter/Windowed/FittedContentSize.hpp"
#include "Tinyquarter/Windowed/OfficeWindowPlace.hpp"

#include <gtest/gtest.h>

#include <map>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;

using Stored = std::map<std::string, std::string>;

// Gives a test its own store in a fresh temporary directory, so keys written by one case cannot
// reach another.
struct Defaults {
    // Must stay declared before defaults: members are initialised in declaration order and the
    // store's path is built from this directory. Destruction runs the other way, so the store goes
    // before the directory object.
    sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-office-defaults-");
    desktop::UserDefaults defaults{directory.path() + "/defaults.ini"};

    // Stored is a std::map, so keys are written in sorted order, not in the order a test lists
    // them, and a key listed twice keeps its first value.
    explicit Defaults(const Stored& stored) {
        for (const auto& [key, value] : stored) defaults.setText(key, value);
    }
    // Reads through the same store object that load was given, so a check sees what loading
    // changed. A key that is absent comes back as nullopt, which is how the tests tell a removed
    // key from one with a value.
    std::optional<std::string> operator[](const std::string& key) const { return defaults.text(key); }
};

// Each block uses its own store. The checks cover both the loaded value and the keys left behind,
// since a migration that returns the right value but leaves the wrong keys would act differently
// on the next load.
TEST(OfficePreferences, DefaultsAndMigrations) {
    {
        Defaults fresh(Stored{});
        const auto preferences = OfficePreferences::load(fresh.defaults);
        EXPECT_EQ(preferences, OfficePreferences{});
        EXPECT_EQ(fresh["OfficeJump"], std::nullopt) << "nothing to migrate writes nothing";
        // The view size differs from the jump setting: its name is written even when the store
        // held nothing.
        EXPECT_EQ(fresh["OfficeViewSize"], "full");
    }
    {
        // OfficeMotion has the opposite sense to OfficeJump, so a stored true becomes false under
        // the new key, and the old key is removed once it has been used.
        Defaults motion(Stored{{"OfficeMotion", "true"}});
        EXPECT_FALSE(OfficePreferences::load(motion.defaults).jump);
        EXPECT_EQ(motion["OfficeJump"], "false");
        EXPECT_EQ(motion["OfficeMotion"], std::nullopt);
    }
    {
        // OfficeTeleport has the same sense as OfficeJump, so true stays true. Only the key that
        // supplied the value is removed. Had OfficeMotion won, jump would be false here.
        Defaults both({{"OfficeMotion", "true"}, {"OfficeTeleport", "true"}});
        EXPECT_TRUE(OfficePreferences::load(both.defaults).jump);
        EXPECT_EQ(both["OfficeJump"], "true");
        EXPECT_EQ(both["OfficeTeleport"], std::nullopt);
        EXPECT_EQ(both["OfficeMotion"], "true") << "the newer key wins and the older one stays";
    }
    {
        // With OfficeJump already present no migration happens. OfficeMotion would have given
        // false, so the true result shows that it was ignored, and it is left in the store.
        Defaults current({{"OfficeJump", "true"}, {"OfficeMotion", "true"}});
        EXPECT_TRUE(OfficePreferences::load(current.defaults).jump);
        EXPECT_EQ(current["OfficeMotion"], "true");
    }
    {
        // A view size that cannot be read does not block the migration: OfficeCompact decides
        // instead, its result replaces "tiny", and the old key goes.
        Defaults compact({{"OfficeViewSize", "tiny"}, {"OfficeCompact", "true"}});
        EXPECT_EQ(OfficePreferences::load(compact.defaults).viewSize, OfficeViewSize::compact);
        EXPECT_EQ(compact["OfficeViewSize"], "compact");
        EXPECT_EQ(compact["OfficeCompact"], std::nullopt);
    }
    {
        Defaults stored({{"OfficeCorner", "bottomLeft"},
                         {"OfficeScreen", "ABC"},
                         {"OfficeHidden", "true"},
                         {"OfficeArrivalSound", "yes"},
                         {"OfficeViewSize", "medium"}});
        const auto preferences = OfficePreferences::load(stored.defaults);
        EXPECT_EQ(preferences.corner, FloatingPanelCorner::bottomLeft);
        EXPECT_EQ(preferences.pinnedScreen, "ABC");
        EXPECT_TRUE(preferences.hidden);
        EXPECT_FALSE(preferences.arrivalSound) << "only true or false is a Bool";
        EXPECT_EQ(preferences.viewSize, OfficeViewSize::medium);
    }
    {
        // Names are matched with their exact case, so "TopLeft" is not topLeft and the corner
        // falls back to topRight.
        Defaults unknown(Stored{{"OfficeCorner", "TopLeft"}});
        EXPECT_EQ(OfficePreferences::load(unknown.defaults).corner, FloatingPanelCorner::topRight);
    }
}

// An old StripCorner is used only when no StripPosition is stored. It is then moved to the new
// key, while a corner that cannot be read stays where it is and the position falls back to
// topRight.
TEST(StripPreferences, PositionMigration) {
    struct Case {
        const char* name;
        Stored stored;
        FloatingStripPosition position;
        // What the store holds after loading, with nullopt for an absent key. For an unknown
        // position this differs from the loaded value: topRight is returned, but the stored
        // "TopCentre" is not overwritten.
        std::optional<std::string> positionAfter;
        std::optional<std::string> cornerAfter;
    };
    const std::vector<Case> cases{
        {"fresh", {}, FloatingStripPosition::topRight, std::nullopt, std::nullopt},
        {"an old corner",
         {{"StripCorner", "bottomLeft"}},
         FloatingStripPosition::bottomLeft,
         "bottomLeft",
         std::nullopt},
        {"a position beside an old corner",
         {{"StripPosition", "topCentre"}, {"StripCorner", "bottomRight"}},
         FloatingStripPosition::topCentre,
         "topCentre",
         "bottomRight"},
        {"an unreadable old corner",
         {{"StripCorner", "middle"}},
         FloatingStripPosition::topRight,
         std::nullopt,
         "middle"},
        {"an unknown position",
         {{"StripPosition", "TopCentre"}},
         FloatingStripPosition::topRight,
         "TopCentre",
         std::nullopt},
    };
    for (const auto& c : cases) {
        Defaults defaults(c.stored);
        EXPECT_EQ(StripPreferences::load(defaults.defaults).position, c.position) << c.name;
        EXPECT_EQ(defaults["StripPosition"], c.positionAfter) << c.name;
        EXPECT_EQ(defaults["StripCorner"], c.cornerAfter) << c.name;
    }
    // Loading removes StripCollapsed and StripClickThrough from the store, while the tucked edge
    // and the hidden flag stored beside them are still read.
    Defaults old({{"StripCollapsed", "true"},
                  {"StripClickThrough", "1"},
                  {"StripTuckedEdge", "right"},
                  {"StripHidden", "true"}});
    const auto preferences = StripPreferences::load(old.defaults);
    EXPECT_EQ(preferences.tuckedEdge, FloatingPanelTuckEdge::right);
    EXPECT_TRUE(preferences.hidden);
    EXPECT_EQ(old["StripCollapsed"], std::nullopt);
    EXPECT_EQ(old["StripClickThrough"], std::nullopt);
}

TEST(OfficeGeometry, SizesAndOrigins) {
    const auto layout = scene::OfficeLayout::standard();
    EXPECT_EQ(roomSize(OfficeViewSize::compact, layout), (sg::Size{256, 256}));
    EXPECT_EQ(roomSize(OfficeViewSize::medium, layout), (sg::Size{384, 448}));
    EXPECT_EQ(roomSize(OfficeViewSize::full, layout), (sg::Size{576, 576}));
    // The button is titled for the size a press leads to, not the current one. The cycle runs
    // compact, medium, full and back to compact, so the medium size shows "Expand Office" and the
    // full size "Compact Office".
    EXPECT_EQ(viewSizeButtonTitle(OfficeViewSize::compact), "Medium Office");
    EXPECT_EQ(viewSizeButtonTitle(nextViewSize(OfficeViewSize::compact)), "Expand Office");
    EXPECT_EQ(viewSizeButtonTitle(nextViewSize(OfficeViewSize::medium)), "Compact Office");
    EXPECT_EQ(nextViewSize(OfficeViewSize::full), OfficeViewSize::compact);

    // Here y grows upwards from the bottom left, unlike the QRect tests further down, where y
    // grows downwards.
    const sg::Rect visible{{0, 0}, {1440, 875}};
    // The right margin is 12, as 1440 - 576 - 12 = 852, but the top gap is larger: 875 - 576 - 235
    // = 64. The strip below keeps 12 at the top as well, as 875 - 44 - 12 = 819.
    EXPECT_EQ(panelOrigin(FloatingPanelCorner::topRight, {576, 576}, visible), (sg::Point{852, 235}));
    EXPECT_EQ(panelOrigin(FloatingPanelCorner::bottomLeft, {576, 576}, visible), (sg::Point{12, 12}));
    // Centred across the width: (1440 - 300) / 2 = 570.
    EXPECT_EQ(stripOrigin(FloatingStripPosition::bottomCentre, {300, 44}, visible), (sg::Point{570, 12}));
    EXPECT_EQ(stripOrigin(FloatingStripPosition::topRight, {300, 44}, visible), (sg::Point{1128, 819}));
    EXPECT_EQ(stripOrigin(FloatingStripPosition::topLeft, {576, 620}, visible), (sg::Point{12, 243}));
}

TEST(OfficeGeometry, WindowSnapsToWholeScales) {
    const sg::Size room{288, 288};
    const sg::Size screen{3000, 2000};
    // Recovers the scale from a fitted size by taking off the fixed 44 of height that does not
    // scale with the room. An exact comparison with whole numbers works because the fitted sizes
    // are whole multiples of 288 plus that height.
    auto scaleOf = [&](sg::Size content) { return (content.height - 44) / room.height; };
    // Scales go to the nearest whole number with a half going up: 2.5 gives 3, and 2.4 in the next
    // check gives 2.
    EXPECT_EQ(scaleOf(fittedContentSize({288 * 2.5, 288 * 2.5 + 44}, room, 0, 44, screen)), 3);
    EXPECT_EQ(scaleOf(fittedContentSize({288 * 2.4, 288 * 2.4 + 44}, room, 0, 44, screen)), 2);
    // Height is the limit here: (2000 - 44) / 288 is about 6.8, so 6 is the largest whole scale
    // that fits, although the width would allow 10.
    EXPECT_EQ(scaleOf(fittedContentSize({5000, 5000}, room, 0, 44, screen)), 6)
        << "no larger than the screen";
    EXPECT_EQ(scaleOf(fittedContentSize({600, 600}, room, 0, 44, sg::Size{200, 200})), 1)
        << "too small gives 1";
    // The fixed 320 of width, like the 44 of height, is added after scaling. The request is
    // smaller than one room, so the scale stays at 1, and without a screen size there is no upper
    // limit to apply.
    EXPECT_EQ(fittedContentSize({100, 100}, room, 320, 44, std::nullopt), (sg::Size{320 + 288, 288 + 44}));
    // The requested shapes never match the room's proportions, since the height is 0.8 of the
    // width. The result must still be a whole number of rooms wide and have the same scale in both
    // directions.
    for (double width = 288; width < 1400; width += 37) {
        const sg::Size content = fittedContentSize({width, width * 0.8}, room, 0, 44, screen);
        EXPECT_EQ(std::fmod(content.width, room.width), 0) << width;
        EXPECT_EQ(content.width / room.width, scaleOf(content)) << width;
    }
}

TEST(OfficeGeometry, TheOfficeWindowsPlaceReadsBackOnlyInItsOwnForm) {
    // A negative x is valid, since a screen can lie to the left of the main one. The text holds x,
    // y, width and height separated by single spaces.
    const OfficeWindowPlace place{QRect(-150, 90, 576, 645)};
    EXPECT_EQ(place.text(), "-150 90 576 645");
    EXPECT_EQ(OfficeWindowPlace::parse(place.text()), place);
    // What earlier builds wrote there, and texts cut or spoilt by hand.
    for (const char* text :
         {"AdnQywADAAAAAAGLAAAASAAAA8oAAAKr", "", "10 20 576", "10 20 576 645 1", "10  20 576 645",
          "10 20 0 645", "10 20 576 -1", "ten 20 576 645", "10 20 576 645 ", "99999999999 0 1 1",
          "10 20 576 645 1 20 1", "10 20 576 645 1 -20 1 5", "10 20 576 645 1 20 1 5 0",
          "10 20 576 645 1 20 1 5 "})
        EXPECT_EQ(OfficeWindowPlace::parse(text), std::nullopt) << text;
}

TEST(OfficeGeometry, TheOfficeWindowReturnsToAScreenThatIsStillThere) {
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    // The usable area under a 28 pixel panel at the top of the screen, so it starts at y 28, not
    // 0.
    const QRect belowPanel(0, 28, 1920, 1052);
    struct Case {
        const char* name;
        QRect window;
        std::vector<QRect> areas;
        bool onScreens;
    };
    // Overlap alone is not enough. The window at y 10 covers most of belowPanel but is refused
    // because its top lies above y 28, while the one at x 1700 is accepted with only 220 of its
    // 576 pixels of width on the left screen.
    for (const Case& each : {
             Case{"on the only screen", {400, 200, 576, 645}, {left}, true},
             Case{"on the second screen", {2100, 100, 576, 645}, {left, right}, true},
             Case{"the second screen gone", {2100, 100, 576, 645}, {left}, false},
             Case{"half past the right edge", {1700, 100, 576, 645}, {left}, true},
             Case{"across both screens", {1700, 100, 576, 645}, {left, right}, true},
             Case{"its top above the screen", {400, -700, 576, 645}, {left}, false},
             Case{"its top under a panel's strip", {400, 10, 576, 645}, {belowPanel}, false},
             Case{"below the screens", {400, 1100, 576, 645}, {left, right}, false},
             Case{"no screen at all", {400, 200, 576, 645}, {}, false},
         })
        EXPECT_EQ(OfficeWindowPlace{each.window}.onScreens(each.areas), each.onScreens) << each.name;
}

// Sessions shared by the strip tests below, each from a different harness. The second argument is
// the native id that appears in the expected order strings.
const SessionID a = fx::session("claude-code", "a");
const SessionID b = fx::session("codex", "b");
const SessionID c = fx::session("pi", "c");

// Flattens the active agents to "native:state" texts, so one vector comparison checks which
// sessions are listed, their order and their state, and a failure prints readably.
std::vector<std::string> sessionsOf(const StripContent& content) {
    std::vector<std::string> sessions;
    for (const auto& item : content.activeAgents)
        sessions.push_back(item.session.native + ":" + std::to_string(static_cast<int>(item.state)));
    return sessions;
}

TEST(StripContent, OrderTextsAndTells) {
    struct Case {
        const char* name;
        Snapshot snapshot;
        std::vector<StripContent::UnwatchedItem> unwatched;
        std::vector<std::string> order;
        std::string calmText;
        std::string headline;
        std::optional<std::string> workingSummary;
        std::optional<std::string> tell;
        std::size_t waitingCount;
    };
    // The expected strings use the same cast as sessionsOf, so renumbering GlyphState does not
    // break the table.
    const auto blocked = std::to_string(static_cast<int>(GlyphState::blocked));
    const auto errored = std::to_string(static_cast<int>(GlyphState::errored));
    const auto working = std::to_string(static_cast<int>(GlyphState::working));
    const std::vector<Case> cases{
        {"nobody", fx::snapshot({}), {}, {}, "All quiet", "All quiet", std::nullopt, std::nullopt, 0},
        {"nobody, one harness unwatched",
         fx::snapshot({}),
         {{"Codex", {"codex"}}},
         {},
         "Quiet · not watching Codex",
         "Quiet · not watching Codex",
         std::nullopt,
         std::nullopt,
         0},
        {"two working",
         fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::working())}),
         {},
         {"a:" + working, "b:" + working},
         "2 working · 1 repo",
         "2 working · 1 repo",
         std::nullopt,
         std::nullopt,
         0},
        {"idle only",
         fx::snapshot({fx::agent(a, fx::idle())}),
         {{"Codex", {"codex"}}, {"pi", {"pi"}}},
         {},
         "1 idle · 1 repo · not watching Codex, pi",
         "1 idle · 1 repo · not watching Codex, pi",
         std::nullopt,
         std::nullopt,
         0},
        {"waiting before errored before working",
         fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::errored()), fx::agent(c, fx::idle())},
                      {fx::approval(c, "r1", 90), fx::approval(c, "r2", 30)}),
         {},
         {"c:" + blocked, "b:" + errored, "a:" + working},
         "1 working · 1 repo",
         "",
         "+1 working",
         std::nullopt,
         2},
        {"busy: no ages, a tell",
         fx::snapshot({fx::agent(a, fx::idle())}, {fx::approval(a, "r1", 30)}, {}, OwnerStatus::busy),
         {},
         {"a:" + blocked},
         "1 repo",
         "1 repo",
         std::nullopt,
         "BUSY",
         1},
    };
    // Inside this loop c is the table entry and hides the session c declared above, which the
    // table itself uses. In the case with three agents, session c is idle but has two requests, so
    // it is listed once, first and as blocked, while waitingCount is 2.
    for (const auto& c : cases) {
        const auto content = StripContent::build(c.snapshot, c.unwatched, std::nullopt, {});
        EXPECT_EQ(sessionsOf(content), c.order) << c.name;
        EXPECT_EQ(content.calmText, c.calmText) << c.name;
        EXPECT_EQ(content.headline(), c.headline) << c.name;
        EXPECT_EQ(content.workingSummary, c.workingSummary) << c.name;
        EXPECT_EQ(content.statusTell, c.tell) << c.name;
        EXPECT_EQ(content.waitingCount, c.waitingCount) << c.name;
    }
}

TEST(StripContent, AgesVariantsAndBadges) {
    auto passing = fx::agent(b, fx::working(), 10, "zcode");
    passing.isPassthrough = true;
    // Three entries are expected, in this order: a with an approval, the session "gone" that has a
    // question but no agent, and the working agent b.
    const auto snapshot =
        fx::snapshot({fx::childAgent(a, b, fx::idle(), "pi"), passing}, {fx::approval(a, "r1", 45)},
                     {fx::question(fx::session("pi", "gone"), "q", 20)});
    const std::map<SessionID, WatchBadge> badges{{b, WatchBadge{"Watcher", {"codex"}, true}}};
    // Building 360 seconds after baseDate makes the approval 360 + 45 = 405 seconds old. That
    // shows as "6m", rounded down, and is past the point of escalation.
    const auto content = StripContent::build(snapshot, {}, fx::baseDate.advanced(360), badges);
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(content.activeAgents.size(), 3u);
    EXPECT_EQ(content.activeAgents[0].variant.rawValue, "pi-child");
    EXPECT_EQ(content.activeAgents[1].variant.rawValue, "neutral") << "a request without its agent";
    EXPECT_EQ(content.activeAgents[2].opacity, 0.8);
    EXPECT_EQ(content.activeAgents[2].watch, badges.at(b));
    EXPECT_EQ(content.waitAges.at(a).label, "6m");
    EXPECT_TRUE(content.waitAges.at(a).isEscalated);
    EXPECT_EQ(StripContent::build(snapshot, {}, std::nullopt, {}).waitAges.at(a).label, "45s")
        << "without a date the snapshot's own time ages the requests";
}

// A usage-limit retry of an errored agent, planned `scheduled` and due `due` seconds from baseDate.
Snapshot retrying(std::optional<double> scheduled, double due) {
    Snapshot snapshot =
        fx::snapshot({fx::agent(a, AgentState{AgentState::Errored{{.summary = "usage limit"}}}, 10)});
    // The job sets requiresEnabled, so recovery is switched on here and the harness of session a
    // is listed as supported.
    snapshot.recovery.enabled = true;
    snapshot.recovery.supportedHarnesses = {a.harness};
    // Stays empty when no planning time is given, which leaves the retry with a due time but no
    // start to measure progress from.
    std::optional<Date> scheduledAt;
    if (scheduled) scheduledAt = fx::baseDate.advanced(*scheduled);
    snapshot.recovery.jobs.emplace(a, RecoveryJobSnapshot{.session = a,
                                                          .phase = RecoveryJobSnapshot::Phase::waiting,
                                                          .kind = RecoveryFailureKind::quota,
                                                          .dueAt = fx::baseDate.advanced(due),
                                                          .scheduledAt = scheduledAt,
                                                          .requiresEnabled = true,
                                                          .attempt = 1});
    return snapshot;
}

TEST(StripContent, TheNextChangeIsWhereTheShownTextsMoveOn) {
    // baseDate is 06:13:20 UTC: no zone puts a midnight within these cases' few minutes.
    const auto waiting = [](double secondsAgo, OwnerStatus status = OwnerStatus::available) {
        return fx::snapshot({fx::agent(a, fx::idle())}, {fx::approval(a, "r1", secondsAgo)}, {}, status);
    };
    // next counts seconds from baseDate, and nullopt means that no change is expected. An approval
    // 59.5 seconds old reaches a full minute after 0.5, and one 290 seconds old reaches five
    // minutes after 10. The request dated 2 seconds ahead keeps its first label until it is one
    // second old, at 3. A retry planned 30 seconds ago and due in 70 spans 100, so its next tenth
    // falls at 40, which is 10 seconds away.
    const struct {
        const char* name;
        Snapshot snapshot;
        std::optional<double> next;
    } cases[] = {
        {"seconds tick", waiting(45.5), 0.5},
        {"the last second turns into a minute", waiting(59.5), 0.5},
        {"minutes tick per minute", waiting(90), 30},
        {"escalation comes with its minute", waiting(290), 10},
        {"a request from the future ages from its own time", waiting(-2), 3},
        {"no age while away", waiting(45, OwnerStatus::away), std::nullopt},
        {"nothing waits", fx::snapshot({fx::agent(a, fx::idle())}), std::nullopt},
        {"a retry's next tenth", retrying(-30, 70), 10},
        {"a retry's due moment", retrying(-97.5, 2.5), 2.5},
        {"a retry without its plan changes when due", retrying(std::nullopt, 70), 70},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<Date> next = StripContent::nextChange(test.snapshot, fx::baseDate);
        if (!test.next) {
            EXPECT_EQ(next, std::nullopt);
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_NEAR(next->secondsSince(fx::baseDate), *test.next, 1e-6);
        // Builds the strip's content at an offset from baseDate. Comparing whole contents means a
        // change in any compared field counts, not just the age labels.
        const auto at = [&](double seconds) {
            return StripContent::build(test.snapshot, {}, fx::baseDate.advanced(seconds), {});
        };
        // The two probes pin the moment from both sides: a prediction that is too late fails the
        // first, and one that is too early fails the second. The 0.01 margin is kept well above
        // the 1e-6 tolerance used for the time itself.
        EXPECT_EQ(at(*test.next - 0.01), at(0)) << "nothing changes before it";
        EXPECT_NE(at(*test.next + 0.01), at(0)) << "something shown changes at it";
    }
}

TEST(StripContent, ARetryDueTomorrowDropsItsDateAtMidnight) {
    // Due exactly one day later, so one local midnight falls in between whatever the time zone.
    // Leaving out the planning time means no progress steps come before it.
    const Snapshot snapshot = retrying(std::nullopt, 86400);
    const std::optional<Date> next = StripContent::nextChange(snapshot, fx::baseDate);
    ASSERT_TRUE(next);
    EXPECT_GT(*next, fx::baseDate);
    EXPECT_LT(next->secondsSince(fx::baseDate), 86400);
    // Both at and value throw when the agent or its recovery entry is absent, so a missing retry
    // fails the test instead of comparing empty labels.
    const auto labelAt = [&](Date when) {
        return StripContent::build(snapshot, {}, when, {}).activeAgents.at(0).recovery.value().label;
    };
    // One second before the predicted moment the label still matches the one at baseDate.
    EXPECT_EQ(labelAt(next->advanced(-1)), labelAt(fx::baseDate));
    EXPECT_NE(labelAt(next->advanced(1)), labelAt(fx::baseDate))
        << "today, the due time shows without its date";
}

}  // namespace
}  // namespace glim::app

namespace glim::app {
namespace {

// A window returns to a place on screens that may have changed: it lands on the area it shares
// most with and comes back onto it whole, its top left corner kept where it does not fit.
TEST(OfficeGeometry, AWindowLeftOnOtherScreensComesBackWholeOnTheOneItLandsOn) {
    const QRect laptop(0, 0, 1366, 740);
    // Starts at x 1366, where the laptop screen ends, so a window can straddle the two without a
    // gap.
    const QRect wide(1366, 0, 1600, 1000);
    struct Case {
        const char* name;
        QRect frame;
        std::vector<QRect> areas;
        std::optional<QRect> placed;
    };
    // The size is never changed, only the position. Past the edges, the window moves back to 1366
    // - 576 = 790 and 740 - 660 = 80. A window 900 high cannot fit in 740, so its top goes to 0
    // and its x stays at 100. At x 1200 it has 166 pixels of width on the laptop and 410 on the
    // wide screen, so it lands on the wide one; at x 1000 the split is 366 to 210 and the laptop
    // wins.
    for (const Case& each : {
             Case{"already on the screen", {200, 50, 576, 660}, {laptop}, QRect(200, 50, 576, 660)},
             Case{"past the right and bottom edges",
                  {1024, 300, 576, 660},
                  {laptop},
                  QRect(790, 80, 576, 660)},
             Case{"above and left of the screen", {-40, -20, 576, 660}, {laptop}, QRect(0, 0, 576, 660)},
             Case{"taller than the screen", {100, 200, 576, 900}, {laptop}, QRect(100, 0, 576, 900)},
             Case{"wider than the screen", {300, 0, 1500, 600}, {laptop}, QRect(0, 0, 1500, 600)},
             Case{"mostly on the second screen",
                  {1200, 100, 576, 660},
                  {laptop, wide},
                  QRect(1366, 100, 576, 660)},
             Case{"mostly on the first screen",
                  {1000, 100, 576, 660},
                  {laptop, wide},
                  QRect(790, 80, 576, 660)},
             Case{"on no screen", {3000, 100, 576, 660}, {laptop, wide}, std::nullopt},
             Case{"no screen at all", {0, 0, 576, 660}, {}, std::nullopt},
         }) {
        const std::optional<QRect> area = landingArea(each.frame, each.areas);
        // An area must be found exactly when a placement is expected. Reading placed below relies
        // on this check, which ends the test when the two disagree.
        ASSERT_EQ(area.has_value(), each.placed.has_value()) << each.name;
        if (area) {
            EXPECT_EQ(movedInto(each.frame, *area), *each.placed) << each.name;
        }
    }
}

}  // namespace
}  // namespace glim::app
