// The queue popover under a real X server and window manager: it drops from the tray icon's
// place, takes the keyboard, and typed keys answer the real queue.
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbSession.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using XvfbSession = glim::testing::XvfbSession;

using glim::testing::settle;
using glim::testing::x11::atom;
using glim::testing::x11::connection;
using glim::testing::x11::onScreen;

// Reads at most 256 four-byte units, so up to 1024 bytes, of a property of whatever type. A failed
// request and an unset property both come back as an empty string.
std::string textProperty(xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    std::string text;
    if (reply != nullptr) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    // xcb hands the reply over as malloc'd memory for the caller to release; freeing null after a
    // failed request does nothing.
    std::free(reply);
    return text;
}

// The X session and the Qt application serve the whole suite, while each test gets its own queue,
// popover and close count.
class QueuePopoverUnderOpenbox : public glim::testing::QueueTest {
protected:
    static void SetUpTestSuite() {
        // Leaves `session_` null; SetUp then skips each test with the reason.
        if (XvfbSession::missingTools()) return;
        // The order matters: Qt reads QT_QPA_PLATFORM and connects to the display while its
        // application object is constructed, so the server and the variable have to be there
        // first.
        session_ = new XvfbSession;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        glim::testing::qtApplication();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        if (const auto missing = XvfbSession::missingTools()) GTEST_SKIP() << *missing;
        ASSERT_TRUE(session_ != nullptr && session_->ready()) << "Xvfb with openbox did not start";
        // The icon's place is passed as a closure over the fixture, not as a rectangle, so a test
        // can still move `trayIcon` after SetUp and before it shows the popover.
        popover = std::make_unique<PopoverController>(
            QueueSurfaceController::Setup{.queue = sharedQueue, .clock = clock}, "Glimagents Queue",
            [this] { return trayIcon; });
        popover->onDidClose = [this] { ++closes; };
    }

    static inline XvfbSession* session_ = nullptr;
    // Declared before `popover`, so it is destroyed after it.
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    QRect trayIcon{1200, 2, 22, 22};
    std::unique_ptr<PopoverController> popover;
    int closes = 0;
};

TEST_F(QueuePopoverUnderOpenbox, DropsFromTheTrayIconFocusedAndADigitAnswersTheQuestion) {
    ask(input("q1", {glim::testing::question("q", {"yes", "no"})}));
    popover->applySnapshot(store->snapshot());
    popover->show();
    desktop::Popover& window = popover->window();
    ASSERT_TRUE(settle([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    ASSERT_TRUE(settle([&] { return !popover->controller().renderedItems().empty(); }));
    // xdotool's key presses below go to whichever window has the focus, so typing before this
    // holds could lose the digit.
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == popover->controller().view(); }))
        << "the popover takes the keyboard";
    const auto xid = static_cast<xcb_window_t>(window.winId());
    EXPECT_EQ(textProperty(xid, atom("_NET_WM_NAME")), "Glimagents Queue");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Computed from the size the window really took, so the check holds for any content height.
    const QRect expected = desktop::Popover::placement(window.size(), trayIcon, QPoint(), available);
    EXPECT_TRUE(settle([&] { return onScreen(window) == expected.topLeft(); }))
        << "at " << onScreen(window).x() << ", " << onScreen(window).y();

    // Digits count the options from one: 2 picks the second of "yes" and "no", hence "no" below.
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "2"}), 0);
    ASSERT_TRUE(settle([&] { return codex->answered.size() == 1; })) << "the typed digit answers";
    EXPECT_EQ(codex->answered[0].second.selections.at("q"), std::vector<std::string>{"no"});
    auto* message = popover->controller().view()->findChild<TextLabel*>("messageLabel");
    EXPECT_TRUE(
        settle([&] { return message->isVisible() && message->text() == "answered — agent resumes"; }));

    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(settle([&] { return !popover->isShown(); }));
    // Exactly one: Escape must report the close, and not twice.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(popover->controller().isOpen());
}

TEST_F(QueuePopoverUnderOpenbox, AboveABottomTrayItKeepsItsBottomEdgeBesideTheIconAsTheQueueFillsAndEmpties) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect's bottom() is the last row inside it. On a screen 800 high that is 799, so the icon
    // takes rows 777 to 798.
    trayIcon = QRect(1200, screen.bottom() - 22, 22, 22);
    desktop::Popover& window = popover->window();
    // Where the server has it, against the icon: beside its top edge within the gap, never over it.
    const auto besideIcon = [&] {
        const QRect placed(onScreen(window), window.size());
        // With the icon's top at 777, the popover's last row must be 772, which leaves rows 773 to
        // 776 as the gap.
        return placed.bottom() + 1 == trayIcon.top() - 4 && !placed.intersects(trayIcon) &&
               screen.contains(placed);
    };
    const auto where = [&] {
        return std::to_string(onScreen(window).y()) + " + " + std::to_string(window.height()) +
               " against the icon at " + std::to_string(trayIcon.top());
    };
    popover->applySnapshot(store->snapshot());
    popover->show();
    ASSERT_TRUE(settle([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_TRUE(settle(besideIcon)) << "opened on an empty queue: " << where();
    const int emptyHeight = window.height();

    ask(input("q1", {glim::testing::question("Which database should the migration use?",
                                             {"postgres", "sqlite", "none"})}));
    popover->applySnapshot(store->snapshot());
    ASSERT_TRUE(settle([&] { return !popover->controller().renderedItems().empty(); }));
    // Height and place are tested together: a popover that grew but kept its old top edge would
    // reach over the icon, and one that had not grown yet would pass on place alone.
    EXPECT_TRUE(settle([&] { return window.height() > emptyHeight && besideIcon(); }))
        << "grown: " << where();
    const int grownHeight = window.height();

    // The question is settled outside the popover, so the next snapshot has to shrink it with no
    // key pressed here.
    answeredInHarness(InputRequestID{"q1"});
    popover->applySnapshot(store->snapshot());
    EXPECT_TRUE(settle([&] { return window.height() < grownHeight && besideIcon(); }))
        << "emptied: " << where();
    popover->close();
}

}  // namespace
}  // namespace glim::app
