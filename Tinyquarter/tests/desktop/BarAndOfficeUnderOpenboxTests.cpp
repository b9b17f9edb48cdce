// The whole program in this process, composed as `glimagents --simulate` composes it, on an X
// server of its own with openbox, on a laptop's 1366 × 768 screen: after a turn that finished while
// the owner was away, a press on the bar's hand-off title opens the away hand-offs in the popover,
// and, with a tray and without, once the hand-off was read a request that arrives later opens the
// popover on its list, where y approves it;
// a click on the owner opens the status picker in the floating bar's office, which takes the
// keyboard and gives it back, and "Your Status" in the office window; the settings open centred,
// then where they were left; Tab walks the General page through its hot-key fields, which record
// only when asked; switching the HUD detail's tabs leaves the tab strip where it was;
// the office hot key folds the floating office into the bar and back; the hover cards at the top
// of the floating office stay on the screen. Screenshots for a person to judge.

// First, before any Qt header defines the keyword emit, which the simulated adapter names a member.
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/StatusItem/StatusItem.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"
#include "Tinyquarter/Settings/General/GeneralPage.hpp"
#include "Tinyquarter/Settings/General/HotkeyRecorderField.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Settings/Window/SidebarRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ShellFixture.hpp"
#include "Tinyquarter/tests/desktop/OfficePaneDriver.hpp"
#include "Tinyquarter/tests/desktop/OpenedPopover.hpp"
#include "Tinyquarter/tests/desktop/WindowFlashes.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Qt's keyword would hide the simulated adapter's emit().
#undef emit

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using testing::within;

class BarAndOfficeUnderOpenbox : public glim::testing::XvfbTestOver<testing::ShellTest, 1366, 768> {
protected:
    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        glim::testing::markFirstRunComplete(directory.path("config/glimagents"));
    }
    void TearDown() override {
        if (program) program->delegate->shutdown();
        program.reset();
        if (tray > 0) {
            ::kill(tray, SIGTERM);
            ::waitpid(tray, nullptr, 0);
        }
        EXPECT_TRUE(flashes.seen().empty())
            << "shown as windows of their own before they had a parent:" << flashes.listed();
    }

    // The simulation in the presentation `mode` ("overlay": the floating bar; "windowed").
    void launch(const std::string& mode) {
        desktop::UserDefaults(directory.path("config/glimagents/defaults.ini"))
            .setText("PresentationMode", mode);
        // The floating bar needs the panel's tray: without one the office goes into a window.
        if (mode == "overlay") {
            tray = glim::testing::XvfbSession::spawn({"trayer", "--edge", "bottom", "--align", "left",
                                                      "--widthtype", "pixel", "--width", "120",
                                                      "--heighttype", "pixel", "--height", "24"});
            ASSERT_TRUE(within(20s, [] { return desktop::StatusItem::trayAvailable(); }))
                << "trayer gave no tray";
        }
        program = composeProgram({.launch = LaunchArguments::parse({"--simulate"}),
                                  .resources = GLIM_ART_BUILD_DIR,
                                  .configurationURL = *sys::parseUrl(
                                      *sys::fileURL(directory.path("config/glimagents/config.json")))});
        program->delegate->launch();
        ASSERT_TRUE(within(30s, [&] { return shell().started() && office() && office()->sceneView(); }))
            << "the simulation did not start with its office";
        ASSERT_TRUE(within(30s, [&] { return office()->isVisible() && office()->sceneView()->isVisible(); }))
            << "the office is not on screen";
    }

    AppDelegate& shell() { return *program->delegate; }
    OfficePanelController* office() { return dynamic_cast<OfficePanelController*>(shell().office().get()); }

    static QWidget* shownWindow(const QString& title) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle() == title) return window;
        return nullptr;
    }

    static void clickAt(QPoint point) {
        ASSERT_EQ(glim::testing::XvfbSession::run(
                      {"xdotool", "mousemove", std::to_string(point.x()), std::to_string(point.y())}),
                  0);
        within(5s, [&] { return QCursor::pos() == point; });
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "click", "1"}), 0);
    }

    // The middle of the owner's character on screen, off the Watch envelope.
    std::optional<QPoint> ownerOnScreen() {
        sg::SceneView& view = *office()->sceneView();
        QPoint sum;
        int hits = 0;
        for (int y = 2; y < view.height(); y += 2)
            for (int x = 2; x < view.width(); x += 2)
                if (const std::optional<sg::Point> at = view.toScene(QPointF(x, y));
                    at && office()->scene()->isOwnerAt(*at) &&
                    !office()->scene()->watchEnvelopeContains(*at)) {
                    sum += QPoint(x, y);
                    ++hits;
                }
        if (hits == 0) return std::nullopt;
        return view.mapToGlobal(sum / hits);
    }

    // The characters of the room by how high they stand, the highest first, and the middle of each
    // on screen; at most `most`. One pass over the room: a pass costs seconds.
    std::vector<std::pair<SessionID, QPoint>> highestCharacters(std::size_t most) {
        struct Seen {
            int top = 0;
            QPoint sum;
            int hits = 0;
        };
        std::map<SessionID, Seen> seen;
        sg::SceneView& view = *office()->sceneView();
        for (int y = 2; y < view.height(); y += 2)
            for (int x = 2; x < view.width(); x += 2)
                if (const std::optional<sg::Point> at = view.toScene(QPointF(x, y)))
                    if (const std::optional<SessionID> session = office()->scene()->sessionAt(*at)) {
                        Seen& character = seen[*session];
                        if (character.hits++ == 0) character.top = y;
                        character.sum += QPoint(x, y);
                    }
        std::vector<std::pair<int, std::pair<SessionID, QPoint>>> byTop;
        for (const auto& [session, character] : seen)
            byTop.push_back({character.top, {session, view.mapToGlobal(character.sum / character.hits)}});
        std::sort(byTop.begin(), byTop.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<SessionID, QPoint>> highest;
        for (const auto& [top, character] : byTop)
            if (highest.size() < most) highest.push_back(character);
        return highest;
    }

    // The owner away, a session finishes a turn and the owner comes back: the away period that
    // just closed holds that session's hand-off.
    void aTurnFinishedWhileAway() {
        ASSERT_TRUE(within(
            30s, [&] { return shell().latestSnapshot() && !shell().latestSnapshot()->agents.empty(); }));
        std::optional<SessionID> finishing;
        for (const auto& agent : shell().latestSnapshot()->agents)
            if (!finishing && !agent->info.parentSessionID) finishing = agent->id;
        ASSERT_TRUE(finishing) << "no session of its own";
        std::shared_ptr<sim::SimulatedAdapter> adapter;
        for (const auto& running : shell().runtime()->adapters())
            if (running->identity().id == finishing->harness)
                adapter = std::dynamic_pointer_cast<sim::SimulatedAdapter>(running);
        ASSERT_TRUE(adapter);
        shell().setOwnerStatus(OwnerStatus::away);
        const std::shared_ptr<AwayHandoffStore> store = shell().runtime()->awayHandoffs();
        ASSERT_TRUE(within(10s, [&] { return store->snapshot().activeEpisodeID.has_value(); })) << "not away";
        adapter->emit(AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}},
                      *finishing);
        const auto recorded = [&] {
            for (const AwayHandoff& record : store->snapshot().records)
                if (record.session == *finishing) return true;
            return false;
        };
        ASSERT_TRUE(within(10s, recorded)) << "the finished turn left no hand-off";
        EXPECT_FALSE(shell().visibleHandoffs()) << "nothing is offered while the owner is away";
        shell().setOwnerStatus(OwnerStatus::available);
        ASSERT_TRUE(within(10s, [&] { return shell().visibleHandoffs().has_value(); }))
            << "no hand-off to show";
    }

    // The hand-off entry of the bar in `window`, once it shows.
    static QToolButton* handoffEntry(QWidget& window) {
        QToolButton* entry = nullptr;
        within(10s, [&] {
            entry = window.findChild<QToolButton*>(QStringLiteral("handoff"));
            return entry && entry->isVisible();
        });
        return entry && entry->isVisible() ? entry : nullptr;
    }

    // The entry opens the reader, which reads the period: the entry goes.
    void pressOpensTheHandoffs(QWidget& barWindow, const std::string& shot) {
        QToolButton* entry = handoffEntry(barWindow);
        ASSERT_NE(entry, nullptr) << "the bar shows no hand-off entry";
        testing::OfficePaneDriver::screenshot(shot + "-entry");
        ASSERT_TRUE(shell().visibleHandoffs());
        EXPECT_EQ(entry->toolTip().toStdString(), "View " + shell().visibleHandoffs()->summary());
        EXPECT_EQ(entry->accessibleName(), entry->toolTip());
        ASSERT_NO_FATAL_FAILURE(clickAt(entry->mapToGlobal(entry->rect().center())));
        QWidget* reader = nullptr;
        EXPECT_TRUE(within(20s, [&] {
            if (!shownWindow(QStringLiteral("Glimagents Queue"))) return false;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    if (QWidget* found = window->findChild<QWidget*>(QStringLiteral("awayHandoffContent"));
                        found && found->isVisible())
                        reader = found;
            return reader != nullptr;
        })) << "the press opened no hand-off reader in the popover";
        testing::OfficePaneDriver::screenshot(shot);
        EXPECT_TRUE(within(10s, [&] { return !shell().visibleHandoffs() && !entry->isVisible(); }))
            << "the entry stays once its hand-offs were read";
    }

    // The popover with the keyboard, once its list holds what `wanted` asks: opened by a click on
    // the tray's icon, the only one in trayer's panel at the bottom left, or without a tray as the
    // status menu's first entry opens it. A click just after the popover closed is taken for the
    // click that closed it, so a click that opened nothing is made again, twice at most.
    QueueSurfaceController* openPopover(const std::function<bool(const QueueSurfaceController&)>& wanted) {
        const auto shown = [&] {
            const std::shared_ptr<PopoverController> popover = program->shownPopover.lock();
            return popover && popover->isShown();
        };
        if (tray > 0) {
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            for (int click = 0; click < 3 && !shown(); ++click) {
                clickAt(QPoint(screen.left() + 12, screen.bottom() - 12));
                within(2s, shown);
            }
        } else {
            shell().showQueue();
        }
        std::shared_ptr<PopoverController> popover;
        const bool ready = within(glim::testing::desktopPatience, [&]() -> bool {
            popover = program->shownPopover.lock();
            return popover && popover->isShown() && popover->controller().isOpen() &&
                   wanted(popover->controller()) &&
                   QApplication::focusWidget() == popover->controller().view();
        });
        return ready ? &popover->controller() : nullptr;
    }

    static void key(const std::string& name) {
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "key", name}), 0) << name;
    }

    // The hand-off the return made is read in the popover, which then closes. A request arrives
    // later: the popover opens on its list, not on the hand-off, and j and y act on the request.
    void yApprovesARequestThatArrivesAfterTheHandoffWasRead(const std::string& shot) {
        QueueSurfaceController* surface = openPopover([](const QueueSurfaceController&) { return true; });
        ASSERT_NE(surface, nullptr) << "the popover did not open with the keyboard";
        ASSERT_TRUE(within(10s, [&] { return surface->isReadingHandoffs(); }))
            << "the return opened no reader";
        EXPECT_TRUE(within(10s, [&] { return !shell().visibleHandoffs(); }))
            << "the shown hand-off was not read";
        testing::OfficePaneDriver::screenshot(shot + "-reading");
        ASSERT_NO_FATAL_FAILURE(key("Escape"));
        ASSERT_TRUE(within(10s, [&] { return !program->shownPopover.lock()->isShown(); }))
            << "escape left it open";

        // A session of a harness that takes answers from here.
        std::optional<SessionID> asking;
        std::shared_ptr<sim::SimulatedAdapter> adapter;
        for (const auto& agent : shell().latestSnapshot()->agents)
            for (const auto& running : shell().runtime()->adapters())
                if (!asking && !agent->info.parentSessionID && running->identity().id == agent->id.harness &&
                    running->capabilities().resolvesApprovals) {
                    asking = agent->id;
                    adapter = std::dynamic_pointer_cast<sim::SimulatedAdapter>(running);
                }
        ASSERT_TRUE(asking && adapter) << "no session of a harness that answers here";
        const ApprovalID arrived{"after-the-handoff"};
        adapter->emit(AgentEventKind{AgentEventKind::Blocked{ApprovalRequest::make({
                          .id = arrived,
                          .session = *asking,
                          .operation = "npm run build",
                          .toolName = "Bash",
                          .shellCommand = "npm run build",
                          .requestedAt = Clock::system()->now(),
                          .answerable = true,
                      })}},
                      *asking);
        const auto lists = [&](const QueueSurfaceController& shown) {
            return std::ranges::any_of(shown.renderedItems(), [&](const QueueItem& item) {
                return item.id() == PendingRequestID{arrived};
            });
        };
        surface = openPopover(lists);
        ASSERT_NE(surface, nullptr) << "the popover did not open with the request listed and the keyboard";
        EXPECT_FALSE(surface->isReadingHandoffs()) << "the read hand-off opened again";
        const auto* hints = surface->view()->findChild<TextLabel*>(QStringLiteral("hintLabel"));
        ASSERT_NE(hints, nullptr);
        EXPECT_TRUE(hints->text().startsWith(QStringLiteral("h Handoffs · j/k move")))
            << hints->text().toStdString();
        for (std::size_t step = 0; step <= surface->renderedItems().size(); ++step) {
            if (surface->renderedSelection() &&
                surface->renderedSelection()->id() == PendingRequestID{arrived})
                break;
            const std::optional<QueueItem> before = surface->renderedSelection();
            ASSERT_NO_FATAL_FAILURE(key("j"));
            ASSERT_TRUE(within(10s, [&] { return surface->renderedSelection() != before; }))
                << "j moved nothing";
        }
        ASSERT_TRUE(surface->renderedSelection() &&
                    surface->renderedSelection()->id() == PendingRequestID{arrived})
            << "j never selected the request";
        testing::OfficePaneDriver::screenshot(shot + "-selected");
        ASSERT_NO_FATAL_FAILURE(key("y"));
        EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
            for (const auto& [decision, id] : adapter->resolved())
                if (id == arrived) return std::holds_alternative<ApprovalDecision::Approve>(decision.value);
            return false;
        })) << "y did not approve the request at the harness";
    }

    // The office window, its menu bar included.
    QWidget& officeWindow() { return *shell().officeWindow()->widget()->window(); }

    // The office window's frame moved to `frame`, once the server has it there.
    void moveOfficeWindow(QPoint frame) {
        officeWindow().move(frame);
        ASSERT_TRUE(within(glim::testing::desktopPatience,
                           [&] { return glim::testing::x11::frameOnScreen(officeWindow()) == frame; }))
            << "the office window did not move to " << frame.x() << ", " << frame.y();
    }

    // Where the office window's "Queue" entry is on screen.
    QPoint queueEntry() {
        QMenuBar* bar = qobject_cast<QMainWindow*>(&officeWindow())->menuBar();
        for (QAction* action : bar->actions())
            if (action->text() == QStringLiteral("Queue"))
                return bar->mapToGlobal(bar->actionGeometry(action).center());
        ADD_FAILURE() << "the office window has no Queue entry";
        return {};
    }

    // The popover opened by a click on the Queue entry, once its list is drawn and it has the keyboard.
    std::shared_ptr<PopoverController> openPopoverFromTheQueueEntry() {
        clickAt(queueEntry());
        std::shared_ptr<PopoverController> popover = testing::openedPopover(*program);
        EXPECT_TRUE(popover) << "the Queue entry opened no popover with the keyboard on a filled list";
        return popover;
    }

    testing::WindowFlashes flashes;
    std::unique_ptr<ProgramComposition> program;
    pid_t tray = -1;
};

TEST_F(BarAndOfficeUnderOpenbox, APressOnTheFloatingBarsHandoffTitleOpensTheHandoffs) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    ASSERT_NO_FATAL_FAILURE(aTurnFinishedWhileAway());
    QWidget* bar = shownWindow(QStringLiteral("Glimagents Bar"));
    ASSERT_NE(bar, nullptr) << "no floating bar";
    ASSERT_NO_FATAL_FAILURE(pressOpensTheHandoffs(*bar, "bar-handoff-press-opens-the-reader"));
}

TEST_F(BarAndOfficeUnderOpenbox, WithATrayYApprovesARequestThatArrivesAfterTheHandoffWasRead) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    ASSERT_TRUE(desktop::StatusItem::trayAvailable()) << "no tray";
    ASSERT_NO_FATAL_FAILURE(aTurnFinishedWhileAway());
    ASSERT_NO_FATAL_FAILURE(yApprovesARequestThatArrivesAfterTheHandoffWasRead("tray-handoff-read-then-y"));
}

TEST_F(BarAndOfficeUnderOpenbox, WithoutATrayYApprovesARequestThatArrivesAfterTheHandoffWasRead) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    ASSERT_FALSE(desktop::StatusItem::trayAvailable()) << "a tray where none runs";
    ASSERT_NO_FATAL_FAILURE(aTurnFinishedWhileAway());
    ASSERT_NO_FATAL_FAILURE(
        yApprovesARequestThatArrivesAfterTheHandoffWasRead("windowed-handoff-read-then-y"));
}

TEST_F(BarAndOfficeUnderOpenbox, APressOnTheOfficeWindowsHandoffTitleOpensTheHandoffs) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    ASSERT_NO_FATAL_FAILURE(aTurnFinishedWhileAway());
    ASSERT_TRUE(shell().officeWindow() && shell().officeWindow()->widget());
    ASSERT_NO_FATAL_FAILURE(pressOpensTheHandoffs(*shell().officeWindow()->widget(),
                                                  "office-window-handoff-press-opens-the-reader"));
}

TEST_F(BarAndOfficeUnderOpenbox, AClickOnTheOwnerInTheFloatingBarOpensThePickerThere) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    std::optional<QPoint> owner;
    ASSERT_TRUE(within(20s, [&] { return (owner = ownerOnScreen()).has_value(); })) << "no owner in the room";
    ASSERT_NO_FATAL_FAILURE(clickAt(*owner));
    OwnerStatusPicker* picker = nullptr;
    ASSERT_TRUE(within(10s, [&] {
        picker = office()->content().statusPicker();
        return picker && picker->isVisible();
    })) << "the click opened no status picker";
    testing::OfficePaneDriver::screenshot("floating-owner-picker");
    const QRect placed(picker->mapToGlobal(QPoint(0, 0)), picker->size());
    EXPECT_LE(std::abs(placed.center().x() - owner->x()), 75) << "the picker stands over the owner";
    EXPECT_TRUE(placed.top() > owner->y() || placed.bottom() < owner->y())
        << "the picker leaves the owner under the pointer visible";
    const auto* busy = picker->findChild<QAbstractButton*>(QStringLiteral("busy"));
    ASSERT_NE(busy, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickAt(busy->mapToGlobal(busy->rect().center())));
    EXPECT_TRUE(within(10s, [&] { return shell().latestSnapshot()->ownerStatus == OwnerStatus::busy; }))
        << "Busy in the picker did not set the owner's status";
}

// The picker takes the keyboard from the window that had it, goes round its rows with the arrows
// and Tab, chooses with Space, closes with Escape, and gives the keyboard back either way.
TEST_F(BarAndOfficeUnderOpenbox, TheOwnersStatusPickerTakesTheKeyboardAndGivesItBack) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
    elsewhere.setGeometry(700, 80, 300, 200);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(within(10s, [&] { return QApplication::activeWindow() == &elsewhere; }))
        << "the stand-in never had the keyboard";
    const auto key = [](const char* name) {
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "key", name}), 0);
    };
    const auto focusedRow = [] {
        const auto* row = dynamic_cast<const OwnerStatusRow*>(QApplication::focusWidget());
        return row ? std::optional(row->status()) : std::nullopt;
    };
    const auto openPicker = [&] {
        std::optional<QPoint> owner;
        ASSERT_TRUE(within(20s, [&] { return (owner = ownerOnScreen()).has_value(); }))
            << "no owner in the room";
        ASSERT_NO_FATAL_FAILURE(clickAt(*owner));
        ASSERT_TRUE(within(10s, [&] { return office()->content().statusPicker() != nullptr; }))
            << "no picker";
    };

    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(within(10s, [&] { return focusedRow() == OwnerStatus::available; }))
        << "the picker did not take the keyboard on the current status";
    testing::OfficePaneDriver::screenshot("floating-owner-picker-keyboard");
    ASSERT_NO_FATAL_FAILURE(key("Down"));
    EXPECT_TRUE(within(10s, [&] { return focusedRow() == OwnerStatus::busy; }));
    ASSERT_NO_FATAL_FAILURE(key("Up"));
    ASSERT_NO_FATAL_FAILURE(key("Up"));
    EXPECT_TRUE(within(10s, [&] { return focusedRow() == OwnerStatus::off; })) << "Up goes round to the last";
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    EXPECT_TRUE(within(10s, [&] { return office()->content().statusPicker() == nullptr; }))
        << "Escape left it open";
    EXPECT_TRUE(within(10s, [&] { return QApplication::activeWindow() == &elsewhere; }))
        << "the keyboard did not go back where it was";
    EXPECT_EQ(shell().latestSnapshot()->ownerStatus, OwnerStatus::available);

    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(within(10s, [&] { return focusedRow() == OwnerStatus::available; }));
    ASSERT_NO_FATAL_FAILURE(key("Tab"));
    ASSERT_TRUE(within(10s, [&] { return focusedRow() == OwnerStatus::busy; })) << "Tab did not reach Busy";
    ASSERT_NO_FATAL_FAILURE(key("space"));
    EXPECT_TRUE(within(10s, [&] { return shell().latestSnapshot()->ownerStatus == OwnerStatus::busy; }))
        << "Space on Busy did not set the owner's status";
    EXPECT_TRUE(within(10s, [&] { return office()->content().statusPicker() == nullptr; }));
    EXPECT_TRUE(within(10s, [&] { return QApplication::activeWindow() == &elsewhere; }))
        << "the keyboard did not go back after the choice";
}

TEST_F(BarAndOfficeUnderOpenbox, AClickOnTheOwnerInTheOfficeWindowOffersYourStatus) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    std::optional<QPoint> owner;
    ASSERT_TRUE(within(20s, [&] { return (owner = ownerOnScreen()).has_value(); })) << "no owner in the room";
    ASSERT_NO_FATAL_FAILURE(clickAt(*owner));
    ASSERT_TRUE(within(10s, [&] { return shell().openMenu() && shell().openMenu()->isVisible(); }))
        << "the click opened no status menu";
    testing::OfficePaneDriver::screenshot("windowed-owner-status-menu");
    const QRect placed = shell().openMenu()->geometry();
    EXPECT_LE((placed.topLeft() - *owner).manhattanLength(), 40) << "the menu opens at the owner";
    glim::testing::XvfbSession::run({"xdotool", "key", "Escape"});
}

// The settings window, asked for from the office window, stands in the middle of that window's
// screen the first time and where the owner left it after; it asks for no maximise button.
TEST_F(BarAndOfficeUnderOpenbox, SettingsOpenCentredOnTheScreenThenWhereTheyWereLeft) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    ASSERT_TRUE(shell().officeWindow() && shell().officeWindow()->widget());
    QWidget& office = *shell().officeWindow()->widget()->window();
    const auto settings = []() -> SettingsWindow* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<SettingsWindow*>(window); found && found->isVisible())
                return found;
        return nullptr;
    };
    const auto openFromTheOffice = [&] {
        office.activateWindow();
        ASSERT_TRUE(within(10s, [&] { return QApplication::activeWindow() == &office; }))
            << "the office never came forward";
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "key", "ctrl+comma"}), 0);
        ASSERT_TRUE(within(20s, [&] { return settings() != nullptr; })) << "Ctrl+, opened no settings";
    };
    const auto serverAgrees = [&] {
        return glim::testing::x11::onScreen(*settings()) == settings()->geometry().topLeft();
    };

    ASSERT_NO_FATAL_FAILURE(openFromTheOffice());
    const QRect area = office.screen()->availableGeometry();
    EXPECT_TRUE(within(10s,
                       [&] {
                           return serverAgrees() &&
                                  (settings()->geometry().center() - area.center()).manhattanLength() <= 40;
                       }))
        << "the settings stand at " << settings()->geometry().x() << ", " << settings()->geometry().y();
    EXPECT_FALSE(glim::testing::x11::asksForMaximiseButton(*settings())) << "a window of a fixed size";
    testing::OfficePaneDriver::screenshot("settings-opened-from-the-office");

    // Whole on the screen, where it comes back as it was.
    const QPoint moved = settings()->pos() + QPoint(-150, -30);
    settings()->move(moved);
    ASSERT_TRUE(within(10s, [&] { return settings()->pos() == moved && serverAgrees(); }));
    const QPoint left = glim::testing::x11::onScreen(*settings());
    settings()->close();
    ASSERT_TRUE(within(10s, [&] { return settings() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(openFromTheOffice());
    EXPECT_TRUE(within(10s, [&] { return glim::testing::x11::onScreen(*settings()) == left; }))
        << "opened again at " << glim::testing::x11::onScreen(*settings()).x() << ", "
        << glim::testing::x11::onScreen(*settings()).y() << ", not where it was left";
}

// The General page by keyboard alone, keys from the X server: Tab walks every control of the page,
// the hot-key fields among them, and goes on past them, recording nothing; Shift+Tab walks back
// recording nothing; Space on the HUD field records the next combination, and the keyboard stays
// on the field for Tab to go on from.
TEST_F(BarAndOfficeUnderOpenbox, TabWalksTheGeneralPageAndAHotKeyFieldRecordsOnlyWhenAsked) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    const auto settings = []() -> SettingsWindow* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<SettingsWindow*>(window); found && found->isVisible())
                return found;
        return nullptr;
    };
    shell().showSettings();
    ASSERT_TRUE(within(20s, [&] { return settings() && QApplication::activeWindow() == settings(); }))
        << "the settings did not come forward with the keyboard";
    SettingsWindow& window = *settings();
    window.selectPage(0);
    GeneralPage& page = window.generalPage();
    HotkeyRecorderField& hud = page.hotkeyField();
    HotkeyRecorderField& office = page.officeHotkeyField();
    // Every control once; a choice of segments is one control, which Tab enters at the chosen
    // segment (the arrow keys move within it).
    std::vector<QWidget*> expected;
    for (QWidget* widget = page.nextInFocusChain(); widget != &page; widget = widget->nextInFocusChain()) {
        const auto* segment = qobject_cast<const QAbstractButton*>(widget);
        if (segment && segment->group() && segment->group()->exclusive() && !segment->isChecked()) continue;
        if (page.isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            expected.push_back(widget);
    }
    ASSERT_NE(std::find(expected.begin(), expected.end(), &office), expected.end());
    const auto recording = [&] { return hud.isRecording() || office.isRecording(); };
    const auto savedHotkeys = [&] {
        const Configuration saved = ConfigurationLoader::load(window.context().store.url).configuration;
        return saved.globalHotkey + " " + saved.officeHotkey;
    };
    const std::string hotkeys = savedHotkeys();
    // One press, once Qt has moved the keyboard on.
    const auto step = [&](const std::string& name) -> QWidget* {
        QWidget* from = QApplication::focusWidget();
        key(name);
        within(glim::testing::desktopPatience, [&] { return QApplication::focusWidget() != from; });
        return QApplication::focusWidget();
    };

    // From the sidebar, whose rows may come first, into the page and out of it again.
    window.row(0).setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> walked;
    for (std::size_t press = 0; press < expected.size() + static_cast<std::size_t>(window.pageCount()) + 2;
         ++press) {
        QWidget* reached = step("Tab");
        EXPECT_FALSE(recording()) << "Tab to "
                                  << (reached ? reached->accessibleName().toStdString() : "nothing")
                                  << " started recording";
        const bool onThePage = reached != nullptr && page.isAncestorOf(reached);
        if (!onThePage && !walked.empty()) break;
        if (onThePage) walked.push_back(reached);
    }
    const auto named = [](const std::vector<QWidget*>& widgets) {
        std::string names;
        for (const QWidget* widget : widgets) {
            QString name = widget->accessibleName();
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && name.isEmpty())
                name = button->text();
            names += "\n  " + name.toStdString() + " (" + widget->metaObject()->className() + ")";
        }
        return names;
    };
    EXPECT_EQ(walked, expected) << "Tab walked" << named(walked) << "\nnot" << named(expected);
    EXPECT_FALSE(page.isAncestorOf(QApplication::focusWidget())) << "Tab stayed on the page's last control";

    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        office.setFocus(Qt::TabFocusReason);
        return office.hasFocus();
    }));
    std::vector<QWidget*> back;
    for (std::size_t press = 0; press + 1 < expected.size(); ++press) {
        back.push_back(step("shift+Tab"));
        EXPECT_FALSE(recording()) << "Shift+Tab started recording";
    }
    std::vector<QWidget*> backwards(expected.rbegin() + 1, expected.rend());
    EXPECT_EQ(back, backwards) << "Shift+Tab did not walk the page back";
    EXPECT_EQ(savedHotkeys(), hotkeys) << "the walk recorded a hot key";

    for (std::size_t press = 0; press < expected.size() && QApplication::focusWidget() != &hud; ++press)
        step("Tab");
    ASSERT_EQ(QApplication::focusWidget(), &hud) << "Tab never reached the HUD hot-key field";
    testing::OfficePaneDriver::screenshot("settings-hotkey-field-with-the-keyboard");
    key("space");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return hud.isRecording(); }))
        << "Space did not start recording";
    testing::OfficePaneDriver::screenshot("settings-hotkey-field-recording");
    desktop::Appearance::shared().report({.dark = true});
    testing::OfficePaneDriver::screenshot("settings-hotkey-field-recording-dark");
    desktop::Appearance::shared().clearReport();
    key("ctrl+alt+j");
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        return ConfigurationLoader::load(window.context().store.url).configuration.globalHotkey ==
               "ctrl+opt+j";
    })) << "Ctrl+Alt+J was not saved as the HUD hot key";
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return !recording(); }));
    EXPECT_EQ(QApplication::focusWidget(), &hud) << "the keyboard left the field with the commit";
    EXPECT_EQ(step("Tab"), &office) << "Tab did not go on from the field";
    EXPECT_FALSE(recording());
    desktop::Appearance::shared().report({.dark = true});
    testing::OfficePaneDriver::screenshot("settings-hotkey-field-with-the-keyboard-dark");
    desktop::Appearance::shared().clearReport();
}

// Without a tray the office window is the program's only layout: it opens centred the first time,
// where it was when the program ended after that, and a start that did not move it leaves it
// where it was, not a title bar away.
TEST_F(BarAndOfficeUnderOpenbox, TheOfficeWindowOpensCentredThenWhereItWasLeft) {
    if (!sessionReady()) return;
    const auto placed = [&](QPoint where) {
        return within(glim::testing::desktopPatience, [&] {
            QWidget& window = officeWindow();
            return window.isVisible() && glim::testing::x11::onScreen(window) == where &&
                   window.geometry().topLeft() == where;
        });
    };
    const auto restart = [&] {
        program->delegate->shutdown();
        program.reset();
        ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    };

    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint first;
    EXPECT_TRUE(within(
        glim::testing::desktopPatience,
        [&] {
            first = glim::testing::x11::onScreen(officeWindow());
            return officeWindow().geometry().topLeft() == first &&
                   (QRect(first, officeWindow().size()).center() - area.center()).manhattanLength() <= 24;
        }))
        << "the first start put the window at " << first.x() << ", " << first.y();
    testing::OfficePaneDriver::screenshot("office-window-first-start");

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(placed(first)) << "a start that did not move it put it at "
                               << glim::testing::x11::onScreen(officeWindow()).x() << ", "
                               << glim::testing::x11::onScreen(officeWindow()).y();

    // Moved as a person moves it: by its title bar, and whole on the screen, where it comes back.
    const QPoint title =
        glim::testing::x11::frameOnScreen(officeWindow()) + QPoint(officeWindow().width() / 2, 8);
    const QPoint by(-150, -30);
    ASSERT_EQ(glim::testing::XvfbSession::run(
                  {"xdotool", "mousemove", std::to_string(title.x()), std::to_string(title.y())}),
              0);
    ASSERT_TRUE(within(10s, [&] { return QCursor::pos() == title; }));
    ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "mousedown", "1"}), 0);
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = title + by * step / 5;
        glim::testing::XvfbSession::run(
            {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
    }
    ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "mouseup", "1"}), 0);
    const QPoint moved = first + by;
    ASSERT_TRUE(placed(moved)) << "the drag left the window at "
                               << glim::testing::x11::onScreen(officeWindow()).x() << ", "
                               << glim::testing::x11::onScreen(officeWindow()).y();

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(placed(moved)) << "opened again at " << glim::testing::x11::onScreen(officeWindow()).x()
                               << ", " << glim::testing::x11::onScreen(officeWindow()).y()
                               << ", not where it was left";
    testing::OfficePaneDriver::screenshot("office-window-where-it-was-left");
}

// Opened from the Queue entry a third of the way down a laptop's screen, the popover drops from the
// pointer with less room below it than three quarters of the screen: its list scrolls so that the
// whole popover, its key hints at the bottom too, stays on the screen.
TEST_F(BarAndOfficeUnderOpenbox, ThePopoverOpenedFromTheQueueEntryFitsTheScreen) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    ASSERT_TRUE(
        within(30s, [&] { return shell().latestSnapshot() && shell().latestSnapshot()->agents.size() > 4; }));
    ASSERT_NO_FATAL_FAILURE(moveOfficeWindow({300, 230}));
    const QPoint entry = queueEntry();
    const std::shared_ptr<PopoverController> popover = openPopoverFromTheQueueEntry();
    ASSERT_TRUE(popover);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto* scroll = popover->controller().view()->findChild<QScrollArea*>(QStringLiteral("scroll"));
    const auto* hints = popover->controller().view()->findChild<TextLabel*>(QStringLiteral("hintLabel"));
    ASSERT_TRUE(scroll && hints);
    desktop::Popover& window = popover->window();
    const auto fits = [&] {
        const QRect placed = window.placedGeometry();
        return placed.top() == entry.y() + 5 && area.contains(placed) && placed.height() == window.height() &&
               area.contains(QRect(hints->mapToGlobal(QPoint(0, 0)), hints->size())) && hints->isVisible();
    };
    EXPECT_TRUE(within(glim::testing::desktopPatience, fits))
        << "the popover stands at " << window.placedGeometry().y() << ", " << window.height()
        << " high, its hints " << hints->mapToGlobal(QPoint(0, 0)).y() << " to "
        << hints->mapToGlobal(QPoint(0, hints->height())).y() << ", on a screen of " << area.height();
    EXPECT_GT(scroll->widget()->height(), scroll->height()) << "the list was short enough to fit anyway";
    testing::OfficePaneDriver::screenshot("popover-from-the-queue-entry-fits");
}

// Opened under the island, the popover takes the keyboard from the office window, which lets the
// island show over it: the popover stays above, and each owner-status segment takes its press,
// even with the pointer come through the island, which grows under it.
TEST_F(BarAndOfficeUnderOpenbox, TheIslandLeavesThePopoversOwnerStatusSegmentsReachable) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    ASSERT_TRUE(within(30s, [&] {
        return shell().latestSnapshot() && !shell().latestSnapshot()->pendingRequests().empty();
    })) << "no request for the island to show";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint entryInFrame = queueEntry() - glim::testing::x11::frameOnScreen(officeWindow());
    ASSERT_NO_FATAL_FAILURE(moveOfficeWindow({screen.center().x() - entryInFrame.x(), 0}));
    const std::shared_ptr<PopoverController> popover = openPopoverFromTheQueueEntry();
    ASSERT_TRUE(popover);
    QWidget* segments =
        popover->controller().view()->findChild<QWidget*>(QStringLiteral("ownerStatusControl"));
    ASSERT_TRUE(segments);
    const QList<QAbstractButton*> buttons = segments->findChildren<QAbstractButton*>();
    ASSERT_EQ(static_cast<std::size_t>(buttons.size()), allOwnerStatuses.size());
    const auto island = [] { return shownWindow(QStringLiteral("Glimagents Island")); };
    const auto centre = [](QWidget& button) { return button.mapToGlobal(button.rect().center()); };
    for (int index = 1; index < static_cast<int>(allOwnerStatuses.size()); ++index) {
        const OwnerStatus status = allOwnerStatuses.at(static_cast<std::size_t>(index));
        SCOPED_TRACE(std::string(toString(status)));
        // The island shows while the owner is available and the office window is not active.
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
            return island() && island()->height() >= IslandPlacement::compactHeight;
        })) << "no island";
        const QPoint through = island()->geometry().center();
        ASSERT_EQ(glim::testing::XvfbSession::run(
                      {"xdotool", "mousemove", std::to_string(through.x()), std::to_string(through.y())}),
                  0);
        ASSERT_TRUE(
            within(glim::testing::desktopPatience,
                   [&] { return island() && island()->geometry().contains(centre(*buttons[index])); }))
            << "the island never lay over the " << toString(status) << " segment: the test shows nothing";
        if (index == 1) testing::OfficePaneDriver::screenshot("popover-under-the-island");
        ASSERT_NO_FATAL_FAILURE(clickAt(centre(*buttons[index])));
        EXPECT_TRUE(within(glim::testing::desktopPatience,
                           [&] { return shell().latestSnapshot()->ownerStatus == status; }))
            << "the press on " << toString(status) << " did not reach the popover";
        ASSERT_TRUE(popover->isShown()) << "the press closed the popover";
        // Back to Available, where the island shows again, also while what waits is being denied
        // and with the hand-offs of the away spell in the reader beside the popover.
        QWidget* atAvailable = QApplication::widgetAt(centre(*buttons[0]));
        ASSERT_EQ(atAvailable, buttons[0])
            << "the Available segment lies under "
            << (atAvailable ? atAvailable->window()->windowTitle().toStdString() : "no window of ours");
        ASSERT_NO_FATAL_FAILURE(clickAt(centre(*buttons[0])));
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
            return shell().latestSnapshot()->ownerStatus == OwnerStatus::available;
        })) << "the press on Available did not reach the popover";
    }
}

// Each tab changes the detail's height; the HUD keeps its top edge, and so the tabs stay put.
TEST_F(BarAndOfficeUnderOpenbox, SwitchingTheHudDetailsTabsLeavesTheTabStripWhereItWas) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("windowed"));
    ASSERT_TRUE(
        within(30s, [&] { return shell().latestSnapshot() && shell().latestSnapshot()->agents.size() > 2; }));
    QWidget* tabs = nullptr;
    const auto tabsShown = [&] {
        QWidget* detail = shownWindow(QStringLiteral("Glimagents Queue Detail"));
        tabs = detail ? detail->findChild<QWidget*>(QStringLiteral("sessionTabs")) : nullptr;
        return tabs && tabs->isVisible();
    };
    // Tab walks the sessions: past those that wait, whose rail is their session pane, to one
    // whose detail has tabs. A loaded window manager may hand the keyboard to the office, which
    // puts the HUD away: it is brought back and the walk goes on.
    const auto pinned = [&] {
        for (int press = 0; press < 40 && !tabsShown(); ++press) {
            if (!shownWindow(QStringLiteral("Glimagents HUD"))) shell().toggleHUD();
            within(10s, [&] {
                return QGuiApplication::focusWindow() != nullptr &&
                       QGuiApplication::focusWindow()->title() == QStringLiteral("Glimagents HUD");
            });
            glim::testing::XvfbSession::run({"xdotool", "key", "Tab"});
            within(3s, tabsShown);
        }
        return tabsShown();
    };
    ASSERT_TRUE(pinned()) << "Tab pinned no session with the detail's tabs";
    const int count = static_cast<int>(tabs->findChildren<QAbstractButton*>().size());
    ASSERT_GE(count, 2);
    testing::OfficePaneDriver::screenshot("hud-detail-tabs-before");
    // From the last tab round to the first, so that every switch changes what the detail shows.
    for (int step = 0; step <= count; ++step) {
        ASSERT_TRUE(pinned()) << "the HUD's detail went away";
        QAbstractButton* button = tabs->findChildren<QAbstractButton*>().at((count - 1 + step) % count);
        SCOPED_TRACE(button->text().toStdString());
        // Placed once the detail stops moving.
        QPoint before = tabs->mapToGlobal(QPoint(0, 0));
        while (!glim::testing::keepsHolding([&] { return tabs->mapToGlobal(QPoint(0, 0)) == before; }))
            before = tabs->mapToGlobal(QPoint(0, 0));
        ASSERT_NO_FATAL_FAILURE(clickAt(button->mapToGlobal(button->rect().center())));
        ASSERT_TRUE(within(10s, [&] { return button->isChecked(); }))
            << "the click chose no tab; the HUD is "
            << (shownWindow(QStringLiteral("Glimagents HUD")) ? "" : "not ") << "shown, its detail "
            << (tabsShown() ? "shows" : "lost") << " the tabs, the keyboard is with "
            << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString()
                                               : "nobody")
            << ", the pointer is over "
            << (QApplication::widgetAt(QCursor::pos())
                    ? QApplication::widgetAt(QCursor::pos())->metaObject()->className()
                    : "nothing of ours");
        const auto inPlace = [&] {
            const QPoint now = tabs->mapToGlobal(QPoint(0, 0));
            return std::abs(now.y() - before.y()) <= 2 && std::abs(now.x() - before.x()) <= 2;
        };
        EXPECT_TRUE(glim::testing::keepsHolding(inPlace))
            << "the tab strip moved to " << tabs->mapToGlobal(QPoint(0, 0)).y() << " from " << before.y();
        testing::OfficePaneDriver::screenshot("hud-detail-tab-" + button->text().toLower().toStdString());
    }
}

// The bar's size button is where the room's size is chosen: each press takes the next size,
// the bar grows or shrinks with the room, and the choice is kept for the next launch.
TEST_F(BarAndOfficeUnderOpenbox, TheFloatingBarsSizeButtonCyclesTheRoomAndKeepsTheChoice) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    QWidget* bar = shownWindow(QStringLiteral("Glimagents Bar"));
    ASSERT_NE(bar, nullptr) << "no floating bar";
    auto* button = bar->findChild<QToolButton*>(QStringLiteral("officeSize"));
    ASSERT_TRUE(button && button->isVisible()) << "the bar shows no size button";
    struct Step {
        OfficeViewSize size;
        const char* stored;
        int roomHeight;
        QString nextTitle;
    };
    const desktop::UserDefaults defaults(directory.path("config/glimagents/defaults.ini"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Compact Office"));
    for (const Step& step : {Step{OfficeViewSize::compact, "compact", 256, QStringLiteral("Medium Office")},
                             Step{OfficeViewSize::medium, "medium", 448, QStringLiteral("Expand Office")},
                             Step{OfficeViewSize::full, "full", 576, QStringLiteral("Compact Office")}}) {
        SCOPED_TRACE(step.stored);
        ASSERT_NO_FATAL_FAILURE(clickAt(button->mapToGlobal(button->rect().center())));
        ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return office()->viewSize() == step.size; }))
            << "the press chose no new size";
        EXPECT_TRUE(within(glim::testing::desktopPatience,
                           [&] {
                               return office()->content().height() == step.roomHeight &&
                                      bar->height() == step.roomHeight + 44;
                           }))
            << "the bar is " << bar->height() << " high";
        EXPECT_EQ(button->toolTip(), step.nextTitle);
        EXPECT_EQ(defaults.text("OfficeViewSize"), step.stored);
        testing::OfficePaneDriver::screenshot(std::string("bar-office-") + step.stored);
    }
}

// The office's own hot key where the office floats: it folds the office into the bar, and brings
// it back out of the bar.
TEST_F(BarAndOfficeUnderOpenbox, TheOfficeHotKeyFoldsTheFloatingOfficeIntoTheBarAndBack) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    QWidget* bar = shownWindow(QStringLiteral("Glimagents Bar"));
    ASSERT_NE(bar, nullptr) << "no floating bar";
    ASSERT_TRUE(within(10s, [&] { return shell().officeHotkey() != nullptr; }))
        << "the office hot key is not held";
    const int withOffice = bar->height();
    ASSERT_GT(withOffice, 44) << "the office shows below the bar's line";
    ASSERT_EQ(shell().officeHotkey()->spec().display, "Ctrl+Alt+Shift+Space")
        << "not the default office hot key";
    const auto press = [] {
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "key", "ctrl+alt+shift+space"}), 0);
    };
    ASSERT_NO_FATAL_FAILURE(press());
    EXPECT_TRUE(within(glim::testing::desktopPatience,
                       [&] { return !office()->isVisible() && bar->isVisible() && bar->height() == 44; }))
        << "the office did not fold into the bar: " << bar->height() << " high";
    EXPECT_EQ(shell().currentLayout(), OfficePresentation::floatingBar);
    testing::OfficePaneDriver::screenshot("bar-office-hot-key-folded");
    ASSERT_NO_FATAL_FAILURE(press());
    EXPECT_TRUE(
        within(glim::testing::desktopPatience,
               [&] { return office()->isVisible() && bar->isVisible() && bar->height() == withOffice; }))
        << "the office did not come back: the bar is " << bar->height() << " high";
    EXPECT_EQ(shell().currentLayout(), OfficePresentation::floatingOffice);
}

// The floating bar's default place is the top of the screen, the office under its line: a card
// above the owner, or above a character at the owner's desk and the others at the top of the room,
// would leave the screen where it is taller than the room above it, so it stands below them.
TEST_F(BarAndOfficeUnderOpenbox, TheHoverCardsAtTheTopOfTheFloatingOfficeStayOnTheScreen) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch("overlay"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto shownCard = [] {
        SessionHoverCardView* shown = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* card = window->findChild<SessionHoverCardView*>(QStringLiteral("sessionHoverCard"));
                card && card->isVisible() && window->isVisible())
                shown = card;
        return shown;
    };
    struct Hovered {
        std::string what;
        QPoint at;
        std::optional<SessionID> session;
    };
    std::vector<Hovered> hovered;
    std::optional<QPoint> owner;
    ASSERT_TRUE(within(20s, [&] { return (owner = ownerOnScreen()).has_value(); })) << "no owner in the room";
    hovered.push_back({"the owner", *owner, std::nullopt});
    std::vector<std::pair<SessionID, QPoint>> highest;
    ASSERT_TRUE(within(20s, [&] { return !(highest = highestCharacters(6)).empty(); }))
        << "no character in the room";
    for (const auto& [session, at] : highest) hovered.push_back({session.native, at, session});
    int below = 0;
    for (const Hovered& each : hovered) {
        SCOPED_TRACE(each.what);
        ASSERT_EQ(glim::testing::XvfbSession::run(
                      {"xdotool", "mousemove", std::to_string(each.at.x()), std::to_string(each.at.y())}),
                  0);
        SessionHoverCardView* card = nullptr;
        ASSERT_TRUE(within(glim::testing::desktopPatience,
                           [&] {
                               card = shownCard();
                               return card &&
                                      (each.session ? card->card() && card->card()->session == *each.session
                                                    : card->isOwner());
                           }))
            << "no card for " << each.what;
        const QRect placed(card->mapToGlobal(QPoint(0, 0)), card->size());
        EXPECT_TRUE(screen.contains(placed))
            << "the card at (" << placed.x() << ", " << placed.y() << ") " << placed.width() << " × "
            << placed.height() << " leaves the screen";
        EXPECT_FALSE(placed.contains(each.at)) << "the card covers what it describes";
        if (card->pointerEdge() == PointerEdge::top) {
            EXPECT_GT(placed.top(), each.at.y()) << "a card pointing up stands below";
            if (below++ == 0) testing::OfficePaneDriver::screenshot("floating-office-hover-card-below");
        } else {
            EXPECT_LT(placed.bottom(), each.at.y()) << "a card pointing down stands above";
        }
        if (!each.session) testing::OfficePaneDriver::screenshot("floating-office-hover-card-owner");
    }
    EXPECT_GT(below, 0) << "no card at the top of the room had to stand below its character";
}

}  // namespace
}  // namespace glim::app
