// The hot-key HUD under a real X server and window manager: it takes the keyboard when shown,
// and every way of sending it away hides it once.
#include "GlimDesktop/Floating/CompositingManager.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/tests/HudContentDouble.hpp"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace glim::app {
namespace {

using glim::testing::keepsHolding;
using glim::testing::settle;
using glim::testing::XvfbSession;

// This borrows the connection Qt itself uses, so raw requests made here are ordered with Qt's own
// and the connection must not be closed. The native interface exists only on the xcb platform.
xcb_connection_t* x11() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The first screen's root window, the parent that absolute positions are measured against.
xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
}

// Where the server has the window, whatever Qt last heard.
QRect onScreen(const QWidget& widget) {
    // Translating the window's own origin to the root gives its true position even after the
    // window manager has put it inside a frame. The call waits for the server's answer.
    auto* reply = xcb_translate_coordinates_reply(
        x11(), xcb_translate_coordinates(x11(), static_cast<xcb_window_t>(widget.winId()), root(), 0, 0),
        nullptr);
    // Only the position comes from the server; the size is still Qt's. If the window can't be
    // translated, the rectangle stays empty and the polling callers ask again.
    QRect placed;
    if (reply != nullptr) placed = QRect(QPoint(reply->dst_x, reply->dst_y), widget.size());
    // xcb hands replies over as malloc'ed memory, and freeing a null one does nothing.
    std::free(reply);
    return placed;
}

// Stands in for a compositing manager by owning its selection, as one does while it runs.
class CompositorSelection {
public:
    // A selection must be owned by a window, so this makes a 1 by 1 input-only one that is never
    // mapped and never shows.
    CompositorSelection() : window_(xcb_generate_id(x11())) {
        xcb_create_window(x11(), XCB_COPY_FROM_PARENT, window_, root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // By convention the selection's name ends in the screen number, here 0. The zero passed to
        // the intern request creates the atom if nobody has used the name yet.
        const char* name = "_NET_WM_CM_S0";
        auto* reply = xcb_intern_atom_reply(
            x11(), xcb_intern_atom(x11(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        selection_ = reply->atom;
        std::free(reply);
        xcb_set_selection_owner(x11(), window_, selection_, XCB_CURRENT_TIME);
        // xcb buffers requests, so without the flush the server might not know the new owner when
        // the running check asks from elsewhere.
        xcb_flush(x11());
    }
    // Gives the selection up while the window still exists, then flushes, so a check made right
    // after the scope ends finds no owner.
    ~CompositorSelection() {
        xcb_set_selection_owner(x11(), XCB_WINDOW_NONE, selection_, XCB_CURRENT_TIME);
        xcb_destroy_window(x11(), window_);
        xcb_flush(x11());
    }
    // A copy would release the selection and destroy the window a second time.
    CompositorSelection(const CompositorSelection&) = delete;
    CompositorSelection& operator=(const CompositorSelection&) = delete;

private:
    xcb_window_t window_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
};

// Drives a real HudController over a content double in the test's own process. The double records
// the calls made on it by name and in order, and the fixture counts dismissals, so a test can tell
// one hide from two.
class HudUnderOpenbox : public glim::testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (!sessionReady()) return;
        hud = std::make_unique<HudController>(content);
        hud->onDismiss = [this] { ++dismissals; };
    }

    // Waits for three separate things: the controller's own state, the server having exposed the
    // window, and Qt seeing the keyboard focus on it. Any of them may lag behind the others, so a
    // failure reports all three.
    bool showsWithKey() {
        const bool shown = settle([&] {
            return hud->isShown() && hud->panel()->windowHandle()->isExposed() &&
                   QGuiApplication::focusWindow() == hud->panel()->windowHandle();
        });
        if (!shown)
            ADD_FAILURE() << "shown " << hud->isShown() << ", exposed "
                          << hud->panel()->windowHandle()->isExposed() << ", focus on "
                          << QGuiApplication::focusWindow();
        return shown;
    }

    // Reads the double's call log, so the count covers the time since the log was last cleared.
    long closes() const {
        return std::count(content->calls.begin(), content->calls.end(), "surfaceDidClose");
    }

    std::shared_ptr<testing::HudContentDouble> content = std::make_shared<testing::HudContentDouble>();
    std::unique_ptr<HudController> hud;
    int dismissals = 0;
};

// The expected log is compared whole: opening has to come before taking focus, and a repeated call
// would fail the test too.
TEST_F(HudUnderOpenbox, ShowsTheCardInTheMiddleAndTakesTheKeyboard) {
    EXPECT_TRUE(content->autoDismissWhenEmptied);
    ASSERT_TRUE(hud->show());
    ASSERT_TRUE(showsWithKey()) << "the HUD must take the keyboard when it shows";
    EXPECT_TRUE(settle([&] { return content->view().hasFocus(); }));
    EXPECT_EQ(content->calls, (std::vector<std::string>{"surfaceDidOpen", "takeKeyFocus"}));
    EXPECT_FALSE(hud->panel()->isVeiled()) << "no compositing manager runs under Xvfb";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(settle([&] { return onScreen(*hud->panel()).center() == screen.center(); }))
        << "at " << onScreen(*hud->panel()).x() << ", " << onScreen(*hud->panel()).y();
    EXPECT_EQ(hud->panel()->size(), QSize(480, 300)) << "only the card, without a veil to cast a shadow on";
    EXPECT_FALSE(hud->panel()->mask().isEmpty()) << "cut to the card's rounded corners";
    EXPECT_EQ(dismissals, 0);
}

// Centred when it shows, then its top edge stays, so what is under the pointer stays there.
TEST_F(HudUnderOpenbox, TheCardFollowsItsViewAsItGrowsAndShrinksKeepingItsTop) {
    ASSERT_TRUE(hud->show());
    ASSERT_TRUE(showsWithKey());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The centred position must have settled first, or a place the window was only passing through
    // would become the reference for both heights.
    ASSERT_TRUE(settle([&] { return onScreen(*hud->panel()).center() == screen.center(); }));
    const QPoint shownAt = onScreen(*hud->panel()).topLeft();
    // One height is above the initial 300 and one below it. Centring again at 520 would raise the
    // top edge by (520 - 300) / 2 = 110 pixels, and the comparison with shownAt catches that.
    for (const int height : {520, 180}) {
        content->view().setFixedSize(480, height);
        EXPECT_TRUE(settle([&] {
            return hud->panel()->size() == QSize(480, height) && onScreen(*hud->panel()).topLeft() == shownAt;
        })) << height
            << " high: the panel is " << hud->panel()->height() << " high at " << onScreen(*hud->panel()).y();
    }
}

// The ways run one after another on the same HUD, so each round after the first also shows that a
// dismissed HUD can open again.
TEST_F(HudUnderOpenbox, EveryWayOfSendingItAwayHidesItOnce) {
    QWidget elsewhere;
    elsewhere.setWindowTitle("elsewhere");
    elsewhere.resize(200, 100);
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"the hot key again", [&] { hud->toggle(); }},
        {"the queue asks to close", [&] { content->requestClose(); }},
        {"another window takes the keyboard",
         [&] {
             elsewhere.show();
             elsewhere.activateWindow();
         }},
    };
    for (const auto& [way, sendAway] : ways) {
        SCOPED_TRACE(way);
        // The other window may still be up from an earlier round. Hiding it and clearing the
        // counters before the toggle keeps that round out of this one's results.
        elsewhere.hide();
        dismissals = 0;
        content->calls.clear();
        hud->toggle();
        ASSERT_TRUE(showsWithKey());
        sendAway();
        EXPECT_TRUE(settle([&] { return !hud->isShown(); }));
        // Hiding a window also takes the keyboard from it, which could trigger a late second
        // dismissal, so the count is watched for a while instead of being read once.
        EXPECT_TRUE(keepsHolding([&] { return dismissals == 1; }))
            << dismissals << " dismissals for one hide";
        EXPECT_EQ(closes(), 1);
        hud->hide();
        EXPECT_EQ(dismissals, 1) << "hiding a hidden HUD does nothing";
    }
}

TEST_F(HudUnderOpenbox, TheDetachedDetailPanelMayTakeTheKeyboard) {
    QWidget detached;
    detached.resize(300, 200);
    detached.show();
    // A widget has no window handle until its native window is created, hence the null check
    // before the exposure check.
    ASSERT_TRUE(settle([&] { return detached.windowHandle() && detached.windowHandle()->isExposed(); }));
    // The controller learns of the panel through its content, so this is set before the HUD shows
    // and before the focus moves.
    content->detachedPanel = detached.windowHandle();
    ASSERT_TRUE(hud->show());
    ASSERT_TRUE(showsWithKey());
    detached.activateWindow();
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == detached.windowHandle(); }));
    EXPECT_TRUE(keepsHolding([&] { return hud->isShown(); })) << "the detail panel keeps the HUD open";
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    EXPECT_TRUE(settle([&] { return !hud->isShown(); })) << "a window of another kind closes it";
    // One dismissal for the whole sequence means that moving the focus to the detail panel counted
    // for nothing.
    EXPECT_EQ(dismissals, 1);
}

// The log holds the selection attempt alone, so a refused request stops show() before the surface
// is told that it opened.
TEST_F(HudUnderOpenbox, ARequestTheQueueNoLongerHoldsShowsNothing) {
    content->holdsRequest = false;
    EXPECT_FALSE(hud->show(nullptr, PendingRequestID{ApprovalID{"a-1"}}));
    EXPECT_EQ(content->selected, PendingRequestID{ApprovalID{"a-1"}});
    EXPECT_FALSE(hud->isShown());
    EXPECT_EQ(content->calls, std::vector<std::string>{"selectRequest"});
}

TEST_F(HudUnderOpenbox, AnOpenDetailRailMovesTheCardLeft) {
    ASSERT_TRUE(hud->show());
    ASSERT_TRUE(showsWithKey());
    content->onDetailRailVisibilityChange(true);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Without a veil the panel is just the card, so the window itself has to move. On a screen
    // whose centre is at x = 639 the card's centre would settle at 393.
    EXPECT_TRUE(settle([&] { return onScreen(*hud->panel()).center().x() == screen.center().x() - 246; }))
        << "centre at " << onScreen(*hud->panel()).center().x();
    content->onDetailRailVisibilityChange(false);
    EXPECT_TRUE(settle([&] { return onScreen(*hud->panel()).center() == screen.center(); }));
}

TEST_F(HudUnderOpenbox, ACompositingManagerIsSeenByItsSelection) {
    EXPECT_FALSE(desktop::compositingManagerRunning());
    {
        CompositorSelection compositor;
        EXPECT_TRUE(desktop::compositingManagerRunning());
    }
    EXPECT_FALSE(desktop::compositingManagerRunning());
}

TEST_F(HudUnderOpenbox, WithACompositorTheVeilCoversTheScreenAndAClickOnItCloses) {
    // Has to exist before show(), since the panel is expected to be veiled as soon as it is up.
    CompositorSelection compositor;
    ASSERT_TRUE(hud->show());
    ASSERT_TRUE(showsWithKey());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(hud->panel()->isVeiled());
    EXPECT_TRUE(settle([&] { return onScreen(*hud->panel()) == screen; }))
        << "the veil covers the whole screen, panels included";
    content->onDetailRailVisibilityChange(true);
    // The veiled panel fills the screen and stays put, so the rail moves the card inside it. The
    // card's geometry within the panel then serves directly as a pointer position on the screen.
    const QRect card = hud->cardContainer()->geometry();
    EXPECT_EQ(card.center().x(), screen.center().x() - 246);
    XvfbSession::run({"xdotool", "mousemove", std::to_string(card.center().x()),
                      std::to_string(card.center().y()), "click", "1"});
    EXPECT_TRUE(keepsHolding([&] { return hud->isShown(); })) << "a click on the card keeps the HUD open";
    // The point 10, 10 is near the screen's corner, on the veil and away from the card.
    XvfbSession::run({"xdotool", "mousemove", "10", "10", "click", "1"});
    EXPECT_TRUE(settle([&] { return !hud->isShown(); })) << "a click on the veil closes it";
    EXPECT_EQ(dismissals, 1);
}

}  // namespace
}  // namespace glim::app
