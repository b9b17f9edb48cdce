// The floating bar under a real X server and window manager: where it appears, that it takes no
// focus, that it is on every workspace, and where a drag leaves it.
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbSession.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Office/SessionCardSource.hpp"
#include "Tinyquarter/Strip/StripController.hpp"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstring>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;
using glim::testing::settle;
using glim::testing::x11::atom;
using glim::testing::x11::onScreen;
using glim::testing::x11::root;

xcb_connection_t* x11() { return glim::testing::x11::connection(); }

std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* name, xcb_atom_t type) {
    auto* reply = xcb_get_property_reply(x11(), xcb_get_property(x11(), 0, window, atom(name), type, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply != nullptr && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

class FloatingBarUnderOpenbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (XvfbSession::missingTools())
            return;
        session_ = new glim::testing::XvfbSession;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        glim::testing::qtApplication();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    using XvfbSession = glim::testing::XvfbSession;

    void SetUp() override {
        if (const auto missing = XvfbSession::missingTools())
            GTEST_SKIP() << *missing;
        ASSERT_TRUE(session_ != nullptr && session_->ready()) << "Xvfb with openbox did not start";
        OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
        office = std::make_unique<OfficePanelController>(Configuration{}, std::string(GLIM_ART_BUILD_DIR),
                                                         std::move(dependencies));
        office->setPreferredHidden(true);
        bar = std::make_unique<StripController>(*office, defaults);
        office->hide();
        bar->update(fx::snapshot({fx::agent(fx::session("pi", "a"), fx::working())}), std::nullopt);
    }

    static inline glim::testing::XvfbSession* session_ = nullptr;
    sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-bar-x11-");
    std::shared_ptr<desktop::UserDefaults> defaults =
        std::make_shared<desktop::UserDefaults>(directory.path() + "/defaults.ini");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fx::baseDate);
    std::unique_ptr<OfficePanelController> office;
    std::unique_ptr<StripController> bar;
};

TEST_F(FloatingBarUnderOpenbox, ShowsAtTopRightOnEveryWorkspaceWithoutTakingFocus) {
    const auto activeBefore = cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    bar->show();
    ASSERT_TRUE(settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint topRight(visible.right() + 1 - 12 - 300, visible.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == topRight; }))
        << "at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y() << "; Qt says "
        << bar->panel()->geometry().x() << ", " << bar->panel()->geometry().y();
    EXPECT_EQ(bar->panel()->size(), QSize(300, 44));
    EXPECT_EQ(bar->panel()->placedGeometry().topLeft(), topRight);
    const auto window = static_cast<xcb_window_t>(bar->panel()->winId());
    EXPECT_EQ(cardinal(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), 0xFFFFFFFFu);
    EXPECT_EQ(cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW), activeBefore)
        << "showing the bar must not take the focus";
}

TEST_F(FloatingBarUnderOpenbox, ADropInTheUpperMiddleThirdGivesTopCentre) {
    bar->show();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()).y() == visible.y() + 12; }))
        << "at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    const QPoint grip = onScreen(*bar->panel()) + QPoint(14, 22);
    const QPoint drop = grip + QPoint(visible.center().x() - (onScreen(*bar->panel()).x() + 150), 200);
    const QPoint start = onScreen(*bar->panel());
    ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(grip.x()), std::to_string(grip.y())}), 0);
    ASSERT_TRUE(settle([&] { return QCursor::pos() == grip; }));
    XvfbSession::run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(settle([&] { return QApplication::mouseButtons().testFlag(Qt::LeftButton); }));
    XvfbSession::run({"xdotool", "mousemove", std::to_string(drop.x()), std::to_string(drop.y())});
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) != start; })) << "the bar follows the pointer";
    XvfbSession::run({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(settle([&] { return bar->position() == FloatingStripPosition::topCentre; }));
    EXPECT_EQ(defaults->text("StripPosition"), "topCentre");
    const QPoint topCentre(visible.x() + visible.width() / 2 - 150, visible.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == topCentre; }))
        << "snapped to " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
}

TEST_F(FloatingBarUnderOpenbox, ADragAcrossTheRightEdgeTucksItAndAClickOnTheTabBringsItBack) {
    bar->show();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(settle([&] { return bar->panel()->windowHandle() && bar->panel()->windowHandle()->isExposed(); }));
    const QPoint topRight(visible.right() + 1 - 12 - 300, visible.y() + 12);
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) == topRight; }));
    const QPoint grip = topRight + QPoint(14, 22);
    // The bar's centre 40 points past the right edge; the pointer itself stays on the screen.
    const QPoint drop = grip + QPoint(visible.right() + 1 + 40 - (topRight.x() + 150), 100);
    ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(grip.x()), std::to_string(grip.y())}), 0);
    ASSERT_TRUE(settle([&] { return QCursor::pos() == grip; }));
    XvfbSession::run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(settle([&] { return QApplication::mouseButtons().testFlag(Qt::LeftButton); }));
    XvfbSession::run({"xdotool", "mousemove", std::to_string(drop.x()), std::to_string(drop.y())});
    ASSERT_TRUE(settle([&] { return onScreen(*bar->panel()) != topRight; })) << "the bar follows the pointer";
    XvfbSession::run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(settle([&] { return bar->isTucked(); }));
    EXPECT_EQ(bar->tuckedEdge(), FloatingPanelTuckEdge::right);
    EXPECT_EQ(defaults->text("StripTuckedEdge"), "right");
    const QPoint tab(visible.right() + 1 - 42, visible.y() + 12);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == tab; }))
        << "the tab at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y()
        << ": 42 points on screen, the rest past the edge";
    EXPECT_EQ(bar->panel()->size(), QSize(50, 52));
    EXPECT_TRUE(bar->tab().isVisible());
    EXPECT_FALSE(bar->bar().isVisible());

    const QPoint onTab = tab + QPoint(21, 26);
    XvfbSession::run({"xdotool", "mousemove", std::to_string(onTab.x()), std::to_string(onTab.y()), "click", "1"});
    ASSERT_TRUE(settle([&] { return !bar->isTucked(); })) << "a click on the tab untucks the bar";
    EXPECT_EQ(defaults->text("StripTuckedEdge"), std::nullopt);
    EXPECT_TRUE(settle([&] { return onScreen(*bar->panel()) == topRight; }))
        << "back at " << onScreen(*bar->panel()).x() << ", " << onScreen(*bar->panel()).y();
    EXPECT_EQ(bar->panel()->size(), QSize(300, 44));
}

// A pane that is only a text field, to see where the keys go.
struct TypingPane final : OfficeSessionPane {
    void update(const PaneContent&, PaneCardActions) override {}
    void showStatus(const std::optional<std::string>&, NoticeTone) override {}
    void beginDenyWithReason() override {}
    void beginAlwaysAllow() override {}
    void setFloor(const std::optional<scene::FloorPatch>&) override {}
    QWidget& widget() override { return field; }

    QLineEdit field;
};

TEST_F(FloatingBarUnderOpenbox, ASelectedSessionsBarTakesTheKeyboardAndGivesItBack) {
    const SessionID session = fx::session("pi", "typed");
    auto pane = std::make_shared<TypingPane>();
    OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
    dependencies.cards = std::make_shared<SessionCardSource>();
    dependencies.pane = pane;
    OfficePanelController withPane(Configuration{}, std::string(GLIM_ART_BUILD_DIR), std::move(dependencies));
    StripController paneBar(withPane, defaults);
    const Snapshot snapshot = fx::snapshot({fx::agent(session, fx::working())});
    withPane.update(snapshot);
    paneBar.update(snapshot, std::nullopt);
    paneBar.show();
    withPane.show();
    ASSERT_TRUE(settle([&] { return paneBar.panel()->windowHandle() && paneBar.panel()->windowHandle()->isExposed(); }));
    EXPECT_NE(QGuiApplication::focusWindow(), paneBar.panel()->windowHandle()) << "shown without the keyboard";

    withPane.selectSession(session);
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == paneBar.panel()->windowHandle(); }))
        << "a selected session's pane takes the keyboard";
    EXPECT_TRUE(settle([&] { return pane->field.hasFocus(); }));
    XvfbSession::run({"xdotool", "type", "--delay", "20", "ok"});
    EXPECT_TRUE(settle([&] { return pane->field.text() == QStringLiteral("ok"); })) << "typed into the pane";

    withPane.selectSession(std::nullopt);
    EXPECT_FALSE(paneBar.panel()->acceptsKey());
    EXPECT_TRUE(paneBar.panel()->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        << "the bar gives the keyboard back and takes it no more";
    EXPECT_FALSE(pane->field.isVisible());
}

}  // namespace
}  // namespace glim::app
