/*
 * Checks the Watch settings page against a running shell, in both directions. In the first test,
 * choices made on the page must arrive at the Watch surface as complete settings; in the second,
 * the page must list the pairs of the simulation's ledger. Both write the configuration first,
 * start the shell, call showSettings to obtain a settings context, and build a SettingsWindow from
 * that context with recording dialogs.
 */
#include "GlimDesktop/Dialogs/RecordingDialogs.hpp"
#include "ShellFixture.hpp"
#include "Tinyquarter/Watch/WatchModelPicker.hpp"
#include "Tinyquarter/tests/OpenWatchPage.hpp"
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using testing::pumpUntil;

class ShellWatchSettingsTest : public testing::ShellTest {};

// What the owner changes on the Watch page reaches the running Watch without a restart.
TEST_F(ShellWatchSettingsTest, PageChoicesReachTheRunningWatchAtOnce) {
    writeConfiguration(R"({"stateDirectoryPath": ")" + directory.path("state/glimagents") +
                       R"(", "watch": {"enabled": true, "callsPerSession": 3}})");
    surfaces.withHud = true;
    started({});
    ASSERT_NE(surfaces.watch, nullptr);
    const auto codex = std::make_shared<testing::WatchAdapter>("codex", "Codex");
    codex->commandLine = true;
    // Set before showSettings, so that the page finds codex among the harnesses; the test expects
    // exactly one model picker for it.
    surfaces.watch->running = {codex};
    surfaces.watch->harnesses = {codex->identity()};
    delegate->showSettings();
    ASSERT_TRUE(surfaces.settingsContext.has_value());
    ASSERT_TRUE(surfaces.settingsContext->watchEnabled);

    desktop::RecordingDialogs dialogs;
    SettingsWindow window(*surfaces.settingsContext, dialogs);
    WatchSettingsPage* page = testing::openWatchPage(window);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->modelPickers().size(), 1u);
    // Returns a fresh copy at each call, so back() is the latest settings handed over at that
    // moment.
    const auto received = [&] { return surfaces.watch->received; };

    // The menu can be disabled at first; entry 2 is chosen only once it is enabled, and must stand
    // for "luna-large".
    ASSERT_TRUE(pumpUntil([&] { return page->modelPickers()[0]->menu()->isEnabled(); }));
    emit page->modelPickers()[0]->menu()->activated(2);
    ASSERT_FALSE(received().empty());
    EXPECT_EQ(received().back().letterModel("codex"), "luna-large");

    page->sessionCalls().setText("7");
    page->saveBudgetsButton()->click();
    EXPECT_EQ(received().back().callsPerSession, 7);
    // Saving the budgets raises the calls from 3 to 7 and must carry the model chosen earlier
    // along, not reset it.
    EXPECT_EQ(received().back().letterModel("codex"), "luna-large");

    page->watchers()[0].enabled->click();
    EXPECT_TRUE(received().back().disabledWatchers.contains("codex"));
    EXPECT_EQ(received().back().callsPerSession, 7);
    // Waits for the ledger change to end, so that a dialog it raised would already be recorded
    // when the list is checked.
    ASSERT_TRUE(pumpUntil([&] { return !page->changingLedger(); }));
    EXPECT_TRUE(dialogs.requests.empty());
}

// A simulation keeps its Watch in a folder of its own, so the owner's real ledger is never
// touched; Settings › Watch lists that same ledger's pairs, never those of the owner's.
TEST_F(ShellWatchSettingsTest, ASimulationsWatchPageListsTheSimulationsOwnLedger) {
    writeConfiguration(R"({"watch": {"enabled": true}})");
    // Adds one pair to the ledger in the given folder. Source and watcher are the same for both
    // ledgers, so the recipient alone tells which one a listed row came from.
    const auto allow = [](const std::string& folder, const std::string& recipient) {
        WatchLedger(WatchLedger::filePath(folder))
            .transaction(WatchLedger::LockWait::briefly, [&](WatchLedger::Document& document) {
                document.pairs.push_back({.source = HarnessID{"claude-code"},
                                          .watcher = HarnessID{"codex"},
                                          .recipient = recipient});
            });
    };
    // Filled before the shell starts, so the owner's pair is there to be found if the page read
    // the wrong ledger.
    allow(directory.path("state/glimagents"), "the owner's provider");
    surfaces.withHud = true;
    AppDelegate& shell = started({testing::arguments({"--simulate"})});
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.runtime());
    // The simulation's folder is known only from its runtime, so this pair is written after the
    // start, yet before the settings are shown.
    allow(shell.runtime()->stateDirectory(), "the simulation's provider");
    shell.showSettings();
    ASSERT_TRUE(surfaces.settingsContext.has_value());

    desktop::RecordingDialogs dialogs;
    SettingsWindow window(*surfaces.settingsContext, dialogs);
    WatchSettingsPage* page = testing::openWatchPage(window);
    ASSERT_NE(page, nullptr);
    std::vector<std::string> listed;
    std::string shown;
    for (const WatchSettingsPage::ListedRow& row : page->pairRows()) {
        listed.push_back(row.subtitle);
        shown += "[" + row.title + " / " + row.subtitle + "] ";
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), "the simulation's provider"), listed.end()) << shown;
    // The check above is needed too: an empty list would pass this one by itself.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "the owner's provider"), listed.end()) << shown;
}

}  // namespace
}  // namespace glim::app
