// The whole program in this process, composed as `glimagents --simulate` composes it, on an X
// server of its own with openbox, its queue surfaces driven with xdotool: the popover's session
// card copies and selects, the popover and its detail stay put as a message comes and goes and
// as j moves the selection, ⏎ on a popover request opens it in the office's pane where y approves
// it, d in the HUD's list opens the selected approval's diff in the HUD's pane, and v in the HUD
// opens the script reader on top, where r and a reason typed straight after it deny with the
// whole reason. Screenshots for a person to judge.
// First: the simulation's adapter has a member the toolkit's keyword macro would spoil.
#include "Tinyquarter/tests/desktop/ComposedSimulation.hpp"

#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/SessionCardView/SessionCardWidget.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"
#include "Tinyquarter/tests/desktop/OpenedPopover.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

// Qt's keyword would hide the simulated adapter's emit().
#undef emit

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using testing::within;

class QueueSurfacesUnderOpenbox : public testing::ComposedSimulation {
protected:
    void SetUp() override {
        ComposedSimulation::SetUp();
        if (sessionReady()) launch({});
    }

    // The popover, shown as the status menu's first entry shows it, with the keyboard.
    QueueSurfaceController& openPopover() {
        shell().showQueue();
        std::shared_ptr<PopoverController> popover = testing::openedPopover(*program);
        if (!popover) driver.screenshot("queue-surfaces-no-popover");
        EXPECT_TRUE(popover) << "the popover did not open with the keyboard on a filled list";
        if (!popover) popover = program->shownPopover.lock();
        return popover->controller();
    }

    // The HUD, shown as its hot key shows it.
    QueueSurfaceController& openHud() {
        shell().hud()->toggle();
        return dynamic_cast<HudQueueSurface&>(shell().hud()->queue()).controller();
    }
    bool hudHasKeyboard(const QueueSurfaceController& surface) {
        return within(glim::testing::desktopPatience, [&] {
            return surface.isOpen() && !surface.renderedItems().empty() &&
                   QApplication::focusWidget() == surface.view();
        });
    }

    // j until `wanted` holds for the selected row; false when the list ends first.
    bool selectWithJ(QueueSurfaceController& surface, const std::function<bool(const QueueItem&)>& wanted) {
        for (std::size_t step = 0; step <= surface.renderedItems().size(); ++step) {
            if (surface.renderedSelection() && wanted(*surface.renderedSelection())) return true;
            const std::optional<QueueItem> before = surface.renderedSelection();
            driver.key("j");
            within(10s, [&] { return surface.renderedSelection() != before; });
        }
        return surface.renderedSelection() && wanted(*surface.renderedSelection());
    }

    // The HUD opened with the keyboard and a waiting shell command that takes a reason selected;
    // none, with the failure said, when the scripted batch or the HUD falls short.
    QueueSurfaceController* hudOnACommandThatTakesAReason() {
        if (!session("sim-injectable-low-")) {
            ADD_FAILURE() << "the scripted batch brought no waiting shell command";
            return nullptr;
        }
        if (!shell().hud()) {
            ADD_FAILURE() << "the program has no HUD";
            return nullptr;
        }
        QueueSurfaceController& surface = openHud();
        if (!hudHasKeyboard(surface)) {
            ADD_FAILURE() << "the HUD did not show its list with the keyboard";
            return nullptr;
        }
        if (!selectWithJ(surface, [](const QueueItem& item) {
                const ApprovalRequest* approval = item.request.approvalRequest();
                return approval && approval->shellCommand && item.canDenyWithReason();
            })) {
            ADD_FAILURE() << "j never selected a command that takes a reason";
            return nullptr;
        }
        return &surface;
    }

    void press(QWidget& button) {
        const QPoint centre = button.mapToGlobal(button.rect().center());
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "mousemove", std::to_string(centre.x()),
                                                   std::to_string(centre.y()), "click", "1"}),
                  0);
    }

    static constexpr const char* readerWindow = "Script reader";

    // The title of the window the window manager stacks over every other it manages, when it is
    // one of this program's.
    static std::string topWindowName() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return "(no X connection)";
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const std::string name = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        if (!atom) return "(no stacking list)";
        xcb_get_property_reply_t* stacking = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        std::free(atom);
        if (!stacking) return "(no stacking list)";
        const int count = xcb_get_property_value_length(stacking) / static_cast<int>(sizeof(xcb_window_t));
        const xcb_window_t top =
            count > 0 ? static_cast<const xcb_window_t*>(xcb_get_property_value(stacking))[count - 1] : 0;
        std::free(stacking);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->internalWinId() == top)
                return window->windowTitle().toStdString();
        return "(another program's window)";
    }

    // What the HUD's list says its first request has waited.
    static std::string listedWait(const QueueSurfaceController& surface) {
        const auto* label = surface.view()->findChild<TextLabel*>(QStringLiteral("queue-request-dwell"));
        return label ? label->text().toStdString() : std::string();
    }

    // r, the reason in one go at a key a millisecond, as paste tools and dictation type, and ⏎:
    // the field holds the whole reason and the harness gets it.
    void typeReasonAfterR(QueueSurfaceController& surface, const QueueItem& waiting,
                          const std::string& shot) {
        const std::string reason = "Keep the logs; no network.";
        ASSERT_EQ(glim::testing::XvfbSession::run(
                      {"xdotool", "key", "--delay", "1", "r", "type", "--delay", "1", reason}),
                  0);
        QueueDetailPanel& detail = surface.detailPanel();
        ASSERT_TRUE(within(glim::testing::desktopPatience,
                           [&] {
                               const auto* field =
                                   detail.findChild<QLineEdit*>(QStringLiteral("deny-reason"));
                               return field && field->text().toStdString() == reason;
                           }))
            << "the reason field holds \"" << typedReason(detail) << "\"";
        driver.screenshot(shot);
        driver.key("Return");
        const ApprovalID approval = waiting.request.approvalRequest()->id;
        const SessionID blocked = waiting.request.session();
        EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
            for (const auto& [decision, id] : simulated(blocked)->resolved()) {
                const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value);
                if (id == approval && deny) return deny->reason == reason;
            }
            return false;
        })) << "the harness did not get the whole reason";
    }

    static std::string typedReason(const QWidget& detail) {
        const auto* field = detail.findChild<QLineEdit*>(QStringLiteral("deny-reason"));
        return field ? field->text().toStdString() : "(no reason field)";
    }

    static std::string message(const QueueSurfaceController& surface) {
        const auto* label = surface.view()->findChild<TextLabel*>(QStringLiteral("messageLabel"));
        return label && label->isVisible() ? label->text().toStdString() : std::string();
    }
};

// The popover's first opening after a start, its list scrolling: everything in it stands left of
// the scroll bar, whole, its count and its waits to their last letter.
TEST_F(QueueSurfacesUnderOpenbox, ThePopoversFirstOpeningStandsWholeBesideItsScrollBar) {
    if (!sessionReady()) return;
    QueueSurfaceController& surface = openPopover();
    auto* scroll = surface.view()->findChild<QScrollArea*>(QStringLiteral("scroll"));
    ASSERT_TRUE(scroll != nullptr);
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return surface.isOpen() && !surface.renderedItems().empty() &&
               scroll->verticalScrollBar()->isVisible();
    })) << "the simulation's list did not scroll in the popover";
    QWidget& viewport = *scroll->viewport();
    QWidget& content = *scroll->widget();
    const auto whole = [&](std::string& problems) {
        problems.clear();
        if (content.width() > viewport.width())
            problems += "the list is " + std::to_string(content.width()) + " wide in a view " +
                        std::to_string(viewport.width()) + " wide; ";
        for (const TextLabel* label : content.findChildren<TextLabel*>()) {
            if (!label->isVisibleTo(&content) || label->text().isEmpty()) continue;
            const int right = label->mapTo(&viewport, QPoint(label->width(), 0)).x();
            const bool counts = label->objectName() == QStringLiteral("countLabel") ||
                                label->objectName() == QStringLiteral("queue-request-dwell");
            if (right > viewport.width() || (counts && label->isTruncated()))
                problems += "\"" + label->text().toStdString() + "\" ends at " + std::to_string(right) +
                            (label->isTruncated() ? " cut" : "") + "; ";
        }
        return problems.empty();
    };
    std::string problems;
    const bool shownWhole = within(glim::testing::desktopPatience, [&] { return whole(problems); });
    driver.screenshot("queue-popover-first-opening");
    EXPECT_TRUE(shownWhole) << problems;
}

TEST_F(QueueSurfacesUnderOpenbox, ThePopoverCardsCopyButtonsCopyAndItsSubagentLinkSelects) {
    if (!sessionReady()) return;
    const std::optional<SessionID> working = session("-working");
    const std::optional<SessionID> lead = session("team-parent");
    const std::optional<SessionID> member = session("team-member-0");
    ASSERT_TRUE(working && lead && member) << "the simulation brought no working session or team";
    QueueSurfaceController& surface = openPopover();
    ASSERT_TRUE(pinWithTab(surface, *working)) << "Tab never pinned the working session";
    auto* card = surface.detailPanel().findChild<SessionCardWidget*>(QStringLiteral("sessionCard"));
    ASSERT_TRUE(card != nullptr);
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return card->isVisible() && card->card() && card->card()->session == *working;
    })) << "the detail shows no card of the pinned session";
    const SessionCard shown = *card->card();
    ASSERT_TRUE(shown.resume) << "the scripted session reports its resume command";
    const struct {
        const char* button;
        std::string text;
        std::string confirmation;
    } copies[] = {
        {"copyResume", shown.resume->shellCommand(), "copied  " + shown.resume->shellCommand()},
        {"copyIdentifier", working->native, "copied  session id " + working->native},
        {"copyOutput", shown.outputRowsText(), "copied  what is on the card"},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.button);
        ASSERT_FALSE(copy.text.empty());
        desktop::Pasteboard::general().setString("before");
        QWidget* button = nullptr;
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
            button = card->findChild<QWidget*>(QString::fromUtf8(copy.button));
            return button && button->isVisible();
        }));
        press(*button);
        EXPECT_TRUE(within(glim::testing::desktopPatience,
                           [&] { return desktop::Pasteboard::general().string() == copy.text; }))
            << "the clipboard holds \"" << desktop::Pasteboard::general().string().value_or("") << "\"";
        EXPECT_TRUE(
            within(glim::testing::desktopPatience, [&] { return message(surface) == copy.confirmation; }))
            << "the message line says \"" << message(surface) << "\"";
        if (std::string(copy.button) == "copyResume") driver.screenshot("queue-popover-card-copied");
    }
    EXPECT_TRUE(program->shownPopover.lock()->isShown()) << "pressing the card's buttons closed the popover";

    ASSERT_TRUE(pinWithTab(surface, *lead)) << "Tab never pinned the team's lead";
    QWidget* link = nullptr;
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        for (QWidget* each : card->findChildren<QWidget*>())
            if (each->objectName().startsWith(QStringLiteral("relationship-")) &&
                each->objectName().endsWith(QString::fromStdString(member->native)) && each->isVisible())
                link = each;
        return link != nullptr;
    })) << "the lead's card links no subagent";
    driver.screenshot("queue-popover-card-team");
    press(*link);
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return surface.pinnedSession() == *member; }))
        << "the link did not select the subagent";
    EXPECT_TRUE(within(glim::testing::desktopPatience,
                       [&] { return card->card() && card->card()->session == *member; }));
    driver.screenshot("queue-popover-card-subagent");
}

// Nothing under the pointer moves as a message comes and goes: the popover and its detail stand
// where they stood before "copied …", while it shows and once it has gone. Without a tray the
// popover opened at the pointer; a j that moves the selection leaves it there, wherever the
// pointer went since.
TEST_F(QueueSurfacesUnderOpenbox,
       ThePopoverAndItsDetailStayPutAsAMessageComesAndGoesAndAsJMovesTheSelection) {
    if (!sessionReady()) return;
    const std::optional<SessionID> working = session("-working");
    ASSERT_TRUE(working) << "the simulation brought no working session";
    QueueSurfaceController& surface = openPopover();
    ASSERT_TRUE(pinWithTab(surface, *working)) << "Tab never pinned the working session";
    auto* card = surface.detailPanel().findChild<SessionCardWidget*>(QStringLiteral("sessionCard"));
    ASSERT_TRUE(card != nullptr);
    QWidget* copy = nullptr;
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        copy = card->findChild<QWidget*>(QStringLiteral("copyResume"));
        return card->isVisible() && card->card() && card->card()->session == *working && copy &&
               copy->isVisible();
    })) << "the detail shows no card of the pinned session";
    desktop::Popover& popover = program->shownPopover.lock()->window();
    QueueDetailPanel& detail = surface.detailPanel();
    const auto placed = [&] { return std::pair(popover.placedGeometry(), detail.placedGeometry()); };
    const auto where = [&] {
        const auto [window, panel] = placed();
        const auto text = [](const QRect& r) {
            return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ") " +
                   std::to_string(r.width()) + " × " + std::to_string(r.height());
        };
        return "popover " + text(window) + ", detail " + text(panel);
    };
    // Where both rest once the pinned session's detail has settled.
    auto before = placed();
    while (!glim::testing::keepsHolding([&] { return placed() == before; })) before = placed();
    const std::string from = where();

    press(*copy);
    ASSERT_TRUE(
        within(glim::testing::desktopPatience, [&] { return message(surface).starts_with("copied  "); }))
        << "no message: \"" << message(surface) << "\"";
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return placed() == before; }))
        << "with the message: " << where() << " from " << from;
    driver.screenshot("queue-popover-message-shown");
    // The line goes after its 5 seconds.
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return message(surface).empty(); }))
        << "the message stayed";
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return placed() == before; }))
        << "after the message: " << where() << " from " << from;
    driver.screenshot("queue-popover-message-gone");

    // The pointer goes to the other side of the screen; the keyboard stays with the popover.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint far(
        before.first.center().x() < screen.center().x() ? screen.right() - 20 : screen.left() + 20,
        before.first.center().y() < screen.center().y() ? screen.bottom() - 20 : screen.top() + 20);
    ASSERT_EQ(glim::testing::XvfbSession::run(
                  {"xdotool", "mousemove", std::to_string(far.x()), std::to_string(far.y())}),
              0);
    ASSERT_TRUE(within(10s, [&] { return QCursor::pos() == far; }));
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return QApplication::focusWidget() == surface.view();
    })) << "the popover lost the keyboard";
    ASSERT_GE(surface.renderedItems().size(), 2U) << "j needs a second request to move to";
    const std::optional<QueueItem> selected = surface.renderedSelection();
    driver.key("j");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return surface.renderedSelection() != selected;
    })) << "j moved no selection";
    // Re-placed for a new size it may be, but beside the place it opened at: the same left edge
    // and the same top or bottom edge.
    const QRect opened = before.first;
    EXPECT_TRUE(glim::testing::keepsHolding([&] {
        const QRect now = popover.placedGeometry();
        return now.left() == opened.left() && (now.top() == opened.top() || now.bottom() == opened.bottom());
    })) << "after j: "
        << where() << " from " << from;
    driver.screenshot("queue-popover-after-j");
}

// A popover opened in the middle of this 1280-wide screen leaves neither side room for the
// 640-wide hand-off reader nor for the 480-wide session detail: each narrows to the side it takes
// and covers none of the popover.
TEST_F(QueueSurfacesUnderOpenbox, OnA1280WideScreenTheDetachedDetailLeavesThePopoverUncovered) {
    if (!sessionReady()) return;
    const std::optional<SessionID> working = session("-working");
    ASSERT_TRUE(working) << "the simulation brought no working session";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.width(), 1280);
    const QPoint top(screen.center().x(), screen.top() + 20);
    ASSERT_EQ(glim::testing::XvfbSession::run(
                  {"xdotool", "mousemove", std::to_string(top.x()), std::to_string(top.y())}),
              0);
    ASSERT_TRUE(within(10s, [&] { return QCursor::pos() == top; }));
    const auto leavesThePopoverUncovered = [&](QueueSurfaceController& surface, const std::string& shot) {
        desktop::Popover& popover = program->shownPopover.lock()->window();
        QueueDetailPanel& detail = surface.detailPanel();
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return detail.isVisible(); }))
            << "the detail never showed";
        const auto placed = [&] { return std::pair(popover.placedGeometry(), detail.placedGeometry()); };
        auto rest = placed();
        while (!glim::testing::keepsHolding([&] { return placed() == rest; })) rest = placed();
        const auto [window, panel] = rest;
        EXPECT_LT(screen.width() - window.width(), 2 * (narrowestRailWidth + railGap))
            << "the popover, " << window.width() << " wide, leaves room for the detail beside it";
        EXPECT_FALSE(panel.intersects(window))
            << "the detail (" << panel.x() << ", " << panel.y() << ") " << panel.width() << " × "
            << panel.height() << " covers the popover (" << window.x() << ", " << window.y() << ") "
            << window.width() << " × " << window.height();
        EXPECT_TRUE(screen.contains(panel));
        driver.screenshot(shot);
    };

    QueueSurfaceController& surface = openPopover();
    ASSERT_TRUE(pinWithTab(surface, *working)) << "Tab never pinned the working session";
    leavesThePopoverUncovered(surface, "queue-popover-detail-1280");
    driver.key("Escape");
    ASSERT_TRUE(within(10s, [&] { return !program->shownPopover.lock()->isShown(); }))
        << "escape left it open";

    std::shared_ptr<sim::SimulatedAdapter> adapter;
    for (const auto& running : shell().runtime()->adapters())
        if (running->identity().id == working->harness)
            adapter = std::dynamic_pointer_cast<sim::SimulatedAdapter>(running);
    ASSERT_TRUE(adapter);
    // A turn that ends while the owner is away leaves a hand-off to read on the return.
    shell().setOwnerStatus(OwnerStatus::away);
    const std::shared_ptr<AwayHandoffStore> store = shell().runtime()->awayHandoffs();
    ASSERT_TRUE(within(10s, [&] { return store->snapshot().activeEpisodeID.has_value(); })) << "not away";
    adapter->emit(AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, *working);
    ASSERT_TRUE(within(10s, [&] { return !store->snapshot().records.empty(); })) << "no hand-off";
    shell().setOwnerStatus(OwnerStatus::available);
    ASSERT_TRUE(within(10s, [&] { return shell().visibleHandoffs().has_value(); })) << "no hand-off to show";

    QueueSurfaceController& reading = openPopover();
    ASSERT_TRUE(within(10s, [&] { return reading.isReadingHandoffs(); })) << "the return opened no reader";
    leavesThePopoverUncovered(reading, "queue-popover-reader-1280");

    // Each record paged to is built again at that width and shows whole, none of it scrolled
    // out of sight.
    const auto* scroll = reading.detailPanel().findChild<QScrollArea*>(QStringLiteral("awayHandoffScroll"));
    ASSERT_NE(scroll, nullptr);
    const auto showsWholeRecord = [&] {
        return scroll->isVisible() && scroll->verticalScrollBar()->maximum() == 0 &&
               scroll->widget()->height() <= scroll->viewport()->height();
    };
    const std::size_t records = reading.handoffReader().readerRecords().size();
    ASSERT_GT(records, 0u) << "the reader shows no record";
    for (std::size_t page = 0; page < records; ++page) {
        SCOPED_TRACE("record " + std::to_string(page + 1) + " of " + std::to_string(records));
        const std::optional<UUID> shown = reading.handoffReader().selectedHandoffID();
        EXPECT_TRUE(within(glim::testing::desktopPatience, showsWholeRecord) &&
                    glim::testing::keepsHolding(showsWholeRecord))
            << "the reader, " << scroll->width() << " wide, shows " << scroll->viewport()->height()
            << " of its record's " << scroll->widget()->height();
        driver.screenshot("queue-popover-reader-1280-record-" + std::to_string(page + 1));
        if (page + 1 == records) break;
        driver.key("Right");
        ASSERT_TRUE(within(10s, [&] { return reading.handoffReader().selectedHandoffID() != shown; }))
            << "→ paged to no other record";
    }
}

TEST_F(QueueSurfacesUnderOpenbox, ReturnOnAPopoverRequestOpensItInTheOfficePaneWhereYApprovesIt) {
    if (!sessionReady()) return;
    const std::optional<SessionID> blocked = session("sim-injectable-low-");
    ASSERT_TRUE(blocked) << "the scripted batch brought no waiting shell command";
    QueueSurfaceController& surface = openPopover();
    ASSERT_TRUE(selectWithJ(surface, [&](const QueueItem& item) {
        return item.request.session() == *blocked;
    })) << "j never selected the low-risk command";
    EXPECT_NE(surface.view()
                  ->findChild<TextLabel*>(QStringLiteral("hintLabel"))
                  ->text()
                  .toStdString()
                  .find("⏎ answer in the office"),
              std::string::npos);
    const PendingRequestID waiting = surface.renderedSelection()->id();
    driver.screenshot("queue-popover-answer-in-office");

    driver.key("Return");
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        return !program->shownPopover.lock()->isShown();
    })) << "the popover stays open";
    ASSERT_TRUE(within(20s, [&] {
        return driver.shows(*blocked) && driver.pane()->request() &&
               driver.pane()->request()->id() == waiting;
    })) << "the office's pane does not show the request";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
    driver.screenshot("queue-popover-request-in-office-pane");

    driver.key("y");
    const auto* approval = std::get_if<ApprovalID>(&waiting.value);
    ASSERT_TRUE(approval != nullptr);
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        for (const auto& [decision, id] : simulated(*blocked)->resolved())
            if (id == *approval) return std::holds_alternative<ApprovalDecision::Approve>(decision.value);
        return false;
    })) << "y in the office's pane did not approve the request at the harness";
}

TEST_F(QueueSurfacesUnderOpenbox, DInTheHudListOpensTheSelectedApprovalsDiffInItsPane) {
    if (!sessionReady()) return;
    ASSERT_TRUE(session("-edit")) << "the scripted batch brought no edit";
    ASSERT_TRUE(shell().hud());
    QueueSurfaceController& surface = openHud();
    ASSERT_TRUE(hudHasKeyboard(surface)) << "the HUD did not show its list with the keyboard";
    const auto hasDiff = [](const QueueItem& item) {
        const std::vector<ApprovalFileChange> changes = item.fileChanges();
        return item.isApproval() &&
               std::any_of(changes.begin(), changes.end(),
                           [](const ApprovalFileChange& change) { return change.preview.has_value(); });
    };
    ASSERT_TRUE(selectWithJ(surface, hasDiff)) << "j never selected an approval with a diff";
    const PendingRequestID selected = surface.renderedSelection()->id();
    EXPECT_FALSE(surface.hudShowsSessionPane());

    driver.key("d");
    SessionPaneView* pane = surface.hudSessionPane();
    ASSERT_TRUE(pane != nullptr);
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        return surface.hudShowsSessionPane() && pane->isVisible() && pane->request() &&
               pane->request()->id() == selected && pane->diffArea().isExpanded();
    })) << "d did not open the approval's diff in the HUD's pane";
    driver.screenshot("hud-list-d-diff");
}

// The HUD over the simulation, light and dark, as the screen shows it: every text of its card and a
// tooltip shown over it read at 4.5:1, and the tooltip takes the appearance.
TEST_F(QueueSurfacesUnderOpenbox, TheHudAndItsTooltipsReadInBothAppearances) {
    if (!sessionReady()) return;
    ASSERT_TRUE(shell().hud());
    shell().hud()->toggle();
    QueueSurfaceController& surface = dynamic_cast<HudQueueSurface&>(shell().hud()->queue()).controller();
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return surface.isOpen() && !surface.renderedItems().empty() && surface.view()->isVisible();
    })) << "the HUD did not show its list";
    QWidget& card = *surface.view();
    for (const bool dark : {true, false}) {
        const std::string appearance = dark ? "dark" : "light";
        const auto texts = textsInAppearance(card, "hud-readable-" + appearance, dark);
        EXPECT_GE(texts.size(), 5u);
        for (const auto& sample : texts)
            EXPECT_GE(sample.ratio, 4.5) << appearance << " " << testing::describe(sample);

        QToolTip::showText(card.mapToGlobal(QPoint(40, 40)),
                           QStringLiteral("Codex 58% left\nClaude Code unavailable"), &card);
        QPointer<QWidget> tip;
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
            return !tip.isNull();
        })) << "no tooltip showed";
        const auto tipTexts = textsInAppearance(*tip, "hud-tooltip-" + appearance, dark);
        ASSERT_EQ(tipTexts.size(), 1u);
        EXPECT_GE(tipTexts.front().ratio, 4.5) << appearance << " " << testing::describe(tipTexts.front());
        QToolTip::hideText();
        // The tip fades out on a timer: the next picture is of the HUD alone.
        ASSERT_TRUE(
            within(glim::testing::desktopPatience, [&] { return tip.isNull() || !tip->isVisible(); }));

        // The owner status pop-up's list is a window of its own and takes the appearance too.
        auto* status = card.findChild<QComboBox*>(QStringLiteral("ownerStatusMenu"));
        ASSERT_NE(status, nullptr);
        status->showPopup();
        QAbstractItemView& list = *status->view();
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return list.window()->isVisible(); }))
            << "the owner status list did not open";
        const QImage shown = list.grab().toImage();
        const testing::TextSample item =
            testing::sampleText(shown, shown.rect(), status->currentText().toStdString());
        if (dark)
            EXPECT_LT(testing::relativeLuminance(item.ground), 0.1)
                << "dark list " << testing::describe(item);
        else
            EXPECT_GT(testing::relativeLuminance(item.ground), 0.7)
                << "light list " << testing::describe(item);
        EXPECT_GE(item.ratio, 4.5) << appearance << " " << testing::describe(item);
        driver.screenshot("hud-owner-status-list-" + appearance);
        status->hidePopup();
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return !list.window()->isVisible(); }));
    }
}

// v in the HUD opens the script reader over everything the HUD shows, its detail panel too, and
// it stays on top as the HUD's wait ticks on; r there with the reason typed straight after it,
// at a key a millisecond, denies the command with the whole reason.
TEST_F(QueueSurfacesUnderOpenbox, TheReaderOpenedFromTheHudIsOnTopAndRThenTypingSendsTheWholeReason) {
    if (!sessionReady()) return;
    QueueSurfaceController* const opened = hudOnACommandThatTakesAReason();
    ASSERT_NE(opened, nullptr);
    QueueSurfaceController& surface = *opened;
    const QueueItem waiting = *surface.renderedSelection();
    // The detail panel beside the HUD, as Tab shows it for a session.
    const std::optional<SessionID> other = session("-working");
    ASSERT_TRUE(other) << "the simulation brought no working session";
    ASSERT_TRUE(pinWithTab(surface, *other)) << "Tab never pinned the working session";
    QueueDetailPanel& detail = surface.detailPanel();
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return detail.isVisible(); }))
        << "the HUD shows no detail panel";

    driver.key("v");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return topWindowName() == readerWindow; }))
        << "v: the top window is \"" << topWindowName() << "\", not the reader";
    // Past a tick of the HUD's wait, which places the detail panel again.
    const std::string shownWait = listedWait(surface);
    ASSERT_TRUE(within(70s, [&] { return listedWait(surface) != shownWait; }))
        << "the HUD's wait stood still";
    EXPECT_EQ(topWindowName(), readerWindow) << "the reader went under another window";
    driver.screenshot("hud-script-reader-on-top");

    typeReasonAfterR(surface, waiting, "hud-reason-typed-after-reader");
}

// r in the HUD's list with the reason typed straight after it, at a key a millisecond: what comes
// before the field is there is the reason's too, none of it a key of the list.
TEST_F(QueueSurfacesUnderOpenbox, RInTheHudWithTheReasonTypedStraightAfterItSendsTheWholeReason) {
    if (!sessionReady()) return;
    QueueSurfaceController* const opened = hudOnACommandThatTakesAReason();
    ASSERT_NE(opened, nullptr);
    QueueSurfaceController& surface = *opened;
    typeReasonAfterR(surface, *surface.renderedSelection(), "hud-reason-typed-after-r");
}

}  // namespace
}  // namespace glim::app
