/*
 * Feeds made-up session logs to a shown FollowLogView and checks how it follows the bottom, counts
 * new entries, moves its cursor and hides a quoted line. Small builders turn id numbers into
 * activities and wrap them in a log; the fixture hands that log to the view and lets Qt work off
 * its events before a test reads any geometry. The fixture's Reading goes into each update, so a
 * row toggled in it shows as open only after the next one. Counters on two callbacks tell a silent
 * change from a reported one.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Activity = SessionLog::Activity;
using Key = SessionLog::Key;

// Serves both as the default turn start and as the time given to the view, so neither depends on
// when the test runs.
const Date now{800'000'000};

// The id is also what tests look the row up by: call(20) becomes Key::entry(20).
Activity call(std::int64_t id) {
    return {.kind = Activity::Kind::ran,
            .text = "Bash make " + std::to_string(id),
            .id = id,
            .category = glim::Activity::instrumenting,
            .outcome = ToolOutcome{ToolOutcome::Succeeded{}},
            .toolName = "Bash " + std::to_string(id)};  // distinct names: no runs
}
Activity said(std::int64_t id, std::string text) {
    return {.kind = Activity::Kind::said, .text = std::move(text), .isFinal = true, .id = id};
}

// A second start adds a divider row. A different `native` makes the view see another session, even
// when the activity ids repeat.
SessionLog logOf(const std::vector<Activity>& activities, std::vector<TurnStart> starts = {{0, now}},
                 std::string native = "s1") {
    return {.session = {{"codex"}, native}, .items = SessionLog::itemsOf(activities, std::nullopt, starts)};
}

// Both ends are included: calls(1, 10) gives ten activities, and a `from` above `to` gives none.
std::vector<Activity> calls(std::int64_t from, std::int64_t to) {
    std::vector<Activity> out;
    for (std::int64_t id = from; id <= to; ++id) out.push_back(call(id));
    return out;
}

struct Log : ::testing::Test {
    Log() {
        view.resize(320, 200);
        view.show();
        view.onFollowingChanged = [this] { ++followingChanges; };
        view.onCursorChanged = [this](const std::optional<Key>&) { ++cursorChanges; };
    }
    void show(const SessionLog& log, std::optional<std::string> quote = std::nullopt) {
        view.showLog(log, quote, reading, now);
        QApplication::processEvents();
    }
    // Measured against the current maximum, because the range grows with the document; 0 means the
    // view is at the very bottom.
    int bottomGap() const {
        const QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        return bar->maximum() - bar->value();
    }

    // Members are built in the order they are declared, so this must stay above `view`: a QWidget
    // cannot be created before the QApplication exists. The returned value only gives the
    // initialiser something to store.
    const bool application = [] {
        glim::testing::qtApplication();
        return true;
    }();
    FollowLogView view{LogStyle::pane};
    SessionLog::Reading reading;
    int followingChanges = 0;
    int cursorChanges = 0;
};

TEST_F(Log, FollowsWhileLinesArriveAndCountsOnlyNewEntriesOnceDetached) {
    std::vector<Activity> activities = calls(1, 10);
    show(logOf(activities));
    EXPECT_EQ(view.newCount(), 0) << "a first update counts nothing";
    EXPECT_TRUE(view.isFollowing());
    EXPECT_EQ(bottomGap(), 0);
    // Checked after each added line, because a range that grew without the value following it
    // would leave a gap at once.
    for (std::int64_t id = 11; id <= 60; ++id) {
        activities.push_back(call(id));
        show(logOf(activities));
        ASSERT_TRUE(view.isFollowing()) << id;
        ASSERT_EQ(bottomGap(), 0) << "a growing document never reads as scrolling away, at " << id;
    }
    EXPECT_EQ(view.newCount(), 0);
    EXPECT_EQ(followingChanges, 0);

    view.scrollBy(-300);
    EXPECT_FALSE(view.isFollowing());
    EXPECT_EQ(followingChanges, 1);
    // Finds the topmost row that is at least partly visible. With the scroll bar at 500, a row at
    // y 480 with height 30 ends at 510 and is taken, while one ending at 500 is not.
    const Key first = [&] {
        for (const Key& key : view.order())
            if (view.lineFor(key)->y() + view.lineFor(key)->height() >
                view.scrollArea()->verticalScrollBar()->value())
                return key;
        return view.order().front();
    }();
    const int distance = view.lineFor(first)->y() - view.scrollArea()->verticalScrollBar()->value();
    activities.push_back(call(61));
    activities.push_back(call(62));
    // Id 63 is left out, so a count worked out from ids (64 - 60 = 4) would differ from the three
    // entries really added.
    activities.push_back(call(64));
    show(logOf(activities, {{0, now}, {62, now}}));
    EXPECT_EQ(view.newCount(), 3) << "three new calls count, the new divider does not";
    // The update itself makes the second call, although the view was detached before it and stays
    // so.
    EXPECT_EQ(followingChanges, 2);
    EXPECT_EQ(view.lineFor(first)->y() - view.scrollArea()->verticalScrollBar()->value(), distance);

    const std::vector<LogLineView*> before = [&] {
        std::vector<LogLineView*> out;
        for (const Key& key : view.order()) out.push_back(view.lineFor(key));
        return out;
    }();
    show(logOf(activities, {{0, now}, {62, now}}));
    std::vector<LogLineView*> after;
    for (const Key& key : view.order()) after.push_back(view.lineFor(key));
    EXPECT_EQ(after, before) << "the same rows keep their line views";

    view.scrollToBottom();
    view.setFollowing(true);
    EXPECT_EQ(view.newCount(), 0);
    EXPECT_TRUE(view.isFollowing());
}

TEST_F(Log, AnotherSessionResetsWithoutCallbacks) {
    show(logOf(calls(1, 30)));
    view.moveCursor(-1);
    view.scrollBy(-200);
    show(logOf(calls(1, 33)));
    ASSERT_GT(view.newCount(), 0);
    // Taken after the cursor move and the scrolling, so the checks below see only calls made by
    // the switch to the other session.
    const int changes = followingChanges;
    const int moves = cursorChanges;
    show(logOf(calls(1, 5), {{0, now}}, "s2"));
    EXPECT_TRUE(view.isFollowing());
    EXPECT_EQ(view.newCount(), 0);
    EXPECT_EQ(view.cursor(), std::nullopt);
    EXPECT_EQ(followingChanges, changes);
    EXPECT_EQ(cursorChanges, moves);
}

TEST_F(Log, TheCursorSkipsDividersAndProseAndKeepsAMarginInView) {
    std::vector<Activity> activities = calls(1, 20);
    activities.push_back(said(21, "done"));
    show(logOf(activities));
    // With no cursor set yet, a step of -1 starts from the end of the log.
    EXPECT_TRUE(view.moveCursor(-1));
    EXPECT_EQ(view.cursor(), Key::entry(20)) << "the last call, not the prose after it";
    // Nineteen steps lead from call 20 to call 1; the other eleven must still return true while
    // the cursor stays put.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(view.moveCursor(-1));
    EXPECT_EQ(view.cursor(), Key::entry(1)) << "stays on the first call, never the divider";
    EXPECT_EQ(view.lineFor(Key::entry(1))->y() - view.scrollArea()->verticalScrollBar()->value(), 4)
        << "scrolled up to 4 points above the line";
    EXPECT_FALSE(view.isFollowing());
    EXPECT_TRUE(view.moveCursor(15));
    const LogLineView* line = view.lineFor(view.cursor().value());
    const int clipBottom =
        view.scrollArea()->verticalScrollBar()->value() + view.scrollArea()->viewport()->height();
    EXPECT_EQ(clipBottom - (line->y() + line->height()), 4);

    std::vector<SessionLog::Row> toggled;
    // The handler only records the row. The test applies the toggle to `reading` itself, and the
    // view picks it up on the next show.
    view.onToggle = [&](const SessionLog::Row& row) { toggled.push_back(row); };
    EXPECT_TRUE(view.openCursorRow());
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled.front().key(), view.cursor());
    reading.toggle(toggled.front());
    // Guarded, since the new line may take the freed old one's address.
    const QPointer<const LogLineView> old = view.lineFor(*view.cursor());
    show(logOf(activities));
    EXPECT_TRUE(old.isNull() || view.lineFor(*view.cursor()) != old.data())
        << "a toggled row gets a new line";
    EXPECT_TRUE(view.lineFor(*view.cursor())->isOpen());
    EXPECT_TRUE(view.lineFor(*view.cursor())->isSelected());
}

TEST_F(Log, TheQuotedLineHidesAndTheNoteSaysWhenNothingCame) {
    // Two entries carry the quoted text, and the later one is the one to hide.
    show(logOf({said(1, "same"), call(2), said(3, "same")}), std::string("same"));
    EXPECT_EQ(view.hiddenKey(), Key::entry(3));
    EXPECT_TRUE(view.lineFor(Key::entry(3))->isHidden());
    EXPECT_FALSE(view.lineFor(Key::entry(1))->isHidden());
    EXPECT_TRUE(view.noteLabel()->isHidden());

    // Without starts there is not even a divider, so the log has no rows at all.
    show(logOf({}, {}));
    EXPECT_EQ(view.noteLabel()->text().toStdString(), "nothing reported yet");
    view.showLog(std::nullopt, std::nullopt, reading, now);
    EXPECT_FALSE(view.noteLabel()->isHidden());
    SessionLog noted = logOf({call(1)});
    // A log's own note is shown even though the log has an entry.
    noted.note = "this harness does not report what it says";
    show(noted);
    EXPECT_EQ(view.noteLabel()->text().toStdString(), "this harness does not report what it says");

    // A target above the top ends at 0.
    view.scrollTo(-50);
    EXPECT_EQ(view.scrollArea()->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace glim::app
