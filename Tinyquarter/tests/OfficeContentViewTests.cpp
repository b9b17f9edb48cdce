/*
 * Checks how the office's content view places its status picker and hover card, and how it turns
 * raw mouse events into hovers, clicks and window drags. The placement functions are tested as
 * plain arithmetic over tables of cases, with y growing upwards. The view itself runs in a real
 * window with made-up hit tests: synthetic events go in through `send`, and the view's callbacks
 * fill vectors and counters. The events are delivered synchronously, so a test can check the
 * results right after sending.
 */
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/Office/HoverCardPlacement.hpp"
#include "Tinyquarter/Office/OfficeContentView.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;

const SessionID a = fx::session("claude-code", "a");
const SessionID b = fx::session("codex", "b");

// The picker is 150 by 128, centred on the point, with its top 10 under it: for {300, 400} the
// origin is 300 - 75 = 225 and 400 - 10 - 128 = 262. At y 100 that would give -38, so it goes 10
// above the point instead, at 110.
TEST(StatusPickerFrame, OpensBelowThePointElseAboveAndKeepsInsideTheRoom) {
    const sg::Rect room{{0, 0}, {576, 576}};
    struct Case {
        const char* name;
        sg::Point point;
        sg::Rect room;
        sg::Point origin;
    };
    // Sideways the frame is held 6 inside the room: x 20 would give -55 and becomes 6, x 570 would
    // give 495 and becomes 576 - 6 - 150 = 420. In the room 200 high, a picker at 110 would end at
    // 238, so it drops to 200 - 6 - 128 = 66. The last case rounds 225.5 up and 262.4 down.
    const Case cases[] = {
        {"below the point, centred", {300, 400}, room, {225, 262}},
        {"near the bottom: above", {300, 100}, room, {225, 110}},
        {"near the bottom and the top: 6 below the top", {300, 100}, {{0, 0}, {576, 200}}, {225, 66}},
        {"near the left side", {20, 400}, room, {6, 262}},
        {"near the right side", {570, 400}, room, {420, 262}},
        {"a room that starts beside the pane", {470, 400}, {{460, 0}, {576, 576}}, {466, 262}},
        {"halves round", {300.5, 400.4}, room, {226, 262}},
    };
    for (const Case& c : cases) {
        const sg::Rect frame = statusPickerFrame(c.point, c.room);
        EXPECT_EQ(frame.origin, c.origin) << c.name;
        EXPECT_EQ(frame.size, (sg::Size{150, 128})) << c.name;
    }
}

// What a card describes: 20 wide and 30 high, its top centre at `top`.
sg::Rect describedAt(sg::Point top) {
    // The origin is the lower left corner: {300, 200} gives a box from x 290 to 310 and y 170 to
    // 200.
    return {{top.x - 10, top.y - 30}, {20, 30}};
}

// The card is centred over the top point with a gap of 2: 300 - 100 = 200 and 200 + 2 = 202. It
// keeps 8 from the room's sides, so x stays between 8 and 576 - 8 - 200 = 368. A room 150 wide
// narrows it to 134. In one 10 wide the width stops at 0, and the right-hand limit, 10 - 8 = 2,
// wins over the left-hand 8.
TEST(HoverCardPlacement, StandsAboveWhatItDescribesInsideTheRoomAndBelowWhereTheScreenEnds) {
    const sg::Rect room{{0, 0}, {576, 576}};
    const sg::Size card{200, 80};
    struct Case {
        const char* name;
        sg::Point top;
        sg::Rect room;
        std::optional<sg::Rect> screen;
        HoverCardPlacement placed;
    };
    // The screen decides the side. The card ends at 202 + 80 = 282: a screen ending there still
    // takes it above, one ending at 281 sends it below, to 170 - 2 - 80 = 88. On a screen from 100
    // to 280 neither side fits; above offers 78 and below 68, so the card stays above, pushed down
    // to 200. On one from 150 to 210 below wins by 18 to 8, and the card's top is held at 210,
    // giving 130.
    const Case cases[] = {
        {"centred above", {300, 200}, room, std::nullopt, {{{200, 202}, card}, PointerEdge::bottom}},
        {"at the left edge", {40, 200}, room, std::nullopt, {{{8, 202}, card}, PointerEdge::bottom}},
        {"at the right edge", {570, 200}, room, std::nullopt, {{{368, 202}, card}, PointerEdge::bottom}},
        {"narrower room: narrowed card",
         {100, 200},
         {{0, 0}, {150, 150}},
         std::nullopt,
         {{{8, 202}, {134, 80}}, PointerEdge::bottom}},
        {"no room at all",
         {5, 35},
         {{0, 0}, {10, 10}},
         std::nullopt,
         {{{2, 37}, {0, 80}}, PointerEdge::bottom}},
        {"a room beside a wide pane",
         {470, 200},
         {{460, 0}, {576, 576}},
         std::nullopt,
         {{{468, 202}, card}, PointerEdge::bottom}},
        {"room above on the screen",
         {300, 200},
         room,
         sg::Rect{{0, 0}, {1000, 282}},
         {{{200, 202}, card}, PointerEdge::bottom}},
        {"the screen ends above: below, pointer on top",
         {300, 200},
         room,
         sg::Rect{{0, 0}, {1000, 281}},
         {{{200, 88}, card}, PointerEdge::top}},
        {"room on neither side: the side with more, inside the screen",
         {300, 200},
         room,
         sg::Rect{{0, 100}, {1000, 180}},
         {{{200, 200}, card}, PointerEdge::bottom}},
        {"a screen lower than the card keeps the card's top on it",
         {300, 200},
         room,
         sg::Rect{{0, 150}, {1000, 60}},
         {{{200, 130}, card}, PointerEdge::top}},
        {"the screen's left edge",
         {300, 200},
         room,
         sg::Rect{{250, 0}, {1000, 1000}},
         {{{250, 202}, card}, PointerEdge::bottom}},
        {"the screen's right edge",
         {300, 200},
         room,
         sg::Rect{{0, 0}, {350, 1000}},
         {{{150, 202}, card}, PointerEdge::bottom}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hoverCardPlacement(describedAt(c.top), card, c.room, c.screen), c.placed) << c.name;
}

// A content view over a made-up room: a at the left, b in the middle, the owner at the bottom.
struct ContentViewTest : ::testing::Test {
    ContentViewTest() {
        window.resize(576, 576);
        // The window is the view's Qt parent and deletes it, so the fixture keeps a bare pointer.
        view = new OfficeContentView(&window);
        view->resize(576, 576);
        // These points are Qt's, with y growing downwards. No character is found past y 400, which
        // leaves the strip past 500 to the owner alone.
        view->sessionAtPoint = [](QPointF p) -> std::optional<SessionID> {
            if (p.y() > 400) return std::nullopt;
            if (p.x() < 100) return a;
            if (p.x() < 200) return b;
            return std::nullopt;
        };
        view->ownerAtPoint = [](QPointF p) { return p.y() > 500; };
        view->anchorForHoverTarget = [](const OfficeHoverTarget& target, std::optional<QPointF>) {
            return target.isOwner() ? QRectF(290, 520, 20, 30) : QRectF(40, 300, 20, 30);
        };
        view->onHover = [this](const std::optional<OfficeHoverTarget>& target, QRectF described) {
            hovers.emplace_back(target, described);
        };
        view->onSessionClick = [this](const SessionID& session) { clicks.push_back(session.native); };
        view->onOwnerClick = [this](QPointF) { ++ownerClicks; };
        view->onDragEnd = [this] { ++dragEnds; };
        window.move(100, 100);
        window.show();
        QApplication::processEvents();
    }

    // The pointer's screen position is taken from where the view was at the press: a dragged
    // window moves under a pointer that does not.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        // A press, a bare move and a release take the view's current place; a move with the button
        // held reuses the stored one. Otherwise a window that had followed the pointer by 5 would
        // add those 5 to the next screen position.
        if (type == QEvent::MouseButtonPress || held == Qt::NoButton)
            screenOrigin = view->mapToGlobal(QPointF(0, 0));
        QMouseEvent event(type, at, at, screenOrigin + at, button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void moveTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void dragTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view, &event);
    }

    // Declared before `window` because members are built in order and a QWidget needs the
    // application to exist.
    QApplication& application = glim::testing::qtApplication();
    // Frameless as the floating panels are.
    QWidget window{nullptr, Qt::FramelessWindowHint};
    OfficeContentView* view = nullptr;
    std::vector<std::pair<std::optional<OfficeHoverTarget>, QRectF>> hovers;
    std::vector<std::string> clicks;
    int ownerClicks = 0;
    int dragEnds = 0;
    QPointF screenOrigin;
};

TEST_F(ContentViewTest, OneHoverPerChangeOfTarget) {
    moveTo({20, 300});
    moveTo({60, 310});
    ASSERT_EQ(hovers.size(), 1u) << "moving within a character reports nothing";
    EXPECT_EQ(hovers[0].first, OfficeHoverTarget::character(a));
    EXPECT_EQ(hovers[0].second, QRectF(40, 300, 20, 30)) << "describing the character";
    EXPECT_TRUE(view->pointingAtCharacter());
    moveTo({150, 300});
    ASSERT_EQ(hovers.size(), 2u) << "straight from one character to another: one report";
    EXPECT_EQ(hovers[1].first, OfficeHoverTarget::character(b));
    moveTo({300, 520});
    EXPECT_EQ(hovers.back().first, OfficeHoverTarget::owner());
    moveTo({300, 300});
    EXPECT_EQ(hovers.back().first, std::nullopt);
    EXPECT_EQ(hovers.back().second, QRectF(300, 300, 0, 0))
        << "nothing under the pointer: the pointer itself";
    EXPECT_FALSE(view->pointingAtCharacter());

    moveTo({20, 300});
    leave();
    EXPECT_EQ(hovers.back(), (std::pair<std::optional<OfficeHoverTarget>, QRectF>{std::nullopt, QRectF()}));
    EXPECT_FALSE(view->pointingAtCharacter());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    const std::size_t before = hovers.size();
    leave();
    EXPECT_EQ(hovers.size(), before) << "leaving twice reports once";
}

TEST_F(ContentViewTest, AClickIsAPressAndReleaseOnTheSameThingWithoutADrag) {
    press({20, 300});
    release({60, 300});
    EXPECT_EQ(clicks, std::vector<std::string>{"a"});

    press({20, 300});
    release({150, 300});
    EXPECT_EQ(clicks.size(), 1u) << "released over another character";

    press({300, 520});
    release({310, 530});
    EXPECT_EQ(ownerClicks, 1);
    press({300, 520});
    release({300, 300});
    EXPECT_EQ(ownerClicks, 1) << "released away from the owner";

    const QPoint origin = window.pos();
    press({20, 300});
    // Both moves are measured from the press at {20, 300}: the window is first off by (5, 5), then
    // by (10, 0), so the steps do not add up.
    dragTo({25, 305});
    dragTo({30, 300});
    release({30, 300});
    EXPECT_EQ(window.pos(), origin + QPoint(10, 0)) << "the panel follows the pointer";
    EXPECT_EQ(dragEnds, 1);
    EXPECT_EQ(clicks.size(), 1u) << "a drag is no click";

    view->windowDragEnabled = false;
    const QPoint placed = window.pos();
    press({20, 300});
    // x 40 is still over `a`, so with dragging off the same press, move and release count as a
    // click.
    dragTo({40, 300});
    release({40, 300});
    EXPECT_EQ(window.pos(), placed) << "in the office window the window manager moves it";
    EXPECT_EQ(dragEnds, 1);
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(ContentViewTest, ThePickerStacksItsRowsAndHandsTheChoiceOnOnce) {
    std::vector<OwnerStatus> chosen;
    view->showStatusPicker(OwnerStatus::busy, [&](OwnerStatus status) { chosen.push_back(status); },
                           {300, 400}, {{0, 0}, {576, 576}});
    OwnerStatusPicker* picker = view->statusPicker();
    ASSERT_NE(picker, nullptr);
    // `flippedRect` turns Qt's top-down rectangle into a bottom-up one within the given height: Qt
    // y 186 becomes 576 - 186 - 128 = 262.
    EXPECT_EQ(flippedRect(QRectF(picker->geometry()), 576), QRectF(225, 262, 150, 128));
    std::vector<double> rows;
    for (OwnerStatus status : allOwnerStatuses) {
        // Rows are found by object name, which is the status's text. Their y values fall by 24
        // from one status to the next, so the first status sits highest.
        auto* row = picker->findChild<OwnerStatusRow*>(QString::fromUtf8(toString(status).data()));
        ASSERT_NE(row, nullptr) << toString(status);
        EXPECT_EQ(row->isChecked(), status == OwnerStatus::busy);
        rows.push_back(flippedRect(QRectF(row->geometry()), 128).y());
    }
    EXPECT_EQ(rows, (std::vector<double>{78, 54, 30, 6}));
    EXPECT_EQ(picker->findChild<OwnerStatusRow*>(QStringLiteral("away"))->text(), QStringLiteral("Away"));

    moveTo({20, 300});
    EXPECT_TRUE(hovers.empty()) << "no hover while the picker is open";
    picker->findChild<OwnerStatusRow*>(QStringLiteral("away"))->click();
    EXPECT_EQ(chosen, std::vector<OwnerStatus>{OwnerStatus::away});
    EXPECT_EQ(view->statusPicker(), nullptr);
}

TEST_F(ContentViewTest, APressWhileThePickerIsOpenOnlyClosesIt) {
    int chosen = 0;
    view->showStatusPicker(OwnerStatus::available, [&](OwnerStatus) { ++chosen; }, {300, 60},
                           {{0, 0}, {576, 576}});
    ASSERT_NE(view->statusPicker(), nullptr);
    // y 520 counts as the owner here, so this press and release would be an owner click if no
    // picker were open.
    press({300, 520});
    release({300, 520});
    EXPECT_EQ(view->statusPicker(), nullptr);
    EXPECT_EQ(ownerClicks, 0) << "the owner's press closed the picker and nothing reopens it";
    EXPECT_EQ(chosen, 0);
}

}  // namespace
}  // namespace glim::app
