// The floating bar under a real X server and window manager: where it appears, that it takes no
// focus, that it is on every workspace, and where a drag leaves it.
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Office/SessionCardSource.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Strip/StripController.hpp"
#include "Tinyquarter/Windowed/WindowedModeController.hpp"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;
using glim::testing::keepsHolding;
using glim::testing::settle;
using glim::testing::XvfbSession;
using glim::testing::x11::atom;
using glim::testing::x11::onScreen;
using glim::testing::x11::root;

// Shows the bar on a real X server, works it with xdotool as a user would, and compares the result
// with what the server holds. The helpers here query the server directly, because Qt may already
// report a place or size that it has only asked for. The fixture prepares a bar over a hidden
// office, with settings in a temporary folder and a clock that moves only by hand; a test shows
// the bar, waits until its window is exposed and then acts. Changes are awaited with settle(),
// while things that must not happen are watched for a while with keepsHolding().
xcb_connection_t* x11() {
    return glim::testing::x11::connection();
}

// Reads the first 32-bit value of a property. The type is a parameter, so this serves window
// identifiers such as _NET_ACTIVE_WINDOW as well as plain numbers. The result is empty when the
// property is missing, has another type, or the request fails.
std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* name, xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(x11(), xcb_get_property(x11(), 0, window, atom(name), type, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    // The length is in bytes, so 4 is one whole value. For a missing property or one of another
    // type the server still replies, but with no data, so testing the reply alone would not do.
    if (reply != nullptr && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
    // XCB hands the reply over to the caller to free. The value has been copied out by now, and
    // freeing null does nothing.
    std::free(reply);
    return value;
}

// Gives the size of the window itself, without the window manager's frame. If there is no reply
// the QSize stays at its default of -1 × -1, which equals no real size, so a comparison fails
// instead of passing by chance.
QSize sizeOnScreen(const QWidget& widget) {
    auto* reply = xcb_get_geometry_reply(
        x11(), xcb_get_geometry(x11(), static_cast<xcb_window_t>(widget.winId())), nullptr);
    QSize size;
    if (reply != nullptr) size = QSize(reply->width, reply->height);
    std::free(reply);
    return size;
}

// The bar is made but not shown, so a test can first take a reading, change a setting or build
// another bar. Each test has its own settings file, so an edge or position stored by one does not
// reach the next.
class FloatingBarUnderOpenbox : public glim::testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (!sessionReady()) return;
        OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
        // The art comes from the build folder, and the office stays hidden so that the bar is the
        // fixture's window on the screen.
        office = std::make_unique<OfficePanelController>(Configuration{}, std::string(GLIM_ART_BUILD_DIR),
                                                         std::move(dependencies));
        office->setPreferredHidden(true);
        bar = std::make_unique<StripController>(*office, defaults);
        office->hide();
        bar->update(fx::snapshot({fx::agent(fx::session("pi", "a"), fx::working())}), std::nullopt);
    }

    // Presses at `grip`, moves to `drop` and lets go there, as a user drags the bar.
    void drag(QPoint grip, QPoint drop) {
        // The place is noted before the press, so that the wait further down can tell when the bar
        // has begun to follow.
        const QPoint start = onScreen(*bar->panel());
        ASSERT_EQ(
            XvfbSession::run({"xdotool", "mousemove", std::to_string(grip.x()), std::to_string(grip.y())}),
            0);
        // Qt must have seen the pointer at the grip before the button goes down, and the button
        // down before the pointer moves on; otherwise the move might not be taken as a drag.
        ASSERT_TRUE(settle([&] { return QCursor::pos() == grip; }));
        XvfbSession::run({"xdotool", "mousedown", "1"});
        ASSERT_TRUE(settle([&] { return QApplication::mouseButtons().testFlag(Qt::LeftButton); }));
        XvfbSession::run({"xdotool", "mousemove", std::to_string(drop.x()), std::to_string(drop.y())});
        ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) != start; }))
            << "the bar follows the pointer";
        // Nothing waits for the release, so callers poll for the snap that follows. They also wrap
        // the call in ASSERT_NO_FATAL_FAILURE, since a failed assertion here returns from drag()
        // alone.
        XvfbSession::run({"xdotool", "mouseup", "1"});
    }

    // A bar made anew over `screens`, shown and exposed.
    void remakeBar(ScreenList screens = attachedScreens) {
        // The old controller goes first. Assigning straight over it would build the new one while
        // the old one still worked on the same office and settings.
        bar.reset();
        bar = std::make_unique<StripController>(*office, defaults, std::move(screens));
        bar->update(fx::snapshot({fx::agent(fx::session("pi", "a"), fx::working())}), std::nullopt);
        bar->show();
        ASSERT_TRUE(settle(
            [&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    }

    // The bar tucked into the right edge as a relaunch finds it.
    void tuckedRight() {
        // The edge is stored before the bar is remade, so the new controller finds it as it
        // starts. No drag is needed to get a tucked tab.
        defaults->setText("StripTuckedEdge", "right");
        remakeBar();
        // With a free area 1280 wide, right() is 1279 and the tab stands at 1279 + 1 - 42 = 1238,
        // leaving 42 points in view.
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_TRUE(settle([&] {
            return onScreen(*bar->panel()) == QPoint(visible.right() + 1 - 42, visible.y() + 12);
        })) << "the tab at "
            << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    }

    // The whole line must match, not a part of it, and only messages at notice level are looked
    // at.
    static bool logged(const glim::testing::CapturedLog& log, const std::string& line) {
        const auto lines = log.messages(sys::LogLevel::notice);
        return std::ranges::count(lines, line) > 0;
    }

    // The order of these members matters: the settings file lies in the folder, and the bar works
    // on the office. Destruction runs backwards, so the bar goes before the office and the folder
    // goes last.
    sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-bar-x11-");
    std::shared_ptr<desktop::UserDefaults> defaults =
        std::make_shared<desktop::UserDefaults>(directory.path() + "/defaults.ini");
    // Time stands still unless a test advances it, so limits on how often something happens can be
    // checked exactly.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fx::baseDate);
    std::unique_ptr<OfficePanelController> office;
    std::unique_ptr<StripController> bar;
};

TEST_F(FloatingBarUnderOpenbox, ShowsAtTopRightOnEveryWorkspaceWithoutTakingFocus) {
    // Read before the bar is shown, as the value that must still hold afterwards.
    const auto activeBefore = cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    bar->show();
    ASSERT_TRUE(
        settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // The bar is 300 wide and keeps 12 from the edges: in a free area 1280 wide its left side is
    // at 1280 - 12 - 300 = 968.
    const QPoint topRight(visible.right() + 1 - 12 - 300, visible.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == topRight; }))
        << "at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y() << "; Qt says "
        << bar->panel()->geometry().x() << ", " << bar->panel()->geometry().y();
    EXPECT_EQ(bar->panel()->size(), QSize(300, 44));
    EXPECT_EQ(bar->panel()->placedGeometry().topLeft(), topRight);
    const auto window = static_cast<xcb_window_t>(bar->panel()->winId());
    // In the window manager specification this value, with all bits set, means every desktop and
    // not a desktop number.
    EXPECT_EQ(cardinal(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), 0xFFFFFFFFu);
    EXPECT_EQ(cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW), activeBefore)
        << "showing the bar must not take the focus";
}

// Without a compositor the bar's rounded corners are its window shape: the screen shows through.
TEST_F(FloatingBarUnderOpenbox, TheBarsCornersAreRoundedAndItsPillIsOutlined) {
    // The away status is for the picture saved below, which is named after it.
    bar->update(fx::snapshot({fx::agent(fx::session("pi", "a"), fx::working())}, {}, {}, OwnerStatus::away),
                std::nullopt);
    bar->show();
    ASSERT_TRUE(
        settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint topLeft(visible.right() + 1 - 12 - 300, visible.y() + 12);
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) == topLeft; }));
    const QColor barColour(30, 31, 36);
    QImage shot;
    // An exposed window may not have been painted yet, so the grab is repeated until a point in
    // the middle of the top edge has the bar's colour. Grabbing window 0 takes the screen itself,
    // including what shows around the bar's shape.
    ASSERT_TRUE(settle([&] {
        QApplication::processEvents();
        shot = QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), 300, 44).toImage();
        return shot.pixelColor(150, 3) == barColour;
    })) << "the bar is drawn";
    const std::string directory = std::string(GLIM_BUILD_TREE) + "/test-output/office-panel";
    std::filesystem::create_directories(directory);
    EXPECT_TRUE(shot.save(QString::fromStdString(directory + "/bar-under-openbox-away.png"), "PNG"));
    // The last pixels of a 300 × 44 picture are 299 and 43. What lies behind the bar is not fixed,
    // so the corners are only required to differ from the bar's colour.
    for (const QPoint corner : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 43), QPoint(299, 43)})
        EXPECT_NE(shot.pixelColor(corner), barColour) << corner.x() << ", " << corner.y() << ": cut off";
    EXPECT_EQ(shot.pixelColor(10, 0), barColour) << "the straight edge past the corner is the bar's";
}

TEST_F(FloatingBarUnderOpenbox, ADropInTheUpperMiddleThirdGivesTopCentre) {
    bar->show();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(
        settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()).y() == visible.y() + 12; }))
        << "at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    // The grip is near the left end, halfway down the 44 points of the bar.
    const QPoint grip = onScreen(*bar->panel()) + QPoint(14, 22);
    const QPoint drop = grip + QPoint(visible.center().x() - (onScreen(*bar->panel()).x() + 150), 200);
    // The pointer travels as far as the bar's centre has to. With the bar at 968 its centre is
    // 1118 and the area's centre is 639, so it moves by -479, and 200 down. That leaves the bar's
    // top at 212, well inside the upper third of a screen 1024 high.
    ASSERT_NO_FATAL_FAILURE(drag(grip, drop));
    EXPECT_TRUE(settle([&] { return bar->position() == FloatingStripPosition::topCentre; }));
    EXPECT_EQ(defaults->text("StripPosition"), "topCentre");
    // Half of 1280 less half the bar's width: 640 - 150 = 490.
    const QPoint topCentre(visible.x() + visible.width() / 2 - 150, visible.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == topCentre; }))
        << "snapped to " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
}

TEST_F(FloatingBarUnderOpenbox, ADragAcrossTheRightEdgeTucksItAndAClickOnTheTabBringsItBack) {
    bar->show();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(
        settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    const QPoint topRight(visible.right() + 1 - 12 - 300, visible.y() + 12);
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) == topRight; }));
    const QPoint grip = topRight + QPoint(14, 22);
    // The bar's centre 40 points past the right edge; the pointer itself stays on the screen.
    const QPoint drop = grip + QPoint(visible.right() + 1 + 40 - (topRight.x() + 150), 100);
    // Worked through for 1280: the centre goes from 1118 to 1320, a move of 202, which takes the
    // pointer from 982 to 1184. The bar is thus over the edge although the pointer never is.
    ASSERT_NO_FATAL_FAILURE(drag(grip, drop));
    ASSERT_TRUE(settle([&] { return bar->isTucked(); }));
    EXPECT_EQ(bar->tuckedEdge(), FloatingPanelTuckEdge::right);
    EXPECT_EQ(defaults->text("StripTuckedEdge"), "right");
    const QPoint tab(visible.right() + 1 - 42, visible.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == tab; }))
        << "the tab at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y()
        << ": 42 points on screen, the rest past the edge";
    // The panel takes the tab's size: 50 wide with 42 in view leaves 8 points beyond the edge. The
    // same window holds both the tab and the bar, and shows one of them at a time.
    EXPECT_EQ(bar->panel()->size(), QSize(50, 52));
    EXPECT_TRUE(bar->tab().isVisible());
    EXPECT_FALSE(bar->bar().isVisible());

    // The click goes to the middle of the part in view, 42 / 2 across and 52 / 2 down.
    const QPoint onTab = tab + QPoint(21, 26);
    XvfbSession::run(
        {"xdotool", "mousemove", std::to_string(onTab.x()), std::to_string(onTab.y()), "click", "1"});
    ASSERT_TRUE(settle([&] { return !bar->isTucked(); })) << "a click on the tab untucks the bar";
    // Untucking removes the entry altogether, so the next start finds no edge to tuck into.
    EXPECT_EQ(defaults->text("StripTuckedEdge"), std::nullopt);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == topRight; }))
        << "back at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    EXPECT_EQ(bar->panel()->size(), QSize(300, 44));
}

TEST_F(FloatingBarUnderOpenbox, ASwitchOfWorkspaceRedrawsTheTuckedTabWhichStaysOnEveryWorkspace) {
    ASSERT_NO_FATAL_FAILURE(tuckedRight());
    const QPoint tab = onScreen(*bar->panel());
    // The capture begins once the tab is in place, so messages from tucking it are not mistaken
    // for the redraw.
    const glim::testing::CapturedLog log("strip");
    ASSERT_EQ(XvfbSession::run({"xdotool", "set_desktop", "1"}), 0);
    EXPECT_TRUE(settle([&] { return logged(log, "tucked tab redraw: workspace change"); }));
    // The redraw has been logged by now, so the server must already name the new workspace; this
    // is not polled.
    EXPECT_EQ(cardinal(root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL), 1u);
    EXPECT_TRUE(settle([&] {
        return bar->panel()->windowHandle()->isExposed() && onScreen(*bar->panel()) == tab;
    })) << "the tab at "
        << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    // The current workspace belongs to the X server and not to the fixture, so it is put back
    // before the test ends.
    ASSERT_EQ(XvfbSession::run({"xdotool", "set_desktop", "0"}), 0);
    EXPECT_TRUE(settle([&] { return cardinal(root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL) == 0u; }));
}

TEST_F(FloatingBarUnderOpenbox, WakingRedrawsAShownTabAndAHideInBetweenKeepsItHidden) {
    ASSERT_NO_FATAL_FAILURE(tuckedRight());
    const QPoint tab = onScreen(*bar->panel());
    {
        // The block ends this capture before the next begins, so the second part can compare its
        // whole list of messages.
        const glim::testing::CapturedLog log("strip");
        bar->systemDidWake();
        // The redraw is logged within the call itself, so no wait is needed. The raise comes
        // later, which is why the tab's place is then watched for a while.
        EXPECT_TRUE(logged(log, "tucked tab redraw: system wake"));
        EXPECT_TRUE(keepsHolding([&] { return bar->isVisible() && onScreen(*bar->panel()) == tab; }));
    }
    const glim::testing::CapturedLog log("strip");
    bar->systemDidWake();
    bar->hide();
    EXPECT_TRUE(keepsHolding([&] { return !bar->isVisible(); }))
        << "the pending raise after a wake must not bring back a hidden bar";
    // This third wake meets a hidden bar. The one line expected below comes from the wake just
    // before hide().
    bar->systemDidWake();
    EXPECT_EQ(log.messages(sys::LogLevel::notice), std::vector<std::string>{"tucked tab redraw: system wake"})
        << "a hidden bar is not redrawn";
}

TEST_F(FloatingBarUnderOpenbox, ATabComingBackIntoViewIsRedrawnAtMostOnceASecond) {
    ASSERT_NO_FATAL_FAILURE(tuckedRight());
    const glim::testing::CapturedLog log("strip");
    // Waiting for the window to be unexposed and then exposed again makes each half of the round
    // trip visible to the bar. Without the first wait, hiding and showing could run together and
    // no return would be noticed.
    const auto reappear = [&] {
        bar->hide();
        EXPECT_TRUE(settle([&] { return !bar->panel()->windowHandle()->isExposed(); }));
        bar->show();
        EXPECT_TRUE(settle([&] { return bar->panel()->windowHandle()->isExposed(); }));
    };
    const auto redraws = [&] {
        return std::ranges::count(log.messages(sys::LogLevel::notice),
                                  std::string("tucked tab redraw: occlusion visible"));
    };

    // Showing it at start-up drew it already.
    clock->advance(std::chrono::seconds(2));
    reappear();
    EXPECT_TRUE(settle([&] { return redraws() == 1; })) << "a return after a second is drawn";
    clock->advance(std::chrono::milliseconds(500));
    reappear();
    // That nothing is drawn cannot be awaited, so the count is watched for a while instead.
    EXPECT_TRUE(keepsHolding([&] { return redraws() == 1; })) << "half a second later it is not drawn again";
    // The times are 2.0 s drawn, 2.5 s skipped and now 3.2 s, which is 1.2 s after the last
    // drawing. It also shows that a skipped return does not restart the second: counted from 2.5
    // s, only 0.7 s would have passed.
    clock->advance(std::chrono::milliseconds(700));
    reappear();
    EXPECT_TRUE(settle([&] { return redraws() == 2; })) << "past a second it is";
}

// A dock along the right edge shrinks the work area: the tab follows the edge that moved in.
TEST_F(FloatingBarUnderOpenbox, AScreenChangeMovesTheTabToTheNewEdgeAndRedrawsIt) {
    ASSERT_NO_FATAL_FAILURE(tuckedRight());
    // The full screen is needed here, not the free area, because a strut is measured from the
    // screen's own edge.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const glim::testing::CapturedLog log("strip");
    xcb_connection_t* connection = x11();
    const xcb_window_t dock = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, dock, root(), screen.right() + 1 - 100, 0, 100,
                      static_cast<std::uint16_t>(screen.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    // Type and strut are both set before the window is mapped, so the window manager finds them
    // when it takes the window on. The type is an atom, passed by address as a list of one 32-bit
    // item.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, dock, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dockType);
    // The first four values reserve space at the left, right, top and bottom, and the rest are a
    // start and an end for each side. So 100 points are taken on the right, from row 0 down to the
    // last row of the screen.
    const std::uint32_t strut[12] = {0, 100, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(screen.height() - 1),
                                     0, 0,   0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, dock, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(connection, dock);
    // XCB only queues requests; without the flush the server might not see the dock while the test
    // waits for it.
    xcb_flush(connection);
    // The dock lives on the server and would narrow the work area for later tests, so removing it
    // also waits until the full width is back.
    const auto removeDock = [&] {
        xcb_destroy_window(connection, dock);
        xcb_flush(connection);
        settle(
            [&] { return QGuiApplication::primaryScreen()->availableGeometry().width() == screen.width(); });
    };
    // The outcome is kept and checked with EXPECT, here and below, so a failure still reaches
    // removeDock().
    const bool shrunk = settle([&] {
        return QGuiApplication::primaryScreen()->availableGeometry().width() == screen.width() - 100;
    });
    EXPECT_TRUE(shrunk) << "the work area did not shrink";
    // On a screen 1280 wide the new edge is at 1180, and the tab starts at 1180 - 42 = 1138.
    const QPoint tab(screen.right() + 1 - 100 - 42, screen.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == tab; }))
        << "the tab at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    EXPECT_TRUE(logged(log, "tucked tab redraw: screens changed"));
    removeDock();
}

TEST_F(FloatingBarUnderOpenbox, ASelectedSessionsPanelTakesTheKeysAndGivesThemBack) {
    bar->show();
    ASSERT_TRUE(
        settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    // A text field stands in for the selected session's pane.
    auto* pane = new QLineEdit(bar->panel());
    pane->setGeometry(10, 10, 100, 24);
    pane->show();
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("an editor"));
    editor.setGeometry(100, 300, 400, 300);
    editor.show();
    editor.activateWindow();
    const auto editorWindow = static_cast<xcb_window_t>(editor.winId());
    // The editor must really be the active window first, or the checks that it keeps the keys and
    // gets them back would prove nothing.
    ASSERT_TRUE(
        settle([&] { return cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW) == editorWindow; }));
    const auto barWindow = static_cast<xcb_window_t>(bar->panel()->winId());

    // Asking for the keys has no effect while the bar does not accept them. The active window is
    // watched for a while, since a wrong switch could come late.
    bar->makeKeyIfAccepting();
    EXPECT_TRUE(keepsHolding([&] {
        return cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW) == editorWindow;
    })) << "the bar takes no keys until its pane asks";

    // Two separate steps: the first allows the bar to take the keys, the second actually asks for
    // them.
    bar->setAcceptsKey(true);
    bar->makeKeyIfAccepting();
    ASSERT_TRUE(settle([&] { return cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW) == barWindow; }));
    // A field gets real key presses only when its window is active, so the focus is set after the
    // bar has become the active window.
    pane->setFocus();
    ASSERT_TRUE(settle([&] { return pane->hasFocus(); }));
    ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "20", "yes"}), 0);
    EXPECT_TRUE(settle([&] { return pane->text() == "yes"; })) << "typed: " << pane->text().toStdString();

    // Withdrawing the permission is enough to hand the keys over; the bar is not hidden for it.
    bar->setAcceptsKey(false);
    EXPECT_TRUE(settle([&] {
        return cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW) == editorWindow;
    })) << "the keys go back to the window that had them";
    EXPECT_TRUE(bar->isVisible());
}

// Xvfb has one screen: two halves of it stand in for two displays.
TEST_F(FloatingBarUnderOpenbox, TheBarKeepsToItsPinnedScreenAndADropPinsAnother) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect left(0, 0, 640, 1024);
    const QRect right(640, 0, 640, 1024);
    // Each entry has a name, the whole half, and the part of it that lies in the free area.
    std::vector<ScreenFrame> screens{{"LEFT", left, left & available}, {"RIGHT", right, right & available}};
    // The list is captured by reference, so taking a screen out below is seen the next time the
    // bar asks, without making a new bar.
    const auto attached = [&] { return screens; };
    // Stored before the bar is remade, so that it starts on the right half: 1280 - 12 - 300 = 968.
    defaults->setText("StripScreen", "RIGHT");
    ASSERT_NO_FATAL_FAILURE(remakeBar(attached));
    const int top = available.y() + 12;
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == QPoint(1280 - 12 - 300, top); }))
        << "at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();

    // Changing the list tells nobody, so screensChanged() has to follow. The bar then goes to the
    // same corner of the left half, at 640 - 12 - 300 = 328.
    screens.pop_back();
    bar->screensChanged();
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == QPoint(640 - 12 - 300, top); }))
        << "on the primary while its screen is away, at " << onScreen(*bar->panel()).x();
    // The pin is kept while its screen is away; overwriting it would leave the bar with no screen
    // to go back to.
    EXPECT_EQ(defaults->text("StripScreen"), "RIGHT");
    screens.push_back({"RIGHT", right, right & available});
    bar->screensChanged();
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) == QPoint(1280 - 12 - 300, top); }))
        << "back on its screen, at " << onScreen(*bar->panel()).x();

    const QPoint grip = onScreen(*bar->panel()) + QPoint(14, 22);
    // The grip is 14 in and 22 down, so letting go at (50, 150) leaves the bar at (36, 128) with
    // its centre at (186, 150). That is on the left half and within its first third of 213, hence
    // top left.
    ASSERT_NO_FATAL_FAILURE(drag(grip, QPoint(50, 150)));
    EXPECT_TRUE(settle([&] { return defaults->text("StripScreen") == std::optional<std::string>("LEFT"); }));
    EXPECT_EQ(bar->position(), FloatingStripPosition::topLeft);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == QPoint(12, top); }))
        << "at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
}

// The room is 288 points square under a 44-point bar; the window starts at twice that. Openbox
// rounds down to the size increments where the window itself rounds to the nearest scale: the
// sizes asked for here agree on both, and each changes the size, so a request that has not been
// handled yet cannot pass for one that has.
TEST_F(FloatingBarUnderOpenbox, AResizeOfTheOfficeWindowSnapsToAWholeScale) {
    // The fixture's bar is not part of this test, so it goes before the office gets a window of
    // its own.
    bar.reset();
    OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
    auto windowed = std::make_shared<OfficePanelController>(Configuration{}, std::string(GLIM_ART_BUILD_DIR),
                                                            std::move(dependencies));
    WindowedModeController window(windowed, AppEdition::standard, defaults);
    window.show();
    ASSERT_TRUE(settle([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const std::string id = std::to_string(window.winId());
    struct Case {
        int width, height;
        QSize snapped;
    };
    // The width is a multiple of 288 and the height the same multiple plus 44. So 300 × 340 gives
    // scale 1, 880 × 920 gives scale 3 (864 and 864 + 44), and 700 × 700 gives scale 2 (576 and
    // 576 + 44).
    for (const Case& each :
         {Case{300, 340, {288, 332}}, Case{880, 920, {864, 908}}, Case{700, 700, {576, 620}}}) {
        // A zero exit means that xdotool has sent the request, not that the window has its new
        // size.
        ASSERT_EQ(XvfbSession::run(
                      {"xdotool", "windowsize", id, std::to_string(each.width), std::to_string(each.height)}),
                  0);
        // The server's size too: a correction Qt has asked for is not done until it lands.
        EXPECT_TRUE(settle([&] {
            return window.size() == each.snapped && sizeOnScreen(window) == each.snapped;
        })) << each.width
            << " × " << each.height << " ended at " << window.width() << " × " << window.height()
            << ", on the server " << sizeOnScreen(window).width() << " × " << sizeOnScreen(window).height();
    }
}

// A pane that is only a text field, to see where the keys go.
struct TypingPane final : OfficeSessionPane {
    // The interface must be filled in for the controller to accept this pane, but what it is told
    // makes no difference here, so these do nothing.
    void update(const PaneContent&, PaneCardActions) override {}
    void showStatus(const std::optional<std::string>&, NoticeTone) override {}
    void beginDenyWithReason() override {}
    void beginAlwaysAllow() override {}
    void setFloor(const std::optional<scene::FloorPatch>&) override {}
    QWidget& widget() override { return field; }
    void setExplanations(Explanations*) override {}
    void setWatch(PaneWatch*) override {}

    // The field is a plain member, so the pane owns it and the test can read its text and focus
    // directly.
    QLineEdit field;
};

TEST_F(FloatingBarUnderOpenbox, ASelectedSessionsBarTakesTheKeyboardAndGivesItBack) {
    const SessionID session = fx::session("pi", "typed");
    auto pane = std::make_shared<TypingPane>();
    OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
    // Cards and pane have to be set before the dependencies are moved into the controller on the
    // next lines. The test keeps its own pointer to the pane to look at the field later.
    dependencies.cards = std::make_shared<SessionCardSource>();
    dependencies.pane = pane;
    OfficePanelController withPane(Configuration{}, std::string(GLIM_ART_BUILD_DIR), std::move(dependencies));
    // Declared after the office it works on, so it is destroyed before it.
    StripController paneBar(withPane, defaults);
    const Snapshot snapshot = fx::snapshot({fx::agent(session, fx::working())});
    // Office and bar get the same snapshot, so the session selected below is one that both have
    // been told of.
    withPane.update(snapshot);
    paneBar.update(snapshot, std::nullopt);
    paneBar.show();
    withPane.show();
    ASSERT_TRUE(settle(
        [&] { return paneBar.panel()->windowHandle() && paneBar.panel()->windowHandle()->isExposed(); }));
    EXPECT_NE(QGuiApplication::focusWindow(), paneBar.panel()->windowHandle())
        << "shown without the keyboard";

    // The test calls neither setAcceptsKey() nor makeKeyIfAccepting(): selecting the session has
    // to lead to both by itself.
    withPane.selectSession(session);
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == paneBar.panel()->windowHandle(); }))
        << "a selected session's pane takes the keyboard";
    EXPECT_TRUE(settle([&] { return pane->field.hasFocus(); }));
    XvfbSession::run({"xdotool", "type", "--delay", "20", "ok"});
    EXPECT_TRUE(settle([&] { return pane->field.text() == QStringLiteral("ok"); })) << "typed into the pane";

    withPane.selectSession(std::nullopt);
    // Giving up the keys takes effect within the call, in the panel and in its window flags, so
    // neither is polled.
    EXPECT_FALSE(paneBar.panel()->acceptsKey());
    EXPECT_TRUE(paneBar.panel()->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        << "the bar gives the keyboard back and takes it no more";
    EXPECT_FALSE(pane->field.isVisible());
}

// The office's own pane, answering from the keyboard of a real X server.
TEST_F(FloatingBarUnderOpenbox, TheSelectedSessionsPaneAnswersWithItsKeys) {
    const SessionID session = fx::session("claude-code", "blocked");
    auto pane = std::make_shared<SessionPaneView>();
    // The pane takes its time from the manual clock, so the ages it shows do not depend on when
    // the test runs.
    pane->now = [this] { return clock->now(); };
    OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
    dependencies.cards = std::make_shared<SessionCardSource>();
    dependencies.pane = pane;
    OfficePanelController withPane(Configuration{}, std::string(GLIM_ART_BUILD_DIR), std::move(dependencies));
    StripController paneBar(withPane, defaults);
    // The callbacks below write down what the keys cause, in order. The presses wait for this list
    // to grow, and its whole content is compared at the end.
    std::vector<std::string> heard;
    withPane.decisions.onDecide = [&](const SessionID&, const ApprovalDecision& decision) {
        heard.push_back(std::holds_alternative<ApprovalDecision::Approve>(decision.value) ? "approve"
                                                                                          : "deny");
    };
    withPane.decisions.onAnswer = [&](const SessionID&, const DecisionRouter::AnswerOperation& operation) {
        if (const auto* choose = std::get_if<DecisionRouter::Choose>(&operation))
            heard.push_back("choose " + std::to_string(choose->option));
        if (std::holds_alternative<DecisionRouter::Submit>(operation)) heard.push_back("submit");
    };
    // The request for a rule is answered with "unavailable", so `done` gets its reply without a
    // rule being stored. What counts here is the match that the keys picked.
    withPane.decisions.onAlwaysAllow = [&](const PendingRequest&, ApprovalRuleMatch match, auto done) {
        heard.push_back(match == ApprovalRuleMatch::prefix ? "rule prefix" : "rule exact");
        done(DecisionRouter::unavailable(PendingRequest{}));
    };
    const Snapshot snapshot = fx::snapshot({fx::agent(session, fx::working())});
    withPane.update(snapshot);
    paneBar.update(snapshot, std::nullopt);
    paneBar.show();
    withPane.show();
    withPane.selectSession(session);
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == paneBar.panel()->windowHandle(); }));

    const std::string command = "npm test -- --watch=false";
    const ApprovalRequest approval{.id = {"a1"},
                                   .session = session,
                                   .operation = command,
                                   .shellCommand = command,
                                   .requestedAt = fx::baseDate,
                                   .answerable = true};
    // The rule context gives the pane a repository, a harness and a command to build a rule from,
    // which the "a" key further down needs.
    const QueueItem item{.request = {approval},
                         .risk = OperationRisk::low,
                         .canResolveHere = true,
                         .ruleContext = ApprovalRuleContext{.repository = "file:///work/app",
                                                            .harness = session.harness,
                                                            .command = *RuleCommand::normalized(command)}};
    // Each key waits for what it does before the next goes.
    const auto press = [&](const char* key, const std::function<bool()>& done) {
        ASSERT_EQ(XvfbSession::run({"xdotool", "key", key}), 0);
        EXPECT_TRUE(settle(done)) << "after " << key;
    };
    const auto heardAll = [&](std::size_t count) {
        // The count is copied because the returned function outlives this call, while the list is
        // held by reference so that each poll sees its present length.
        return [&heard, count] { return heard.size() >= count; };
    };
    // The screen as the user sees it, for a person to judge.
    const auto shoot = [](const std::string& name) {
        // The condition is always true, so this simply lets events run for a while and the pane
        // finish painting before the grab.
        keepsHolding([] { return true; });
        const std::filesystem::path folder = std::filesystem::path(GLIM_BUILD_TREE) / "screenshots";
        std::filesystem::create_directories(folder);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString((folder / name).string()),
                                                             "PNG");
    };
    withPane.showApproval(item, {}, {}, {});
    ASSERT_TRUE(settle([&] { return pane->request().has_value(); }));
    shoot("office-pane-approval.png");
    // The request stays on the pane after "y", because nothing here takes it away. So "a", "2" and
    // Return go on to act on the same one: open the rule choice, pick the prefix match and confirm
    // it.
    press("y", heardAll(1));
    press("a", [&] { return pane->rule().isChoosing(); });
    press("2", [&] { return pane->rule().chosenMatch() == ApprovalRuleMatch::prefix; });
    press("Return", heardAll(2));

    InputRequest question{.id = {"q1"}, .session = session, .requestedAt = fx::baseDate, .answerable = true};
    question.questions = {
        {.id = "db", .prompt = "Which database?", .options = {{.label = "Postgres"}, {.label = "SQLite"}}}};
    // The question replaces the approval in the same pane, and the wait makes sure that the next
    // keys go to the question.
    withPane.showApproval(QueueItem{.request = {question}, .canResolveHere = true}, {}, {}, {});
    ASSERT_TRUE(settle([&] { return pane->request() && pane->request()->isQuestion(); }));
    // The cursor starts at option 0, so one step down puts it on SQLite. Return then reports
    // "choose 1", as options count from zero.
    press("j", [&] { return pane->questionForm().cursor() == 1; });
    shoot("office-pane-question.png");
    press("Return", heardAll(3));
    // With an option chosen, this key is heard as a submit and not as another choice.
    press("1", heardAll(4));
    EXPECT_EQ(heard, (std::vector<std::string>{"approve", "rule prefix", "choose 1", "submit"}));
}

}  // namespace
}  // namespace glim::app
