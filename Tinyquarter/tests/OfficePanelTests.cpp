/*
 * Drives whole offices through snapshots, mouse events and window changes, then reads back the
 * scene, the stored settings and the widgets' geometry. The usual path is to make an office from
 * the fixture, feed it a snapshot, show it and act on it; some tests also hand it to a bar or a
 * window controller, which hosts it until that controller is destroyed. Timers move by hand, while
 * window exposure and resizing go through Qt's event loop, so tests that depend on those call
 * `processEvents` before they check.
 */
#include "Tinyquarter/tests/OfficeFixture.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"
#include "Tinyquarter/Geometry/TuckedTabFrame.hpp"
#include "Tinyquarter/Strip/StripController.hpp"
#include "Tinyquarter/Windowed/WindowedModeController.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace glim::app {
namespace {

const SessionID a = fx::session("claude-code", "a");
const SessionID b = fx::session("codex", "b");
const SessionID c = fx::session("pi", "c");
const SessionID d = fx::session("zcode", "d");
const SessionID e = fx::session("claude-code", "e");

// One agent working, one with an error, and one idle with an approval waiting. The owner's status
// is left at its default, which the hover test sees as available.
Snapshot busyOffice() {
    return fx::snapshot({fx::agent(a, fx::working(), 10, "claude"), fx::agent(b, fx::errored(), 10, "codex"),
                         fx::agent(c, fx::idle(), 10, "pi")},
                        {fx::approval(c, "r1", 400)});
}

TEST_F(OfficeFixture, MissingArtSaysWhy) {
    // The capture starts before the office is made, because the failure is logged while the office
    // is being built.
    const glim::testing::CapturedLog log("render");
    auto office = makeOffice(directory.path() + "/no-art");
    ASSERT_TRUE(office->errorMessage());
    // Standard error adds the program's "glim: " to every line.
    EXPECT_EQ(log.messages(sys::LogLevel::error),
              std::vector<std::string>{"the office art is unavailable: " + *office->errorMessage()});
    EXPECT_EQ(office->scene(), nullptr);
    const auto* label = office->content().findChild<QLabel*>(QStringLiteral("artFailure"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Office art unavailable\n\n")));
    EXPECT_TRUE(label->text().endsWith(QString::fromStdString(*office->errorMessage())));
    // There is no scene to update now, yet both calls must work, since the failure label lives in
    // the content view that gets shown.
    office->update(busyOffice());
    office->show();
    EXPECT_TRUE(office->isVisible()) << "the office still shows, hides and hosts";
}

TEST_F(OfficeFixture, FloatingOfficeSitsAtItsCornerAndRemembersBeingHidden) {
    auto office = makeOffice();
    // The message is dereferenced only when the assertion fails, which is when there is one.
    ASSERT_FALSE(office->errorMessage()) << *office->errorMessage();
    office->update(busyOffice());
    office->show();
    ASSERT_NE(office->panel(), nullptr);
    EXPECT_TRUE(office->isVisible());
    EXPECT_FALSE(office->panel()->acceptsKey());
    EXPECT_EQ(office->panel()->size(), QSize(576, 576));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() is the last column inside the area, hence the + 1. On an area 1920 wide from
    // x 0 this gives 1919 + 1 - 576 - 12 = 1332.
    EXPECT_EQ(office->panel()->geometry().topLeft(), QPoint(visible.right() + 1 - 576 - 12, visible.y() + 64))
        << "top right: 12 in from the side, 64 below the top";
    EXPECT_FALSE(office->scene()->movement() == scene::Movement::cut);
    savePng(*office->panel(), "floating-office");

    int layoutChanges = 0;
    // Counts reports over three calls: the first preference makes one, while hide() and the
    // repeated preference add none.
    office->onLayoutChanged = [&] { ++layoutChanges; };
    office->setPreferredHidden(true);
    office->hide();
    office->setPreferredHidden(true);
    EXPECT_EQ(layoutChanges, 1);
    EXPECT_EQ(defaults->text("OfficeHidden"), "true");
    EXPECT_FALSE(office->isVisible());
    EXPECT_TRUE(office->sceneView()->isPaused());
}

TEST_F(OfficeFixture, AShownOfficeRunsWhileItsSceneMovesAndAHiddenOneNever) {
    auto office = makeOffice();
    office->show();
    // The window's surface becomes available through the event loop, so the events are processed
    // before the rendering is asked about it.
    QApplication::processEvents();
    ASSERT_TRUE(office->rendering()->surfaceAvailable());
    office->update(busyOffice());
    // The owner and the characters play their loops: the scene always reports motion.
    ASSERT_TRUE(office->scene()->hasActiveMotion());
    timers.advance(1.0);
    EXPECT_TRUE(office->rendering()->isContinuous());
    EXPECT_FALSE(office->sceneView()->isPaused());
    EXPECT_FALSE(office->scene()->isPaused());

    // The view and the scene keep separate paused states, and hiding sets both. The update, the
    // selection and the second that passes afterwards must not undo the view's; showing the office
    // again does.
    office->hide();
    EXPECT_TRUE(office->sceneView()->isPaused());
    EXPECT_TRUE(office->scene()->isPaused());
    office->update(busyOffice());
    office->select(a);
    timers.advance(1.0);
    EXPECT_TRUE(office->sceneView()->isPaused()) << "changes while hidden never unpause it";
    office->show();
    QApplication::processEvents();
    EXPECT_FALSE(office->sceneView()->isPaused());
}

TEST_F(OfficeFixture, HoveringACharacterNeedsItsCardAndTheOwnerShowsTheirStatus) {
    auto withoutCards = makeOffice();
    withoutCards->update(busyOffice());
    withoutCards->show();
    // Found in the first office and used again for the next two, which works because they get the
    // same snapshot at the same size.
    const auto onA = contentPointWhere(*withoutCards,
                                       [&](sg::Point p) { return withoutCards->scene()->sessionAt(p) == a; });
    ASSERT_TRUE(onA);
    movePointer(withoutCards->content(), *onA);
    EXPECT_EQ(withoutCards->hoveredSession(), std::nullopt) << "no card source yet: nothing to hover";
    EXPECT_EQ(withoutCards->scene()->hoveredSession(), std::nullopt);
    withoutCards.reset();

    cards = std::make_shared<RecordingCards>();
    auto unseen = makeOffice();
    unseen->update(busyOffice());
    unseen->show();
    movePointer(unseen->content(), *onA);
    EXPECT_EQ(unseen->scene()->hoveredSession(), a)
        << "without a hover card the room still marks the character";
    unseen.reset();

    auto office = makeOffice();
    auto card = std::make_shared<RecordingHoverCard>();
    office->setHoverCard(card);
    office->update(busyOffice());
    office->show();
    movePointer(office->content(), *onA);
    EXPECT_EQ(office->hoveredSession(), a);
    EXPECT_EQ(office->scene()->hoveredSession(), a);
    ASSERT_EQ(card->shown, std::vector<std::string>{"card a"});
    ASSERT_TRUE(office->placedHoverCardFrame());
    const std::optional<sg::Rect> character = office->scene()->agentFrame(a);
    ASSERT_TRUE(character);
    // The scene's y grows upwards, so `maxY` is the character's top. `fromScene` and `mapTo` turn
    // the middle of that edge into a point of the content view, where y grows downwards.
    const QPointF anchor = office->sceneView()->mapTo(
        &office->content(), *office->sceneView()->fromScene({character->midX(), character->maxY()}));
    // Flips y back to compare with the card's frame: in a content view 576 high, an anchor at y
    // 376 puts the card's lower edge at 576 - 376 + 2 = 202.
    EXPECT_DOUBLE_EQ(office->placedHoverCardFrame()->minY(), office->content().height() - anchor.y() + 2)
        << "the card stands above the character";
    EXPECT_EQ(card->pointerEdge, PointerEdge::bottom);
    // The pointer's x is counted from the card's left edge: an anchor at 300 over a card that
    // starts at 200 gives 100.
    EXPECT_DOUBLE_EQ(card->pointerX, anchor.x() - office->placedHoverCardFrame()->minX());
    // `window()` climbs from the card's widget to the top-level panel around it. The panel is kept
    // in a variable so that its hiding can be checked after the pointer leaves.
    const auto* panel =
        QApplication::topLevelWidgets().contains(card->card.window()) ? card->card.window() : nullptr;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "the hover panel ignores the mouse";

    // Points where a character is found too are passed over, because the pointer could then count
    // as being on the character.
    const auto onOwner = contentPointWhere(*office, [&](sg::Point p) {
        return office->scene()->isOwnerAt(p) && !office->scene()->sessionAt(p);
    });
    ASSERT_TRUE(onOwner);
    movePointer(office->content(), *onOwner);
    EXPECT_TRUE(office->hoveringOwner());
    EXPECT_EQ(office->hoveredSession(), std::nullopt);
    EXPECT_EQ(card->shown.back(), "owner available");

    // Leaving clears the card, forgets its frame and hides its panel, while the office itself
    // stays on screen.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&office->content(), &leave);
    EXPECT_EQ(card->shown.back(), "clear");
    EXPECT_FALSE(office->placedHoverCardFrame());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(OfficeFixture, SelectionNeedsACardAndFollowsItsSession) {
    auto withoutCards = makeOffice();
    withoutCards->update(busyOffice());
    withoutCards->select(a);
    EXPECT_EQ(withoutCards->selectedSession(), std::nullopt) << "no card source yet: nothing to select";
    withoutCards.reset();

    cards = std::make_shared<RecordingCards>();
    auto office = makeOffice();
    std::vector<std::optional<SessionID>> changes;
    // Set before the first update and filled in order, so an extra or missing report shows up in
    // the final comparison.
    office->decisions.onSelectionChanged = [&](const std::optional<SessionID>& session) {
        changes.push_back(session);
    };
    office->update(busyOffice());
    office->show();
    // `RecordingCards` has no card for a session outside the snapshot, so this request is refused
    // without a report.
    office->selectSession(fx::session("codex", "not-here"));
    EXPECT_TRUE(changes.empty()) << "a session without a card is not selected";
    office->selectSession(a);
    office->selectSession(a);
    EXPECT_EQ(changes, (std::vector<std::optional<SessionID>>{a}))
        << "selecting the selected one again does nothing";
    EXPECT_EQ(office->scene()->selectedSession(), a);

    const auto onB =
        contentPointWhere(*office, [&](sg::Point p) { return office->scene()->sessionAt(p) == b; });
    ASSERT_TRUE(onB);
    // A click needs a press and a release at one point. The left button is the one that changed in
    // both events, but on release it is no longer among the held buttons, as Qt reports it.
    const auto click = [&](QPointF at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, office->content().mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&office->content(), &event);
        }
    };
    // `a` is still selected here, and the selection goes straight to `b` without an empty one
    // reported in between.
    click(*onB);
    EXPECT_EQ(office->selectedSession(), b);
    click(*onB);
    EXPECT_EQ(office->selectedSession(), std::nullopt) << "clicking the selected character deselects it";
    EXPECT_EQ(office->scene()->selectedSession(), std::nullopt);

    office->selectSession(c);
    EXPECT_TRUE(timers.repeatingIntervals().empty())
        << "without a pane nothing needs the pane's second; an office not on screen has no render watchdog";
    // `c` is missing from this snapshot, so its selection is dropped. The whole record is then
    // `a`, `b` by the first click, none by the second, `c`, and none again.
    office->update(fx::snapshot({fx::agent(a, fx::working(), 10, "claude")}, {}));
    EXPECT_EQ(office->selectedSession(), std::nullopt) << "a session that left the snapshot is deselected";
    EXPECT_EQ(changes, (std::vector<std::optional<SessionID>>{a, b, std::nullopt, c, std::nullopt}));
    EXPECT_TRUE(timers.repeatingIntervals().empty()) << "nothing is left running";
}

// The office's half of the owner click: the click reaches the shell with where it was, and the
// picker the shell then asks for hands Busy back.
TEST_F(OfficeFixture, AClickOnTheOwnerReachesTheShellAndItsPickerChoosesBusy) {
    auto office = makeOffice();
    office->update(busyOffice());
    office->show();
    QApplication::processEvents();
    // Points that the scene also counts as the watch envelope are passed over; `isOwnerAt` alone
    // would let them through.
    const auto onOwner = contentPointWhere(*office, [&](sg::Point p) {
        return office->scene()->isOwnerAt(p) && !office->scene()->watchEnvelopeContains(p);
    });
    ASSERT_TRUE(onOwner);
    std::vector<QPointF> clicks;
    std::vector<OwnerStatus> chosen;
    // The picker is opened from inside the click's own callback, while the mouse event is still
    // being handled, and it must still be open once that event is done.
    office->onOwnerClick = [&](QPointF point, QPoint screenPoint) {
        clicks.push_back(point);
        EXPECT_EQ(screenPoint, office->content().mapToGlobal(point.toPoint()));
        office->showOwnerMenu([&](OwnerStatus status) { chosen.push_back(status); }, point);
    };
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, *onOwner, *onOwner, office->content().mapToGlobal(*onOwner), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&office->content(), &event);
    }
    EXPECT_EQ(clicks, std::vector<QPointF>{*onOwner});
    OwnerStatusPicker* picker = office->content().statusPicker();
    ASSERT_NE(picker, nullptr) << "the picker opens at the click";
    savePng(office->content(), "office-owner-picker");
    auto* busy = picker->findChild<QAbstractButton*>(QStringLiteral("busy"));
    ASSERT_NE(busy, nullptr);
    // One click on the row hands the status over and closes the picker.
    busy->click();
    EXPECT_EQ(chosen, std::vector<OwnerStatus>{OwnerStatus::busy});
    EXPECT_EQ(office->content().statusPicker(), nullptr);
}

TEST_F(OfficeFixture, AnotherOwnerStatusClosesTheOpenPicker) {
    auto office = makeOffice();
    office->update(busyOffice());
    office->show();
    std::vector<OwnerStatus> chosen;
    office->showOwnerMenu([&](OwnerStatus status) { chosen.push_back(status); }, QPointF(300, 200));
    ASSERT_NE(office->content().statusPicker(), nullptr);
    office->update(busyOffice());
    EXPECT_NE(office->content().statusPicker(), nullptr) << "the same status keeps it open";
    // Only the owner's status differs from the snapshot before, so nothing else can be what closes
    // the picker. Closing it this way is no choice: `chosen` stays empty.
    Snapshot away = busyOffice();
    away.ownerStatus = OwnerStatus::away;
    office->update(away);
    EXPECT_EQ(office->content().statusPicker(), nullptr);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(OfficeFixture, DraggedPanelSettlesAtTheNearestCorner) {
    auto office = makeOffice();
    office->show();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // Puts the panel past the left side and low on the screen, where the bottom left corner is the
    // nearest. `settleAfterDrag` then picks the corner, moves the panel there and stores both the
    // corner and the screen.
    office->panel()->move(visible.x() - 100, visible.bottom() - 300);
    office->settleAfterDrag();
    EXPECT_EQ(office->corner(), FloatingPanelCorner::bottomLeft);
    EXPECT_EQ(defaults->text("OfficeCorner"), "bottomLeft");
    EXPECT_EQ(defaults->text("OfficeScreen"), stableIdentifier(*QGuiApplication::primaryScreen()));
    // The margin at the bottom is 12, not the 64 used at the top. On an area 1080 high from y 0
    // the panel's top is at 1079 + 1 - 12 - 576 = 492.
    EXPECT_EQ(office->panel()->geometry().topLeft(),
              QPoint(visible.x() + 12, visible.bottom() + 1 - 12 - 576));
}

TEST_F(OfficeFixture, ReducedMotionCutsAndReappliesTheSnapshot) {
    auto office = makeOffice();
    office->update(busyOffice());
    EXPECT_EQ(office->scene()->movement(), scene::Movement::walk);
    // The preference takes effect at once and is stored. Reduced motion outranks it: below, the
    // movement becomes a cut although the jump preference is still on.
    office->setJumpPreference(true);
    EXPECT_EQ(office->scene()->movement(), scene::Movement::jump);
    EXPECT_EQ(defaults->text("OfficeJump"), "true");
    // The office reads this flag through the lambda it was given, so `applyMovement` is called to
    // make it ask again.
    reducesMotion = true;
    office->applyMovement();
    EXPECT_EQ(office->scene()->movement(), scene::Movement::cut);
    EXPECT_TRUE(office->scene()->lastPresentation()) << "the latest snapshot was applied again";
}

TEST_F(OfficeFixture, TheSystemAskingForLessMotionCutsAtOnce) {
    // Built by hand because the motion setting must come from the shared appearance here and not
    // from the fixture's flag. The arrival sound is left empty, and the dependencies after the
    // timers keep their defaults.
    auto office = std::make_unique<OfficePanelController>(
        Configuration{}, std::string(GLIM_ART_BUILD_DIR),
        OfficePanelController::Dependencies{
            defaults,
            clock,
            [] { return desktop::Appearance::shared().options().reduceMotion; },
            {},
            &timers});
    office->update(busyOffice());
    ASSERT_EQ(office->scene()->movement(), scene::Movement::walk);
    desktop::AppearanceOptions less = desktop::Appearance::shared().options();
    less.reduceMotion = true;
    // The report alone has to reach the office: unlike in the test above, nothing here calls
    // `applyMovement`.
    desktop::Appearance::shared().report(less);
    EXPECT_EQ(office->scene()->movement(), scene::Movement::cut);
    ASSERT_TRUE(office->scene()->lastPresentation());
    EXPECT_EQ(office->scene()->lastPresentation()->movement, scene::Movement::cut)
        << "the latest snapshot applied again";
    // The appearance is shared by the whole process, so the report is withdrawn; otherwise it
    // would carry over to tests that run later. The office must go back to walking without being
    // told.
    desktop::Appearance::shared().clearReport();
    EXPECT_EQ(office->scene()->movement(), scene::Movement::walk);
}

TEST_F(OfficeFixture, BarCarriesTheOfficeAndRendersOnlyChanges) {
    auto office = makeOffice();
    // The bar embeds the office when it is built and releases it when it is destroyed. It is given
    // the office by reference, so it is made after the office and goes first.
    auto bar = std::make_unique<StripController>(*office, defaults);
    EXPECT_TRUE(office->isEmbedded());
    const Snapshot snapshot = busyOffice();
    // The second call brings the same content and is skipped. New badges count as a change even
    // though the snapshot stays the same, which makes the second render.
    bar->update(snapshot, std::nullopt);
    bar->update(snapshot, std::nullopt);
    EXPECT_EQ(bar->renderCount(), 1u) << "an unchanged snapshot draws nothing";
    bar->setWatchBadges({{a, WatchBadge{"Watcher", {"codex"}, false}}});
    EXPECT_EQ(bar->renderCount(), 2u);

    office->update(snapshot);
    bar->show();
    EXPECT_TRUE(office->isVisible());
    EXPECT_EQ(bar->panel()->size(), QSize(576, 576 + 44));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // Both sides are last columns here, so no + 1 is needed: on an area 1920 wide from x 0 the
    // panel's last column is 1919 - 12 = 1907.
    EXPECT_EQ(bar->panel()->geometry().topRight(), QPoint(visible.right() - 12, visible.y() + 12));
    EXPECT_FALSE(bar->bar().officeSizeButton().isHidden());
    EXPECT_EQ(bar->bar().officeSizeButton().toolTip(), QStringLiteral("Compact Office"));
    savePng(*bar->panel(), "bar-over-office");

    // Without the office the panel shrinks from 576 by 620 to 300 by 44. Its top right corner is
    // what stays, so the left and bottom edges move.
    office->hide();
    EXPECT_FALSE(office->isVisible());
    EXPECT_EQ(bar->panel()->size(), QSize(300, 44));
    EXPECT_EQ(bar->panel()->geometry().topRight(), QPoint(visible.right() - 12, visible.y() + 12))
        << "the position's anchor stays";
    EXPECT_EQ(bar->bar().officeSizeButton().toolTip(), QStringLiteral("Show Office"));
    // One button steps through the sizes, and its tooltip names the next step: a hidden office
    // offers Show, a medium one Compact, a compact one Medium.
    bar->bar().officeSizeButton().click();
    EXPECT_TRUE(office->isVisible());

    bar->bar().officeSizeButton().click();
    EXPECT_EQ(office->viewSize(), OfficeViewSize::compact);
    EXPECT_EQ(bar->panel()->size(), QSize(256, 256 + 44));
    EXPECT_EQ(bar->bar().officeSizeButton().toolTip(), QStringLiteral("Medium Office"));

    // Destroying the bar frees the office, and the update that follows checks that it still works
    // with no host.
    bar.reset();
    EXPECT_FALSE(office->isEmbedded());
    office->update(snapshot);
}

TEST_F(OfficeFixture, BarStates) {
    auto office = makeOffice();
    auto bar = std::make_unique<StripController>(*office, defaults);
    // With the office hidden the panel is the bar alone, which the size check at the end relies
    // on.
    office->setPreferredHidden(true);
    office->hide();
    bar->show();
    const std::vector<std::pair<std::string, Snapshot>> states{
        {"bar-calm", fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::idle())})},
        {"bar-waits",
         fx::snapshot({fx::agent(a, fx::working(), 10, "claude"), fx::agent(b, fx::idle(), 10, "codex")},
                      {fx::approval(b, "r1", 400), fx::approval(a, "r2", 30)})},
        {"bar-errors", fx::snapshot({fx::agent(a, fx::errored()), fx::agent(b, fx::errored())})},
        {"bar-overflow",
         fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::working()), fx::agent(c, fx::working()),
                       fx::agent(d, fx::working()), fx::agent(e, fx::errored())},
                      {}, {}, OwnerStatus::away)},
    };
    // What each state's line holds: heads from the office's art, wait heads, the overflow count.
    const std::map<std::string, std::vector<std::size_t>> items{{"bar-calm", {1, 1, 0, 0, 0}},
                                                                {"bar-waits", {0, 0, 2, 0, 0}},
                                                                {"bar-errors", {1, 2, 0, 0, 0}},
                                                                {"bar-overflow", {1, 1, 0, 0, 1}}};
    // The names tie the two tables together: a state without an entry in `items` would make `at`
    // throw. In `bar-waits` two approvals give two wait heads and no plain head, though one agent
    // is working. In `bar-overflow` five agents give one plain head and one overflow item.
    for (const auto& [name, snapshot] : states) {
        bar->update(snapshot, std::nullopt);
        savePng(*bar->panel(), name);
        const std::optional<StripRoster> roster = bar->bar().roster();
        ASSERT_TRUE(roster) << name;
        // The slot is the item's index among the alternatives it can hold, so reordering those
        // alternatives would shift the expected counts.
        std::vector<std::size_t> counts(5, 0);
        for (const StripRoster::Item& item : roster->items)
            if (item.index() < counts.size()) ++counts[item.index()];
        EXPECT_EQ(counts, items.at(name)) << name << ": dividers, heads, wait heads, glyphs, overflow";
    }
    // The bar still holds the last state of the loop, the one whose owner is away.
    EXPECT_EQ(bar->content()->statusTell, "AWAY");
    EXPECT_EQ(bar->panel()->size(), QSize(300, 44));
    bar->bar().hideButton().click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(defaults->text("StripHidden"), "true");
}

TEST_F(OfficeFixture, TheTabOfEachEdgeCarriesTheWaitingCount) {
    for (FloatingPanelTuckEdge edge : allFloatingPanelTuckEdges) {
        const sg::Size size = tuckedTabSize(edge);
        std::vector<QImage> images;
        for (std::size_t waiting : {0u, 1u, 12u, 150u}) {
            // A new view for each count keeps one picture from depending on the count drawn before
            // it.
            StripTabView tab;
            tab.resize(static_cast<int>(size.width), static_cast<int>(size.height));
            tab.setEdge(edge);
            tab.setWaitingCount(waiting);
            images.push_back(tab.grab().toImage());
            if (waiting > 0)
                savePng(tab, "tab-" + std::string(rawValue(edge)) + "-" + std::to_string(waiting));
        }
        // Neighbours are compared: 0 with 1, 1 with 12 and 12 with 150. The tab for zero takes
        // part here, although no picture of it is saved.
        for (std::size_t i = 1; i < images.size(); ++i)
            EXPECT_NE(images[i], images[i - 1]) << rawValue(edge) << ": each count draws differently";
    }
}

TEST_F(OfficeFixture, WindowSnapsToWholeScales) {
    // Held as a shared pointer, which is also what the window controller is given; the test's own
    // share lets it question the office after the window is gone.
    std::shared_ptr<OfficePanelController> office = makeOffice();
    auto window = std::make_unique<WindowedModeController>(office, AppEdition::standard, defaults);
    EXPECT_TRUE(office->isWindowed());
    window->update(busyOffice(), std::nullopt);
    office->update(busyOffice());
    // Without a tray the shell adds its menu to the window: the snapping is of the content.
    window->menuBar()->addMenu(QStringLiteral("Glimagents"));
    window->show();
    EXPECT_TRUE(office->isVisible());
    // The window's exposure comes through the event loop and opens the render gate.
    QApplication::processEvents();
    EXPECT_FALSE(office->sceneView()->isPaused());
    for (int scale : {1, 2}) {
        // The menu bar takes height from the window and not from the content, so its height is
        // added to both the requested and the expected size.
        const int menu = window->menuBar()->height();
        // Asks for more than a whole scale needs. Leaving the menu out, scale 2 asks for 676 by
        // 680 and must end at 576 by 620: the room takes 2 x 288 = 576 both ways, and 44 of the
        // height remain beside it.
        window->resize(288 * scale + 100, 288 * scale + 44 + menu + 60);
        // The events are processed before the window's size is read, and once more before the
        // room's, so that resizing that goes through the event loop has happened by then.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(window->size(), QSize(288 * scale, 288 * scale + 44 + menu)) << scale;
        QApplication::processEvents();
        EXPECT_EQ(office->sceneView()->size(), QSize(288 * scale, 288 * scale))
            << "the room fills the window";
        savePng(*window, "windowed-office-" + std::to_string(scale) + "x");
    }
    window->setPaused(true);
    EXPECT_TRUE(window->pauseBanner().isVisible());
    // Closing hides the office and pauses its view. Destroying the controller, further down, is
    // what the test relies on to end the hosting.
    window->close();
    EXPECT_FALSE(office->isVisible());
    EXPECT_TRUE(office->sceneView()->isPaused());
    window.reset();
    EXPECT_FALSE(office->isWindowed());
}

}  // namespace
}  // namespace glim::app
