/*
 * Feeds hand-built session logs and cards to a RailActivityView and checks what its turn card,
 * bubble, log and follow control then report. The helpers build one fixed session, whose entry ids
 * also set the times and decide the turn an entry falls in. The Rail fixture pins clock, locale
 * and size before it shows the view. Within a test the same rail gets snapshot after snapshot, so
 * the filter, cursor, open entries and scroll position left by one step are what the next step
 * checks; the steps can't be reordered freely.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/RailActivityView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ActivityPictures.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Activity = SessionLog::Activity;

// The zero point of the session, 14 × 3600 = 50400 seconds; entry, turn and "now" times are
// offsets from it.
const Date start{14 * 3600};

// The id doubles as the start offset in seconds, and each call lasts two: call(4, "Edit", ...)
// runs from start + 4 to start + 6 with the text "Edit step 4". A changed id therefore moves the
// entry in time as well.
Activity call(std::int64_t id, std::string tool, glim::Activity category, bool fails = false) {
    return {.kind = Activity::Kind::ran,
            .text = tool + " step " + std::to_string(id),
            .isFinal = true,
            .id = id,
            .category = category,
            .outcome = fails ? ToolOutcome{ToolOutcome::Failed{"exit status 1"}}
                             : ToolOutcome{ToolOutcome::Succeeded{}},
            .at = start.advanced(static_cast<double>(id)),
            .toolName = tool,
            .finishedAt = start.advanced(static_cast<double>(id) + 2)};
}

// Three turns: reading, editing and checking, one check failing, and a reply at the end.
std::vector<Activity> threeTurns(std::int64_t extra = 0) {
    // Ids 3 and 6 are left free because logOf starts its second and third turns there. The
    // expectations name entries 8, 9 and 10 by id, so renumbering these calls breaks them.
    std::vector<Activity> a = {call(1, "Read", glim::Activity::reading),
                               call(2, "Read", glim::Activity::reading),
                               call(4, "Edit", glim::Activity::typing),
                               call(5, "Bash", glim::Activity::instrumenting),
                               call(7, "Read", glim::Activity::reading),
                               call(8, "Edit", glim::Activity::typing),
                               call(9, "Bash", glim::Activity::instrumenting, true),
                               call(10, "Grep", glim::Activity::reading)};
    // Extra calls take ids from 20 upwards and so join the last turn. They must stay below the
    // reply's id 100, which allows 80 of them; 35 reach id 54.
    for (std::int64_t i = 0; i < extra; ++i)
        a.push_back(call(20 + i, "Probe" + std::to_string(i), glim::Activity::reading));
    a.push_back({.kind = Activity::Kind::said,
                 .text = "The parser reads every fixture now.",
                 .isFinal = true,
                 .id = 100});
    return a;
}

// Turns begin at ids 0, 3 and 6, which splits the calls into 1–2, 4–5 and 7 onwards.
SessionLog logOf(std::int64_t extra = 0, std::string native = "s1") {
    return {.session = {{"claude-code"}, native},
            .items = SessionLog::itemsOf(threeTurns(extra), std::nullopt,
                                         {{0, start}, {3, start.advanced(3)}, {6, start.advanced(6)}})};
}

// The last words repeat the text of entry 100 exactly, and the session id matches logOf's for the
// same argument. The test of the hidden log entry depends on this pairing.
SessionCard cardOf(std::string native = "s1") {
    SessionCard card;
    card.session = {{"claude-code"}, native};
    card.harnessName = "Claude Code";
    card.lastSaid = "The parser reads every fixture now.";
    return card;
}

struct Rail : ::testing::Test {
    // Declared ahead of the rail because members are built in declaration order and a QWidget
    // needs a live QApplication.
    const bool application = [] {
        glim::testing::qtApplication();
        return true;
    }();
    Rail() {
        // A fixed locale and zone keep shown times the same on every machine.
        rail.clock() = TimeOfDayFormatter("C", TimeZone::named("UTC"));
        // Sixty seconds in is later than the end of the longest log used here, whose call 54
        // finishes at start + 56.
        rail.now = [] { return start.advanced(60); };
        rail.resize(size);
        rail.show();
    }
    static constexpr QSize size{360, 420};
    RailActivityView rail;
};

TEST_F(Rail, ChipsHintsAndTheReaderStatePerSession) {
    rail.showSession(std::nullopt, std::nullopt);
    EXPECT_TRUE(rail.turnCard()->isHidden());
    EXPECT_EQ(rail.hintText(), "j k move · ⏎ open");
    EXPECT_TRUE(rail.bubbleHost()->isHidden()) << "no card, no bubble";

    rail.showSession(logOf(), cardOf());
    EXPECT_EQ(rail.turnCard()->chipTypes(),
              (std::vector<CallType>{CallType::read, CallType::write, CallType::check}));
    EXPECT_EQ(rail.hintText(), "j k move · ⏎ open · 1–3 filter");
    EXPECT_FALSE(rail.bubbleHost()->isHidden());
    // Entry 100 is the reply whose words the card already carries.
    EXPECT_EQ(rail.log()->hiddenKey(), SessionLog::Key::entry(100))
        << "the bubble's words are not repeated in the log";

    // Options count from zero while the hint counts from one: with three chips, option 3 would be
    // a fourth and is refused, and option 1 is the second chip, WRITE.
    EXPECT_FALSE(rail.handleKey(Key::answerOption(3)));
    EXPECT_TRUE(rail.handleKey(Key::answerOption(1)));
    EXPECT_EQ(rail.reading().hidden, (std::set<CallType>{CallType::write}));
    EXPECT_EQ(rail.turnCard()->hiddenText(), "Hiding WRITE from the log. The strip still counts them.");
    EXPECT_FALSE(rail.log()->lineFor(SessionLog::Key::entry(8))) << "its lines go";

    // The widget's address is kept so that the next call can show the bubble was left in place and
    // not rebuilt with equal content.
    const QWidget* box = rail.bubbleHost()->findChildren<QWidget*>().value(0);
    rail.showSession(logOf(), cardOf());
    EXPECT_EQ(rail.bubbleHost()->findChildren<QWidget*>().value(0), box) << "an unchanged bubble stays";
    EXPECT_EQ(rail.reading().hidden, (std::set<CallType>{CallType::write}))
        << "the same session keeps its reading";

    // With no cursor yet, Up starts from the bottom. The reply is hidden from the log, so the
    // first stop is call 10 and the next is the failed call 9.
    EXPECT_TRUE(rail.handleKey(Key{KeyCommand::up}));
    EXPECT_EQ(rail.log()->cursor(), SessionLog::Key::entry(10));
    EXPECT_TRUE(rail.handleKey(Key{KeyCommand::up}));
    EXPECT_EQ(rail.log()->cursor(), SessionLog::Key::entry(9));
    EXPECT_TRUE(rail.handleKey(Key{KeyCommand::commit}));
    EXPECT_TRUE(rail.reading().closed.contains(9)) << "the failed call was open by default and closes";
    // The same key again lifts the filter, so the option works as a toggle.
    EXPECT_TRUE(rail.handleKey(Key::answerOption(1)));
    EXPECT_TRUE(rail.reading().hidden.empty());

    // Only the native id differs here. By now the reading holds a closed entry 9, so equality with
    // an empty reading proves a real reset.
    rail.showSession(logOf(0, "s2"), cardOf("s2"));
    EXPECT_EQ(rail.reading(), SessionLog::Reading{}) << "another session starts afresh";
    EXPECT_FALSE(rail.handleKey(Key{KeyCommand::interrupt}));
}

TEST_F(Rail, TheFollowControlCountsNewLinesAndJumpsBack) {
    rail.showSession(logOf(), cardOf());
    ASSERT_TRUE(rail.followingLabel());
    EXPECT_EQ(rail.followingLabel()->text().toStdString(), "▼ following");
    // Thirty extra lines make the log long enough to scroll; the negative step then moves it up,
    // off the newest line.
    rail.showSession(logOf(30), cardOf());
    rail.log()->scrollBy(-400);
    ASSERT_TRUE(rail.followButton());
    EXPECT_EQ(rail.followButton()->text().toStdString(), "Newest  ▼");
    // Going from 30 to 35 extras adds ids 50 to 54 while the log is scrolled up, hence "5 new".
    rail.showSession(logOf(35), cardOf());
    ASSERT_TRUE(rail.followButton());
    EXPECT_EQ(rail.followButton()->text().toStdString(), "5 new  ▼");
    EXPECT_EQ(rail.followButton()->accessibleName().toStdString(), "5 new, jump to the newest");
    EXPECT_EQ(rail.followButton()->objectName().toStdString(), "rail-follow-jump");

    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        rail.update();
        testing::writeActivityPicture(rail, size, "rail", dark);
        // The appearance is shared by the whole process, so the report is withdrawn before other
        // checks run.
        desktop::Appearance::shared().clearReport();
    }

    PaneButton* button = rail.followButton();
    const QPoint centre = button->rect().center();
    // A click needs both events. The release names the left button as its cause but reports no
    // buttons still held, as Qt does for a real one.
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    QApplication::processEvents();
    EXPECT_TRUE(rail.log()->isFollowing());
    EXPECT_EQ(rail.log()->newCount(), 0);
    EXPECT_TRUE(rail.log()->isAtBottom());
    EXPECT_TRUE(rail.followingLabel());
}

}  // namespace
}  // namespace glim::app
