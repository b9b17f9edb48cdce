#include "GlimTesting/FileInspection.hpp"
#include "ShellFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace glim::app {
namespace {

using testing::ShellTest;

class ShellFirstRunTest : public ShellTest {
protected:
    ShellFirstRunTest() {
        surfaces.withFirstRunWindow = true;
        surfaces.withGathering = true;
    }

    long count(const std::string& entry) const { return std::count(journal.begin(), journal.end(), entry); }
    bool presented() const { return count("window.show") > 0; }
    std::string marker() const { return directory.path("config/first-run-complete"); }

    void finishGathering(SetupFacts facts) {
        ASSERT_TRUE(surfaces.gathering);
        std::exchange(surfaces.gathering, nullptr)(std::move(facts));
    }
};

TEST_F(ShellFirstRunTest, TheCheckDecidesFromTheMarkerTheConfigurationAndTheFacts) {
    const SetupFacts needed{.firstRunNeeded = true, .flaggedHarnesses = {}};
    const SetupFacts working{.firstRunNeeded = false, .flaggedHarnesses = {}};
    const struct {
        const char* name;
        const char* configuration;
        bool marker;
        const char* progress;
        SetupFacts facts;
        bool gathers;
        bool heldWhileGathering;
        const char* window;  // after the facts; "" for none
        bool heldAfter;
        bool markerAfter;
    } cases[] = {
        {"an existing user who saw the disclosure", R"({"reportingDisclosureShown":true})", true, nullptr, needed,
         false, false, "", false, true},
        {"an existing user never asked about reporting", "{}", true, nullptr, needed, true, false,
         "firstRun.show reporting", false, true},
        {"a new user", "{}", false, nullptr, needed, true, true, "firstRun.show full", true, false},
        {"a new user whose harnesses already work", "{}", false, nullptr, working, true, true,
         "firstRun.show reporting", false, true},
        {"a new user who already saw the disclosure, harnesses working", R"({"reportingDisclosureShown":true})", false,
         nullptr, working, true, true, "", false, true},
        {"saved progress forces the full window", "{}", false, R"(["codex"])", working, true, true,
         "firstRun.show full", true, false},
        {"an unreadable configuration with the marker", "{\"watch\": [", true, nullptr, needed, false, false, "", false,
         true},
        {"an unreadable configuration without the marker", "{\"watch\": [", false, nullptr, working, true, true, "",
         false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        journal.clear();
        std::filesystem::remove(marker());
        std::filesystem::remove(directory.path("config/first-run-pending.json"));
        writeConfiguration(row.configuration);
        if (row.marker) directory.write("config/first-run-complete", "");
        if (row.progress) directory.write("config/first-run-pending.json", row.progress);
        AppDelegate& shell = started({});
        EXPECT_EQ(count("gather"), row.gathers ? 1 : 0);
        EXPECT_EQ(presented(), !row.heldWhileGathering);
        if (row.gathers) finishGathering(row.facts);
        EXPECT_EQ(count("firstRun.show reporting") + count("firstRun.show full"), *row.window ? 1 : 0);
        if (*row.window) {
            EXPECT_EQ(count(row.window), 1);
        }
        EXPECT_EQ(presented(), !row.heldAfter);
        EXPECT_EQ(std::filesystem::exists(marker()), row.markerAfter);
        if (row.heldAfter) {
            surfaces.firstRun->onClose();
            EXPECT_TRUE(presented());
            EXPECT_TRUE(std::filesystem::exists(marker()));
            EXPECT_EQ(shell.firstRunWindow(), nullptr);
        }
        delegate->shutdown();
        delegate.reset();
    }
}

TEST_F(ShellFirstRunTest, ABuildWithoutTheFirstRunWindowShowsTheOfficeAndWritesNoMarker) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "without the gathering" : "without the window");
        journal.clear();
        surfaces.withFirstRunWindow = window;
        surfaces.withGathering = !window;
        AppDelegate& shell = started({});
        EXPECT_FALSE(shell.firstRunWaiting());
        EXPECT_EQ(count("gather"), 0);
        EXPECT_TRUE(presented());
        EXPECT_FALSE(std::filesystem::exists(marker()));
        delegate->shutdown();
        delegate.reset();
    }
}

TEST_F(ShellFirstRunTest, ASimulationRunsNoFirstRun) {
    started({.arguments = testing::arguments({"--simulate"})});
    EXPECT_EQ(count("gather"), 0);
    EXPECT_TRUE(presented());
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

// Without saved progress the guided setup is pending while the integration watch has harnesses whose
// hooks are not trusted; saved progress wins over them.
TEST_F(ShellFirstRunTest, TheSetupIsPendingForTheWatchsUntrustedHarnessesUnlessProgressIsSaved) {
    directory.write("config/first-run-complete", "");
    writeConfiguration(R"({"reportingDisclosureShown":true})");
    AppDelegate& shell = started({});
    EXPECT_EQ(shell.pendingSetup(), std::nullopt);
    EXPECT_FALSE(shell.statusMenuState().setupPending);

    const std::set<HarnessID> codex{HarnessID{"codex"}};
    shell.setUntrustedHarnesses(codex);
    EXPECT_EQ(shell.pendingSetup(), codex);
    EXPECT_TRUE(shell.statusMenuState().setupPending);
    shell.setUntrustedHarnesses(std::nullopt);
    EXPECT_EQ(shell.pendingSetup(), std::nullopt);

    shell.setUntrustedHarnesses(codex);
    shell.openSetupGuide();
    finishGathering({.firstRunNeeded = false, .flaggedHarnesses = {}});
    ASSERT_TRUE(surfaces.firstRun);
    EXPECT_EQ(surfaces.firstRun->pending, codex) << "the window opens on the untrusted harnesses";
    surfaces.firstRun->onProgress({HarnessID{"pi"}});
    EXPECT_EQ(shell.pendingSetup(), (std::set<HarnessID>{HarnessID{"pi"}}));
}

TEST_F(ShellFirstRunTest, ResumeSetupBringsTheWindowForwardOrWaitsForTheFacts) {
    directory.write("config/first-run-complete", "");
    writeConfiguration(R"({"reportingDisclosureShown":true})");
    AppDelegate& shell = started({});
    ASSERT_EQ(count("gather"), 0);

    shell.openSetupGuide();
    EXPECT_EQ(count("gather"), 1);
    shell.openSetupGuide();
    EXPECT_EQ(count("gather"), 1) << "a gathering already runs";
    finishGathering({.firstRunNeeded = false, .flaggedHarnesses = {HarnessID{"pi"}}});
    EXPECT_EQ(count("firstRun.show full"), 1);
    EXPECT_EQ(surfaces.firstRun->pending, (std::set<HarnessID>{HarnessID{"pi"}}));

    shell.openSetupGuide();
    shell.showSettings();
    EXPECT_EQ(count("firstRun.show full"), 3);
    EXPECT_EQ(count("make.firstRun"), 1);
    EXPECT_EQ(count("make.settings"), 0) << "settings wait for first run";

    surfaces.firstRun->onProgress({HarnessID{"codex"}});
    EXPECT_EQ(shell.pendingSetup(), (std::set<HarnessID>{HarnessID{"codex"}}));
    EXPECT_NE(glim::testing::contents(directory.path("config/first-run-pending.json")).find("codex"),
              std::string::npos);
}

TEST_F(ShellFirstRunTest, ClosingFirstRunRefreshesAShownSettingsWindowElseTheExplanations) {
    for (const bool settingsShown : {true, false}) {
        SCOPED_TRACE(settingsShown ? "settings shown" : "settings hidden");
        directory.write("config/first-run-complete", "");
        writeConfiguration(R"({"reportingDisclosureShown":true})");
        AppDelegate& shell = started({});
        shell.showSettings();
        ASSERT_TRUE(surfaces.settings);
        surfaces.settings->visible = settingsShown;
        shell.openSetupGuide();
        finishGathering({.firstRunNeeded = false, .flaggedHarnesses = {}});
        ASSERT_TRUE(surfaces.firstRun);
        journal.clear();
        surfaces.firstRun->onClose();
        EXPECT_EQ(count("settings.refreshPrivacy"), settingsShown ? 1 : 0);
        EXPECT_EQ(count("explain.reloadConfiguration"), settingsShown ? 0 : 1);
        delegate->shutdown();
        delegate.reset();
    }
}

TEST_F(ShellFirstRunTest, ResumeSetupWithAnUnreadableConfigurationSaysSo) {
    directory.write("config/first-run-complete", "");
    writeConfiguration(R"({"reportingDisclosureShown":true})");
    AppDelegate& shell = started({});
    writeConfiguration("{\"watch\": [");
    shell.openSetupGuide();
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"Couldn’t open the setup guide"});
    EXPECT_EQ(count("gather"), 0);
}

TEST_F(ShellFirstRunTest, HotKeysGoToTheTourWhileItRuns) {
    AppDelegate& shell = started({});
    finishGathering({.firstRunNeeded = true, .flaggedHarnesses = {}});
    ASSERT_TRUE(surfaces.firstRun);
    surfaces.firstRun->tour = true;
    shell.hotkeyPressed(Shortcut::hud);
    shell.hotkeyPressed(Shortcut::office);
    EXPECT_EQ(count("tour.hud"), 1);
    EXPECT_EQ(count("tour.office"), 1);
    EXPECT_FALSE(surfaces.firstRun->alreadyRegistered(Shortcut::hud));

    surfaces.firstRun->tour = false;
    surfaces.firstRun->onClose();
    journal.clear();
    shell.hotkeyPressed(Shortcut::office);
    EXPECT_EQ(count("tour.office"), 0);
    EXPECT_EQ(count("window.show"), 1) << "the office hot key shows the office";
}

TEST_F(ShellFirstRunTest, WhileFirstRunHoldsTheStartClicksBringItsWindowForward) {
    AppDelegate& shell = started({.withTray = true});
    shell.statusItemTriggered();
    EXPECT_EQ(count("popover.show"), 0) << "nothing opens before the window";
    finishGathering({.firstRunNeeded = true, .flaggedHarnesses = {HarnessID{"pi"}}});
    ASSERT_EQ(count("firstRun.show full"), 1);
    shell.statusItemTriggered();
    statusItem->onContextMenu(QPoint(1, 1));
    shell.reopen();
    EXPECT_EQ(count("firstRun.show full"), 4);
    EXPECT_EQ(count("popover.show"), 0);
    EXPECT_EQ(count("statusItem.menu"), 0);
    EXPECT_TRUE(shell.statusMenuState().setupPending);

    surfaces.firstRun->onClose();
    shell.statusItemTriggered();
    EXPECT_EQ(count("popover.show"), 1);
}

}  // namespace
}  // namespace glim::app
