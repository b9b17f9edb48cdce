/*
 * Drives the queue surface, as popover and as HUD, through reading, paging, clearing and closing
 * hand-offs with key presses and clicks. The fixture writes a hand-off document into a temporary
 * folder, makes a real store from it and hands the surface that store and its first snapshot; the
 * tests then look at the surface, its widgets and the store. A test calls make before open, and
 * blocks a request before both if it should wait from the start. Saving ends later than the key
 * that asked for it, so tests that need a saved result wait with pumpUntil.
 */
#include "GlimCore/AwayHandoff/AwayHandoffDocument.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Handoff/HandoffIndicator.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

// Fills the last group of the UUID with the number padded to twelve digits: 1 gives
// 00000000-0000-0000-0000-000000000001. The parse result is dereferenced at once, so the number
// has to fit those twelve digits.
UUID uuid(int n) {
    return *UUID::parse(fmt::format("00000000-0000-0000-0000-{:012d}", n));
}

// The surface over the real queue and a real hand-off store in a fresh folder, holding what two
// sessions left in the away period that ended a minute before the surface opens.
class QueueHandoffTest : public app::testing::QueueSurfaceFixture {
protected:
    // All records share episode 100, which began two hours ago and closed a minute ago, so
    // together they are one away period. finishedAgo counts seconds back from the fixture clock's
    // now: 300 is a newer record than 900 and is listed above it.
    AwayHandoff record(int id, std::string title, double finishedAgo) const {
        const Date now = clock->now();
        return AwayHandoff{.id = uuid(id),
                           .episodeID = uuid(100),
                           .session = {{"codex"}, "s" + std::to_string(id)},
                           .harness = {.id = {"codex"}, .displayName = "Codex", .accentHex = "#3aa89a"},
                           .repository = "file:///mnt/proj/app",
                           .title = std::move(title),
                           .completedAt = now.advanced(-finishedAgo),
                           .episodeStartedAt = now.advanced(-7200),
                           .episodeClosedAt = now.advanced(-60),
                           .state = AwayHandoff::State::ready,
                           .summary = "Fixed the parser and ran the tests; all pass."};
    }

    // Without readThrough the file carries no read mark and its period counts as unread. A second
    // call replaces both the store and the surface, so one test can play several starts.
    void make(SurfacePresentation presentation, const std::vector<AwayHandoff>& records,
              std::optional<Date> readThrough = std::nullopt) {
        const std::string path = handoffFolder.path(std::string(AwayHandoffStore::fileName));
        // The stream is a temporary that closes at the end of this statement. The file is
        // therefore complete before the store is made from the folder on the next line.
        std::ofstream(path) << AwayHandoffDocument{.activeEpisode = std::nullopt,
                                                   .records = records,
                                                   .readThrough = readThrough}
                                   .encoded();
        handoffStore = AwayHandoffStore::make(handoffFolder.path());
        QueueSurfaceController::Setup setup = setupFor(presentation);
        setup.awayHandoffStore = handoffStore;
        setup.defaults = &defaults;
        setup.pasteboard = &pasteboard;
        surface = std::make_unique<QueueSurfaceController>(std::move(setup));
        surface->requestClose = [this] { ++closeRequests; };
        // The surface gets the records before open, because opening decides from them whether to
        // start on the reader.
        surface->applyAwayHandoffs(handoffStore->snapshot());
    }

    template <class View = QWidget>
    View* find(const char* name) const {
        // The list and the detail panel are separate widget trees, so a name missing from the
        // first is looked up in the second. The result is null when neither has it.
        if (auto* inList = surface->view()->findChild<View*>(name)) return inList;
        return surface->detailPanel().findChild<View*>(name);
    }
    bool shown(const char* name) const {
        // isHidden tells only whether the widget itself is hidden, so this works for a surface
        // that was never put on screen, but it does not notice a hidden parent. A widget that does
        // not exist counts as not shown.
        QWidget* view = find(name);
        return view && !view->isHidden();
    }
    std::string hints() const { return find<TextLabel>("hintLabel")->text().toStdString(); }
    std::optional<UUID> selected() const { return surface->handoffReader().selectedHandoffID(); }
    // One entry for each row in sight, true where it is drawn as selected: {true, false} is two
    // rows with the first one's hand-off in the reader. Rows that are hidden are left out.
    std::vector<bool> listedRows() const {
        std::vector<bool> rows;
        for (auto* row : surface->view()->findChildren<QueueRowView*>("awayHandoffRow"))
            if (!row->isHidden()) rows.push_back(row->isSelected());
        return rows;
    }
    // No value means that no clearing was asked for, or that the last one was cancelled or is
    // done.
    std::optional<AwayHandoffClearing::Stage> clearStage() const {
        const auto& request = surface->handoffReader().clearing().request();
        return request ? std::optional(request->stage) : std::nullopt;
    }

    glim::testing::TemporaryDirectory handoffFolder{"glim-queue-handoffs"};
    std::shared_ptr<AwayHandoffStore> handoffStore;
    desktop::MemoryPasteboard pasteboard;
    desktop::UserDefaults defaults{dir.path("defaults.ini")};
};

TEST_F(QueueHandoffTest, ThePopoverOpensOnTheHandoffsInAWideRailAndTheKeysPageAndClearThem) {
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300), record(2, "Docs pass", 900)});
    open();
    EXPECT_TRUE(surface->isReadingHandoffs()) << "opening with hand-offs to read shows them";
    EXPECT_TRUE(shown("awayHandoffContent"));
    // The rail is 640 wide for the reader and 480 for a session's detail, so the width also tells
    // which of the two it was laid out for.
    EXPECT_EQ(surface->detailRailWidth(), 640);
    EXPECT_TRUE(shown("awayListSection"));
    EXPECT_EQ(listedRows(), (std::vector<bool>{true, false})) << "the newest first, drawn as shown";
    EXPECT_EQ(selected(), uuid(1));
    EXPECT_EQ(hints(), "←/→ Handoffs · Ctrl+⌫ Clear… · esc Close");

    press(Qt::Key_Right, "");
    EXPECT_EQ(selected(), uuid(2));
    EXPECT_EQ(listedRows(), (std::vector<bool>{false, true}));
    press(Qt::Key_Right, "");
    EXPECT_EQ(selected(), uuid(2)) << "paging stops at the last";
    press(Qt::Key_Left, "");
    EXPECT_EQ(selected(), uuid(1));

    // This key only raises the question. The record stays in the store until Return answers it.
    press(Qt::Key_Backspace, "", Qt::ControlModifier);
    EXPECT_EQ(clearStage(), AwayHandoffClearing::Stage::confirming) << "the keyboard always asks first";
    EXPECT_EQ(hints(), "↩ Confirm · esc Cancel");
    press(Qt::Key_Right, "");
    EXPECT_EQ(selected(), uuid(1)) << "a confirmation takes only its answer";
    press(Qt::Key_Return, "\r");
    // The save finishes outside the key press, so the event loop has to run until the stage leaves
    // saving. A look at the store before that could still find both records.
    ASSERT_TRUE(pumpUntil([&] { return clearStage() != AwayHandoffClearing::Stage::saving; }));
    settle();
    // A request left over in any stage would fail here, so this also tells a finished clearing
    // from one that could not be saved.
    EXPECT_EQ(clearStage(), std::nullopt);
    ASSERT_EQ(handoffStore->snapshot().records.size(), 1u);
    EXPECT_EQ(handoffStore->snapshot().records.front().id, uuid(2)) << "only the shown hand-off is cleared";
    EXPECT_EQ(selected(), uuid(2));
    EXPECT_EQ(listedRows(), std::vector<bool>{true});
    EXPECT_EQ(hints(), "Ctrl+⌫ Clear… · esc Close") << "one hand-off left: nothing to page";

    press(Qt::Key_Escape, "");
    EXPECT_EQ(closeRequests, 1) << "escape closes the popover while it reads";
}

// What the reader showed is still read after a restart: the store keeps the mark in its file, and
// the bars' entry, counted from a store made again from that file, offers nothing.
TEST_F(QueueHandoffTest, AReadPeriodIsStillReadAfterARestart) {
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300), record(2, "Docs pass", 900)});
    EXPECT_EQ(HandoffIndicator::returned(handoffStore->snapshot(), std::nullopt), (HandoffIndicator{2, 0}))
        << "a file from before the mark reads unread";
    open();
    ASSERT_TRUE(surface->isReadingHandoffs());
    // Opening the reader marks the period read, but the mark reaches the store's snapshot later
    // than the open call returns.
    ASSERT_TRUE(pumpUntil([&] { return handoffStore->snapshot().readThrough.has_value(); }));
    // The mark is the time the period closed, now less 60 seconds, and not the moment of reading.
    // A period that closes later lies beyond the mark and is unread.
    EXPECT_EQ(handoffStore->snapshot().readThrough, clock->now().advanced(-60))
        << "when the period read closed";
    // The surface was set up with the store, so both let go of it before another store is made
    // from the same folder. What that one knows can then come from the file alone.
    surface.reset();
    handoffStore.reset();

    const std::shared_ptr<AwayHandoffStore> restarted = AwayHandoffStore::make(handoffFolder.path());
    // The records outlive the restart; what is gone is their being unread, which the next line
    // checks.
    ASSERT_EQ(restarted->snapshot().count(), 2u);
    EXPECT_EQ(HandoffIndicator::returned(restarted->snapshot(), std::nullopt), std::nullopt);
}

TEST_F(QueueHandoffTest, ClosingThePopoversReaderKeepsTheHandoffsListedAndHOpensItAgain) {
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300), record(2, "Docs pass", 900)});
    open();
    find<PaneButton>("awayHandoffClose")->click();
    settle();
    EXPECT_FALSE(surface->isDetailRailVisible());
    EXPECT_EQ(surface->detailRailWidth(), 480);
    EXPECT_EQ(listedRows(), (std::vector<bool>{false, false})) << "closed: no row drawn as shown";
    EXPECT_EQ(handoffStore->snapshot().records.size(), 2u) << "closing keeps them";
    // Only the start of the hint line is compared, since what follows it belongs to the list.
    EXPECT_TRUE(hints().starts_with("h Handoffs · ")) << hints();

    // Row 1 is the older hand-off. Opening it rather than the first proves that the reader goes to
    // the clicked record and not to the newest.
    surface->view()->findChildren<QueueRowView*>("awayHandoffRow").at(1)->onClick();
    settle();
    EXPECT_TRUE(surface->isReadingHandoffs()) << "a row opens the reader on its hand-off";
    EXPECT_EQ(selected(), uuid(2));

    find<PaneButton>("awayHandoffClose")->click();
    press(Qt::Key_H, "h");
    EXPECT_TRUE(surface->isReadingHandoffs());
}

TEST_F(QueueHandoffTest, WhileTheHudsSessionPaneShowsHIsNotTheReaders) {
    // Something has to wait before the surface opens, or Return would have no session to show in
    // the pane.
    block(approval("a1", "npm install stripe@14", 4930));
    make(SurfacePresentation::hud, {record(1, "Parser fix", 300)});
    open();
    // Brings the HUD to its overview whether or not it opened on the reader, so the steps below
    // start from one known state.
    if (surface->isReadingHandoffs()) press(Qt::Key_Escape, "");
    ASSERT_FALSE(surface->isReadingHandoffs());
    press(Qt::Key_Return, "\r");
    ASSERT_TRUE(surface->hudShowsSessionPane()) << "⏎ shows the waiting session in the pane";
    EXPECT_FALSE(hints().starts_with("h Handoffs")) << hints();
    press(Qt::Key_H, "h");
    EXPECT_FALSE(surface->isReadingHandoffs());
    // Escape leaves the session pane for the overview, and there the same h that did nothing a
    // moment ago opens the reader.
    press(Qt::Key_Escape, "");
    EXPECT_TRUE(hints().starts_with("h Handoffs · ")) << hints();
    press(Qt::Key_H, "h");
    EXPECT_TRUE(surface->isReadingHandoffs());
}

TEST_F(QueueHandoffTest, BesideThePopoversReaderTheListKeysActOnTheSelectedRequest) {
    // Two requests, so that j has another one to move to and k one to come back to.
    block(approval("a1", "npm install stripe@14", 4930));
    block(approval("a2", "npm run build", 4940));
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300)});
    open();
    ASSERT_TRUE(surface->isReadingHandoffs());
    ASSERT_TRUE(surface->renderedSelection());
    // The id is copied, because the selection it is read from changes with the next keys.
    const PendingRequestID first = surface->renderedSelection()->id();
    EXPECT_TRUE(hints().starts_with("Ctrl+⌫ Clear… · j/k move · y approve · n deny")) << hints();
    press(Qt::Key_J, "j");
    ASSERT_TRUE(surface->renderedSelection());
    EXPECT_NE(surface->renderedSelection()->id(), first) << "j moves the selection beside the reader";
    press(Qt::Key_K, "k");
    ASSERT_TRUE(surface->renderedSelection());
    EXPECT_EQ(surface->renderedSelection()->id(), first);

    press(Qt::Key_Backspace, "", Qt::ControlModifier);
    ASSERT_EQ(clearStage(), AwayHandoffClearing::Stage::confirming);
    // The same y is pressed twice in this test: here the open question swallows it, and after
    // Escape has taken the question away it approves the request.
    press(Qt::Key_Y, "y");
    EXPECT_TRUE(codex->resolved.empty()) << "a confirmation takes only its answer";
    press(Qt::Key_Escape, "");
    EXPECT_EQ(clearStage(), std::nullopt);

    press(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u) << "y approves the selected request while the reader shows";
    // Compared with the request k came back to, so the approval is known to have gone to the
    // selection and not just to some waiting request.
    EXPECT_EQ(PendingRequestID{codex->resolved.front().second.id}, first);
    EXPECT_TRUE(surface->isReadingHandoffs()) << "the reader stays";
    EXPECT_EQ(handoffStore->snapshot().records.size(), 1u);
}

TEST_F(QueueHandoffTest, ClickingARequestBesideTheReaderGivesTheListAllItsKeys) {
    block(approval("a1", "npm install stripe@14", 4930));
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300)});
    open();
    ASSERT_TRUE(surface->isReadingHandoffs());
    press(Qt::Key_Backspace, "", Qt::ControlModifier);
    ASSERT_EQ(clearStage(), AwayHandoffClearing::Stage::confirming);

    QueueRowView* request = nullptr;
    // Hand-off rows and request rows are of the same class, so the object name tells them apart.
    // With one request waiting, the row left over is its own.
    for (auto* row : surface->view()->findChildren<QueueRowView*>())
        if (row->objectName() != "awayHandoffRow" && !row->isHidden()) request = row;
    ASSERT_NE(request, nullptr);
    request->onClick();
    settle();
    // Reading stands for who holds the keys and the rail's visibility for what is in sight. A
    // click on a request changes the first and leaves the second.
    EXPECT_FALSE(surface->isReadingHandoffs());
    EXPECT_TRUE(surface->isDetailRailVisible()) << "the reader stays in sight";
    EXPECT_EQ(clearStage(), std::nullopt) << "the confirmation goes with the keys";
    EXPECT_TRUE(hints().starts_with("h Handoffs · j/k move")) << hints();
    press(Qt::Key_Backspace, "", Qt::ControlModifier);
    EXPECT_EQ(clearStage(), std::nullopt) << "the reader's own keys wait for h";

    press(Qt::Key_H, "h");
    EXPECT_TRUE(surface->isReadingHandoffs()) << "h gives the reader its keys again";
}

// Once read, the reader stays closed: the popover opens on its list, whose keys act on the
// selected request, until the owner asks for the hand-offs again.
TEST_F(QueueHandoffTest, AfterTheHandoffsWereReadThePopoverOpensOnItsList) {
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300)});
    open();
    ASSERT_TRUE(surface->isReadingHandoffs()) << "the return opens on the hand-offs";
    surface->surfaceDidClose();

    clock->advance(std::chrono::minutes(12));
    block(approval("a1", "npm install stripe@14", 4930));
    open();
    EXPECT_FALSE(surface->isReadingHandoffs());
    EXPECT_FALSE(surface->isDetailRailVisible());
    EXPECT_EQ(listedRows(), std::vector<bool>{false}) << "still listed, drawn unselected";
    EXPECT_TRUE(hints().starts_with("h Handoffs · j/k move")) << hints();
    press(Qt::Key_Y, "y");
    EXPECT_EQ(codex->resolved.size(), 1u);
    surface->surfaceDidClose();

    // Asked for, the reader shows; closed with the popover, it leaves the detail to the pinned
    // session.
    block(approval("a2", "npm run build", 4940));
    open();
    press(Qt::Key_Tab, "\t");
    // The pin made here is what the rail falls back to after the reader was asked for and the
    // popover closed, as the last checks show.
    ASSERT_EQ(surface->pinnedSession(), session);
    press(Qt::Key_H, "h");
    EXPECT_TRUE(surface->isReadingHandoffs());
    surface->surfaceDidClose();
    open();
    EXPECT_FALSE(surface->isReadingHandoffs());
    EXPECT_FALSE(shown("awayHandoffContent"));
    EXPECT_TRUE(surface->isDetailRailVisible()) << "the pinned session's detail";
    EXPECT_EQ(surface->pinnedSession(), session);
}

// A return opens the reader once, whether the popover is open then or opens afterwards.
TEST_F(QueueHandoffTest, EachReturnOpensTheReaderOnce) {
    // No records at first, so the reader can open only through the returns played below.
    make(SurfacePresentation::popover, {});
    Snapshot away = store->snapshot();
    // Only the surface is told that the owner is away; the store's own status does not change.
    // Applying the store's snapshot again is therefore the return.
    away.ownerStatus = OwnerStatus::away;
    surface->applySnapshot(away);
    // Plays one return: the file is written anew, the surface gets the records in it, and then the
    // owner's status. The records go first so that they are known when the surface notices the
    // return.
    const auto returnWith = [&](std::vector<AwayHandoff> records) {
        const std::string path = handoffFolder.path(std::string(AwayHandoffStore::fileName));
        std::ofstream(path)
            << AwayHandoffDocument{.activeEpisode = std::nullopt, .records = records}.encoded();
        // This store is made just for its snapshot. The surface goes on saving through
        // handoffStore, which works on the same folder.
        surface->applyAwayHandoffs(AwayHandoffStore::make(handoffFolder.path())->snapshot());
        surface->applySnapshot(store->snapshot());
    };
    returnWith({record(1, "Parser fix", 300)});
    open();
    EXPECT_TRUE(surface->isReadingHandoffs()) << "a return while the popover was closed";
    // The reader marks the period read off the GUI thread; the next return writes the file only
    // once that mark has landed, or the mark would replace it.
    ASSERT_TRUE(pumpUntil([&] { return handoffStore->snapshot().readThrough.has_value(); }));
    surface->surfaceDidClose();
    open();
    EXPECT_FALSE(surface->isReadingHandoffs());

    surface->applySnapshot(away);
    AwayHandoff later = record(2, "Docs pass", 30);
    // The later record is an episode of its own that closes now. The first reading set its mark 60
    // seconds earlier, so this period is new while record 1, listed again, is already read.
    later.episodeID = uuid(101);
    later.episodeClosedAt = clock->now();
    returnWith({record(1, "Parser fix", 300), later});
    settle();
    EXPECT_TRUE(surface->isReadingHandoffs()) << "a return while the popover is open";
    EXPECT_EQ(selected(), uuid(2)) << "on the new period";
}

// The read mark is kept with the hand-offs, so a start after the owner read them is no return.
TEST_F(QueueHandoffTest, APeriodReadBeforeARestartDoesNotOpenTheReaderAgain) {
    const AwayHandoff read = record(1, "Parser fix", 300);
    // The two rounds differ in the read mark alone, and a mark equal to the period's closing time
    // is enough to count it as read.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "read before the restart" : "never read");
        make(SurfacePresentation::popover, {read}, marked ? read.episodeClosedAt : std::nullopt);
        open();
        EXPECT_EQ(surface->isReadingHandoffs(), !marked);
        surface->surfaceDidClose();
    }
}

TEST_F(QueueHandoffTest, ThePopoverSwitchesBetweenTheReaderAndAPinnedSession) {
    make(SurfacePresentation::popover, {record(1, "Parser fix", 300)});
    open();
    EXPECT_FALSE(shown("detailModeControl")) << "no session pinned: nothing to switch to";
    press(Qt::Key_Tab, "\t");
    ASSERT_EQ(surface->pinnedSession(), session);
    EXPECT_FALSE(surface->isReadingHandoffs());
    EXPECT_TRUE(shown("detailModeControl"));
    EXPECT_EQ(surface->detailRailWidth(), 480);
    // The buttons come in the order of the switch: 0 is the hand-offs, 1 the session.
    auto segments = find("detailModeControl")->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_TRUE(segments[1]->isChecked()) << "the session segment while the session shows";

    // Each switch changes the rail's content and its width together, 640 for the reader and 480
    // for the session.
    segments[0]->click();
    settle();
    EXPECT_TRUE(surface->isReadingHandoffs());
    EXPECT_EQ(surface->detailRailWidth(), 640);
    EXPECT_TRUE(segments[0]->isChecked());
    segments[1]->click();
    settle();
    EXPECT_FALSE(surface->isReadingHandoffs());
    EXPECT_EQ(surface->detailRailWidth(), 480);
}

TEST_F(QueueHandoffTest, TheHudsEntryOpensTheReaderAndEscapeReturnsToTheOverview) {
    make(SurfacePresentation::hud, {record(1, "Parser fix", 300), record(2, "Docs pass", 900)});
    open();
    EXPECT_FALSE(surface->isDetailRailVisible()) << "the HUD opens on its overview";
    ASSERT_TRUE(shown("hudAwayEntry"));
    EXPECT_EQ(find<PaneButton>("hudAwayEntry")->text().toStdString(), "Since you left · 2 updates ›");
    EXPECT_FALSE(shown("awayListSection")) << "the HUD lists no hand-offs";
    EXPECT_TRUE(hints().starts_with("h Handoffs · ")) << hints();

    press(Qt::Key_H, "h");
    EXPECT_TRUE(surface->isReadingHandoffs());
    EXPECT_EQ(surface->detailRailWidth(), 640);
    EXPECT_EQ(hints(), "←/→ Handoffs · Ctrl+⌫ Clear… · esc Overview");
    // In the popover this key asks to close at once. In the HUD it first goes back to the
    // overview, so no close request may be counted yet.
    press(Qt::Key_Escape, "");
    EXPECT_FALSE(surface->isDetailRailVisible());
    EXPECT_EQ(closeRequests, 0) << "escape leaves the reader, not the HUD";

    find<PaneButton>("hudAwayEntry")->click();
    settle();
    EXPECT_TRUE(surface->isReadingHandoffs());
}

TEST_F(QueueHandoffTest, NothingIsListedWhileTheOwnerIsAway) {
    make(SurfacePresentation::hud, {record(1, "Parser fix", 300)});
    open();
    // The surface is already open with its hand-off when it hears that the owner is away, so both
    // the entry and the h key have to react to the change and not just to the state at opening.
    Snapshot away = store->snapshot();
    away.ownerStatus = OwnerStatus::away;
    surface->applySnapshot(away);
    settle();
    EXPECT_FALSE(shown("hudAwayEntry"));
    press(Qt::Key_H, "h");
    EXPECT_FALSE(surface->isDetailRailVisible());
}

// Makes pictures to look at, one light and one dark, and checks nothing itself. A fresh surface
// for each keeps the first round's state out of the second.
TEST_F(QueueHandoffTest, Pictures) {
    block(approval("a1", "npm install stripe@14", 4930));
    for (const bool dark : {false, true}) {
        make(SurfacePresentation::popover, {record(1, "Parser fix", 300), record(2, "Docs pass", 900)});
        open();
        QWidget& pane = *find("detailPane");
        // The pane gets the rail's present width, 640 for the reader, whatever its own layout
        // would make of it.
        pane.setFixedWidth(surface->detailRailWidth());
        app::testing::writeRailPicture(*surface->view(), pane, "popover-handoff-reader", dark);
    }
}

}  // namespace
}  // namespace glim::app
