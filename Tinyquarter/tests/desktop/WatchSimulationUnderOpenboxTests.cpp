// The whole program in this process, composed as `glimagents --simulate` composes it with Watch
// switched on, on an X server of its own with openbox: the simulation's team lead is watched by
// the Demo Watcher and an away hand-off carries that watcher's letter, both in the simulation's
// own ledger and hand-off store. The HUD's Team chart rings the watched members and says so, and its
// Activity rail speaks with the lead's ringed head; the lead's pane in the office says who watches
// it and what its letters spent; "Mark letter read" in the hand-off reader marks the letter read
// in the store's file, the office's envelope goes and the reader still fits the record; a Watch started from
// the HUD is one the assignment host already lists when the HUD says it started; one started from the office
// pane reads on the pane's button as soon as the pane says it started; Settings › Watch lists the
// simulation's ledger, not the owner's. Screenshots for a person to judge. First: the simulation's adapter
// has a member the toolkit's keyword macro would spoil.
#include "Tinyquarter/tests/desktop/ComposedSimulation.hpp"

#include "GlimAdapters/WatchAssignment/WatchAssignmentClient.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "Tinyquarter/Activity/RailActivityView.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"
#include "Tinyquarter/Watch/WatchBudgetStatusView.hpp"
#include "Tinyquarter/Watch/WatchController.hpp"
#include "Tinyquarter/Watch/WatchPicker.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/OpenWatchPage.hpp"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using glim::testing::desktopPatience;
using testing::within;

const SessionID lead{HarnessID{"sim-injectable"}, "team-parent"};

class WatchSimulationUnderOpenbox : public testing::ComposedSimulation {
protected:
    void SetUp() override {
        ComposedSimulation::SetUp();
        if (!sessionReady()) return;
        std::ofstream(directory.path("config/glimagents/config.json")) << R"({"watch":{"enabled":true}})";
        launch({});
    }

    WatchController* watch() { return dynamic_cast<WatchController*>(shell().watch().get()); }

    // The lead, once the running Watch has read it from the ledger as watched.
    bool leadIsWatched() {
        return within(desktopPatience, [&] {
            const std::optional<WatchSessionInfo> info =
                watch() ? watch()->sessionInfo(lead, nullptr) : std::nullopt;
            return info && info->badge && inStore(lead);
        });
    }
    bool inStore(const SessionID& wanted) {
        if (!shell().latestSnapshot()) return false;
        for (const auto& agent : shell().latestSnapshot()->agents)
            if (agent->id == wanted) return true;
        return false;
    }

    // The HUD, shown with its list and the keyboard.
    QueueSurfaceController& openHud() {
        shell().hud()->toggle();
        QueueSurfaceController& surface = dynamic_cast<HudQueueSurface&>(shell().hud()->queue()).controller();
        EXPECT_TRUE(within(desktopPatience, [&] {
            return surface.isOpen() && QApplication::focusWidget() == surface.view();
        })) << "the HUD did not show with the keyboard";
        return surface;
    }
    static QAbstractButton* tab(QueueSurfaceController& surface, const QString& title) {
        QWidget* tabs = surface.detailPanel().findChild<QWidget*>(QStringLiteral("sessionTabs"));
        if (!tabs || tabs->isHidden()) return nullptr;
        for (auto* button : tabs->findChildren<QAbstractButton*>())
            if (button->text() == title) return button;
        return nullptr;
    }
    static bool reads(QWidget* area, const std::string& part) {
        if (!area || area->isHidden()) return false;
        for (auto* label : area->findChildren<TextLabel*>())
            if (label->isVisible() && label->text().toStdString().find(part) != std::string::npos)
                return true;
        return false;
    }
    // Clicks the tab until `shown` shows: the first click on the detail's window may only raise it.
    void openTab(QueueSurfaceController& surface, const QString& title, QWidget& shown) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QAbstractButton* button = nullptr;
            ASSERT_TRUE(within(desktopPatience, [&] { return (button = tab(surface, title)) != nullptr; }))
                << "the detail offers no " << title.toStdString() << " tab";
            ASSERT_NO_FATAL_FAILURE(click(*button));
            if (within(10s, [&] { return shown.isVisible(); })) return;
        }
        driver.screenshot("watch-simulated-hud-no-" + title.toLower().toStdString());
        FAIL() << "a click on " << title.toStdString() << " did not open it";
    }
    static std::string message(const QueueSurfaceController& surface) {
        const auto* label = surface.view()->findChild<TextLabel*>(QStringLiteral("messageLabel"));
        return label && label->isVisible() ? label->text().toStdString() : std::string();
    }
    void click(QWidget& view) {
        const QPoint centre = view.mapToGlobal(view.rect().center());
        ASSERT_EQ(glim::testing::XvfbSession::run({"xdotool", "mousemove", std::to_string(centre.x()),
                                                   std::to_string(centre.y()), "click", "1"}),
                  0);
    }
    // A shown widget of the program with this name.
    static QWidget* shownWidget(const QString& name) {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == name && widget->isVisible()) return widget;
        return nullptr;
    }
    // The sessions with a character in the room now.
    std::set<SessionID> inTheRoom() {
        std::set<SessionID> seated;
        sg::SceneView& view = *office()->sceneView();
        for (int y = 2; y < view.height(); y += 4)
            for (int x = 2; x < view.width(); x += 4)
                if (const std::optional<sg::Point> at = view.toScene(QPointF(x, y)))
                    if (const std::optional<SessionID> session = office()->scene()->sessionAt(*at))
                        seated.insert(*session);
        return seated;
    }
    // A Watch picker shows with a watcher chosen and has the keyboard, within the patience.
    static bool pickerHasTheKeyboard() {
        return within(desktopPatience, [&] {
            WatchPicker* picker = nullptr;
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* found = dynamic_cast<WatchPicker*>(widget); found && found->isVisible())
                    picker = found;
            return picker && picker->selected() &&
                   QGuiApplication::focusWindow() == picker->window()->windowHandle();
        });
    }
    // The simulation's finished session's hand-off, as the store's file holds it now.
    std::optional<AwayHandoff> savedHandoff() {
        for (const AwayHandoff& record :
             AwayHandoffStore::make(shell().runtime()->stateDirectory())->snapshot().records)
            if (record.session.native == "watch-handoff") return record;
        return std::nullopt;
    }
};

TEST_F(WatchSimulationUnderOpenbox,
       TheHudsTeamChartRingsTheWatchedMembersAndTheLeadsRailSpeaksWithItsRingedHead) {
    if (!sessionReady()) return;
    ASSERT_TRUE(leadIsWatched()) << "the simulation's lead is not watched";
    QueueSurfaceController& surface = openHud();
    ASSERT_TRUE(pinWithTab(surface, lead)) << "Tab never reached the team lead";
    QWidget* overview = surface.detailPanel().findChild<QWidget*>(QStringLiteral("teamOverviewSection"));
    EXPECT_TRUE(within(desktopPatience, [&] { return reads(overview, "watched"); }))
        << "the lead's team lines do not say its members are watched";

    auto* chart = surface.detailPanel().findChild<TeamChartView*>(QStringLiteral("teamChart"));
    ASSERT_NE(chart, nullptr);
    ASSERT_NO_FATAL_FAILURE(openTab(surface, QStringLiteral("Team"), *chart));
    const auto ringed = [&] {
        for (auto* avatar : chart->findChildren<QWidget*>())
            if (avatar->accessibleName().endsWith(QStringLiteral(", Watched by Demo Watcher"))) return true;
        return false;
    };
    EXPECT_TRUE(within(desktopPatience, [&] { return reads(chart, "watched") && ringed(); }))
        << "the Team chart neither rings a member nor says who is watched";
    driver.screenshot("watch-simulated-hud-team-chart");

    // The lead has said what its team does: its rail speaks with the lead's head.
    auto* rail = surface.detailPanel().findChild<RailActivityView*>(QStringLiteral("sessionRailActivity"));
    ASSERT_NE(rail, nullptr);
    ASSERT_NO_FATAL_FAILURE(openTab(surface, QStringLiteral("Activity"), *rail));
    ASSERT_TRUE(within(desktopPatience, [&] { return rail->headImage().has_value(); }))
        << "the Activity rail has no head";
    const std::optional<PixelImage> plain = shell().iconRenderer()->character(
        SpriteVariantID{"codex"}, AgentIconRenderer::Style::head, false, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_NE(rail->headImage()->pixels(), plain->pixels())
        << "the watched lead's head is drawn without its ring";
    driver.screenshot("watch-simulated-hud-activity-rail");
}

TEST_F(WatchSimulationUnderOpenbox, TheWatchedLeadsPaneSaysWhoWatchesItAndWhatItsLettersSpent) {
    if (!sessionReady()) return;
    ASSERT_TRUE(leadIsWatched()) << "the simulation's lead is not watched";
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(lead));
    const auto line = [&] { return driver.pane()->watchLine(); };
    ASSERT_TRUE(within(desktopPatience, [&] { return line()->isVisible(); }))
        << "the pane shows no Watch line";
    EXPECT_NE(line()->title()->text().toStdString().find("Demo Watcher"), std::string::npos)
        << "the line says \"" << line()->title()->text().toStdString() << "\"";
    EXPECT_EQ(line()->age()->text().toStdString().rfind("since ", 0), 0u)
        << line()->age()->text().toStdString();
    EXPECT_EQ(line()->usage()->text().toStdString(), "0 of 4 letter attempts used");
    EXPECT_TRUE(line()->bar()->isVisible()) << "the budget's bar";
    EXPECT_TRUE(line()->evidence()->isVisible()) << "the lead's harness can show what Watch reads";
    driver.screenshot("watch-simulated-office-pane-watch-line");
}

TEST_F(WatchSimulationUnderOpenbox,
       MarkLetterReadInTheHandoffReaderMarksItInTheStoresFileAndTheEnvelopeGoes) {
    if (!sessionReady()) return;
    ASSERT_TRUE(within(desktopPatience, [&] { return watch() && watch()->unreadLetterTitle(); }))
        << "the simulation's away hand-off brought no unread Watch letter";
    EXPECT_TRUE(within(desktopPatience, [&] { return driver.pointOverWatchEnvelope().has_value(); }))
        << "the office shows no Watch envelope";
    const std::optional<AwayHandoff> before = savedHandoff();
    ASSERT_TRUE(before && before->hasUnreadWatchLetter());

    shell().showAwayHandoffs();
    QWidget* mark = nullptr;
    ASSERT_TRUE(within(desktopPatience, [&] {
        return (mark = shownWidget(QStringLiteral("watch-letter-mark-read"))) != nullptr;
    })) << "the hand-off reader offers no \"Mark letter read\"";
    EXPECT_EQ(dynamic_cast<PaneButton*>(mark)->text(), QStringLiteral("Mark letter read"));
    driver.screenshot("watch-simulated-handoff-letter-unread");
    ASSERT_NO_FATAL_FAILURE(click(*mark));

    EXPECT_TRUE(within(desktopPatience, [&] {
        const std::optional<AwayHandoff> saved = savedHandoff();
        return saved && saved->watchLetter && saved->watchLetterReadAt;
    })) << "the hand-off store's file does not hold the letter as read";
    EXPECT_TRUE(within(desktopPatience, [&] {
        return !shownWidget(QStringLiteral("watch-letter-mark-read"));
    })) << "the read letter still offers to be marked read";
    EXPECT_TRUE(within(desktopPatience, [&] { return !watch()->unreadLetterTitle(); }));
    EXPECT_TRUE(within(desktopPatience, [&] { return !driver.pointOverWatchEnvelope(); }))
        << "the office still shows the Watch envelope";
    // Built again while shown, the reader still fits the whole record, letter and all.
    EXPECT_TRUE(within(desktopPatience, [&] {
        const auto* scroll = dynamic_cast<QScrollArea*>(shownWidget(QStringLiteral("awayHandoffScroll")));
        return scroll && shownWidget(QStringLiteral("watch-letter")) &&
               scroll->verticalScrollBar()->maximum() == 0;
    })) << "the reader shrank below its record";
    driver.screenshot("watch-simulated-handoff-letter-read");
}

TEST_F(WatchSimulationUnderOpenbox, AWatchStartedFromTheHudIsListedByTheAssignmentHostWhenTheHudSaysSo) {
    if (!sessionReady()) return;
    ASSERT_TRUE(leadIsWatched()) << "the simulation's Watch did not start";
    std::optional<SessionID> working;
    ASSERT_TRUE(within(desktopPatience, [&] {
        if (!shell().latestSnapshot()) return false;
        for (const auto& agent : shell().latestSnapshot()->agents)
            if (agent->id.harness == lead.harness && agent->id.native.find("-working-") != std::string::npos)
                working = agent->id;
        return working.has_value();
    }));
    const adapters::WatchAssignmentClient host(shell().runtime()->stateDirectory());
    ASSERT_FALSE(host.status().contains(*working)) << "the working session is watched before anyone asked";

    QueueSurfaceController& surface = openHud();
    ASSERT_TRUE(pinWithTab(surface, *working));
    driver.key("w");
    ASSERT_TRUE(pickerHasTheKeyboard()) << "w opened no picker with the Demo Watcher chosen and the keyboard";
    driver.screenshot("watch-simulated-hud-picker");
    driver.key("Return");

    // The ledger's selection is made before the HUD is told: by then the host must list it. The
    // working session shows its pane in the HUD, whose status line has the word; the HUD stays,
    // the keyboard back with it.
    const auto said = [&] {
        const SessionPaneView* pane = surface.hudSessionPane();
        return pane && !pane->statusLabel()->isHidden() ? pane->statusLabel()->text().toStdString()
                                                        : message(surface);
    };
    // Read at the moment it says so, the HUD's pane shows the new Watch on its button.
    std::string title;
    const bool watched = within(desktopPatience, [&] {
        if (said() != "Watched by Demo Watcher") return false;
        const SessionPaneView* pane = surface.hudSessionPane();
        title = "no Watch button";
        if (!pane) return true;
        for (auto* button : pane->findChildren<PaneButton*>(QStringLiteral("pane-watch")))
            if (button->isVisible()) title = button->text().toStdString();
        return true;
    });
    if (!watched) driver.screenshot("watch-simulated-hud-not-watched");
    ASSERT_TRUE(watched) << "the HUD says \"" << said() << "\"";
    EXPECT_TRUE(host.status().contains(*working)) << "the assignment host does not list the new Watch";
    EXPECT_EQ(title, "Stop watching  w");
    driver.screenshot("watch-simulated-hud-watched");
    EXPECT_TRUE(surface.isOpen()) << "the HUD went with the picker";
}

TEST_F(WatchSimulationUnderOpenbox, AWatchStartedFromTheOfficePaneReadsOnItsButtonWhenThePaneSaysSo) {
    if (!sessionReady()) return;
    ASSERT_TRUE(leadIsWatched()) << "the simulation's Watch did not start";
    // A parent session of the lead's harness that nobody watches yet, with a character in the room:
    // the room has no desk for every simulated session.
    std::optional<SessionID> unwatched;
    ASSERT_TRUE(within(desktopPatience, [&] {
        if (!shell().latestSnapshot()) return false;
        const std::set<SessionID> seated = inTheRoom();
        for (const auto& agent : shell().latestSnapshot()->agents)
            if (!unwatched && agent->id.harness == lead.harness && !agent->info.parentSessionID &&
                watch()->watchMenuTitle(agent->id) == "Watch…" && seated.contains(agent->id))
                unwatched = agent->id;
        return unwatched.has_value();
    })) << "no unwatched session of the lead's harness sits in the room";
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*unwatched));
    const auto watchButton = [&]() -> PaneButton* {
        for (auto* button : driver.pane()->findChildren<PaneButton*>(QStringLiteral("pane-watch")))
            if (button->isVisible()) return button;
        return nullptr;
    };
    PaneButton* button = nullptr;
    ASSERT_TRUE(within(desktopPatience, [&] { return (button = watchButton()) != nullptr; }))
        << "the pane offers no Watch";
    EXPECT_EQ(button->text().toStdString(), "Watch…  w");
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane did not take the keyboard";
    driver.key("w");
    ASSERT_TRUE(pickerHasTheKeyboard()) << "w opened no picker with the Demo Watcher chosen and the keyboard";
    driver.key("Return");

    // Read at the moment the status line first says so: no later snapshot or ledger read helps.
    std::string title;
    const bool watched = within(desktopPatience, [&] {
        if (driver.status() != "Watched by Demo Watcher") return false;
        PaneButton* shown = watchButton();
        title = shown ? shown->text().toStdString() : "no Watch button";
        return true;
    });
    driver.screenshot("watch-simulated-office-pane-watched");
    ASSERT_TRUE(watched) << "the pane says \"" << driver.status() << "\"";
    EXPECT_EQ(title, "Stop watching  w");
}

TEST_F(WatchSimulationUnderOpenbox, SettingsWatchListsTheSimulationsLedgerAndNotTheOwners) {
    if (!sessionReady()) return;
    ASSERT_TRUE(leadIsWatched()) << "the simulation's Watch did not start";
    // The owner's real ledger, beside the simulation's folder, allows a pair of its own.
    const std::string ownersFolder =
        std::filesystem::path(shell().runtime()->stateDirectory()).parent_path().string();
    WatchLedger(WatchLedger::filePath(ownersFolder))
        .transaction(WatchLedger::LockWait::briefly, [](WatchLedger::Document& document) {
            document.pairs.push_back({.source = HarnessID{"claude-code"},
                                      .watcher = HarnessID{"codex"},
                                      .recipient = "the owner's provider"});
        });
    shell().showSettings();
    SettingsWindow* window = nullptr;
    ASSERT_TRUE(within(desktopPatience, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<SettingsWindow*>(widget); found && found->isVisible())
                window = found;
        return window != nullptr;
    })) << "Settings did not open";
    WatchSettingsPage* page = testing::openWatchPage(*window);
    ASSERT_NE(page, nullptr) << "Settings has no Watch page";
    std::string shown;
    bool simulations = false;
    bool owners = false;
    for (const WatchSettingsPage::ListedRow& row : page->pairRows()) {
        shown += "[" + row.title + " / " + row.subtitle + "] ";
        simulations = simulations || row.title.find("watched by Demo Watcher") != std::string::npos;
        owners = owners || row.subtitle == "the owner's provider";
    }
    driver.screenshot("watch-simulated-settings-watch");
    EXPECT_TRUE(simulations) << "the simulation's own pair is not listed: " << shown;
    EXPECT_FALSE(owners) << "the owner's real ledger is listed: " << shown;
}

}  // namespace
}  // namespace glim::app
