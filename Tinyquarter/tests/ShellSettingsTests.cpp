/*
 * Exercises the settings context, the bundle of values and closures that the shell hands to its
 * settings window. Tests obtain it through `context()`, call its closures as the window would, and
 * look for the effect in the journal, on disk or in the closure's answer. `started` gives a
 * running shell, while `make` gives one that has not started and so holds no configuration. Some
 * answers come at once and others need `pumpUntil`. Between shells the recorded context is reset
 * along with the delegate, because its closures belong to the shell that made it.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimCore/tests/HistoryFixtures.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "ShellFixture.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace glim::app {
namespace {

using testing::pumpUntil;
using testing::ShellTest;

class ShellSettingsTest : public ShellTest {
protected:
    // Each call shows the settings again and so adds journal entries. A test that compares the
    // whole journal must fetch the context before clearing it; one that fetches it later has to
    // use `count`. The reference points into the optional and dies when that is reset.
    SettingsContext& context() {
        delegate->showSettings();
        EXPECT_TRUE(surfaces.settingsContext.has_value());
        return *surfaces.settingsContext;
    }

    long count(const std::string& entry) const { return std::count(journal.begin(), journal.end(), entry); }

    // One request answered now in the history file of `folder`, written as the runtime writes it.
    // A clearing keeps what it removed and when, so every call needs a request of its own, newer.
    void answeredHistoryIn(const std::string& folder, const std::string& request) {
        std::filesystem::create_directories(folder);
        // Uses the same persistence class as the shell, before any shell runs on the folder.
        // `flush` brings the save to disk and returns an error or nothing; the last check confirms
        // that the record can be read back.
        LocalOutcomePersistence persistence(folder);
        OutcomeDocument document;
        document.records.push_back(
            glim::testing::completedRecord(glim::testing::historyID(request), clock->now()));
        persistence.save(document, nullptr);
        ASSERT_EQ(persistence.flush(), std::nullopt);
        ASSERT_EQ(answeredIn(folder), 1U);
    }

    // Opens a new persistence each time, so the count comes from the file and not from what
    // another object remembers.
    std::size_t answeredIn(const std::string& folder) const {
        return LocalOutcomePersistence(folder).load().records.size();
    }

    // A pause is complete only when stopping has ended and the runtime is gone. Waiting for both
    // ensures that what follows takes the path without a runtime.
    void pauseAndWait(AppDelegate& shell) {
        shell.togglePause();
        ASSERT_TRUE(pumpUntil([&] { return !shell.stopping() && shell.runtime() == nullptr; }));
    }
};

// A snapshot must be there before the settings open, or there would be none to apply. The first
// call notes make, show and apply; the second only show and apply, since the window is reused.
TEST_F(ShellSettingsTest, OpeningTwiceReusesTheWindowAndAppliesTheLatestSnapshot) {
    AppDelegate& shell = started({});
    ASSERT_TRUE(pumpUntil([&] { return shell.latestSnapshot().has_value(); }));
    journal.clear();
    shell.showSettings();
    shell.showSettings();
    EXPECT_EQ(journal, (testing::Journal{"make.settings", "settings.show", "settings.applySnapshot",
                                         "settings.show", "settings.applySnapshot"}));
}

// With the runtime running, the history is in use by it; when paused, the shell has to clear the
// file without it. The simulation keeps its history in a subfolder of its own, which the third row
// checks.
TEST_F(ShellSettingsTest, ClearingTheHistoryWorksWithTheRuntimeRunningOrStopped) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool pause;
        const char* folder;
    } cases[] = {
        {"running", {}, false, "state/glimagents"},
        {"paused", {}, true, "state/glimagents"},
        {"paused simulation", {"--simulate"}, true, "state/glimagents/simulate"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string folder = directory.path(row.folder);
        // Written before the shell starts, so that a running runtime finds the record already
        // there.
        answeredHistoryIn(folder, row.name);
        AppDelegate& shell = started({.arguments = testing::arguments(row.arguments)});
        if (row.pause) pauseAndWait(shell);
        std::optional<bool> cleared;
        // The answer may come later through the event loop. `cleared` stays empty until then,
        // which keeps "not answered" apart from "answered false".
        context().onClearOutcomeHistory([&](bool done) { cleared = done; });
        ASSERT_TRUE(pumpUntil([&] { return cleared.has_value(); }));
        EXPECT_TRUE(*cleared);
        EXPECT_EQ(answeredIn(folder), 0U);
        delegate->shutdown();
        delegate.reset();
        surfaces.settingsContext.reset();
    }
}

// The shell is made but not started. The answers are checked without pumping, so the closures must
// call back before they return.
TEST_F(ShellSettingsTest, RulesAreUnavailableUntilAConfigurationIsHeld) {
    AppDelegate& shell = make({});
    SettingsContext made = shell.makeSettingsContext();
    std::optional<ApprovalRulesSnapshot> read;
    made.onReadApprovalRules([&](ApprovalRulesSnapshot snapshot) { read = std::move(snapshot); });
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->rules.empty());
    EXPECT_EQ(read->error, "Rules unavailable");
    // The outer optional tells whether the callback ran, the inner one carries the failure text.
    // An inner nullopt would mean that the removal succeeded.
    std::optional<std::optional<std::string>> removed;
    made.onRemoveApprovalRule(UUID::random(), [&](std::optional<std::string> failure) { removed = failure; });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, "Rules unavailable");
}

TEST_F(ShellSettingsTest, RulesAreReadFromTheRuntimeOrFromTheFileWhilePaused) {
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "paused" : "running");
        AppDelegate& shell = started({});
        if (pause) pauseAndWait(shell);
        std::optional<ApprovalRulesSnapshot> read;
        context().onReadApprovalRules([&](ApprovalRulesSnapshot snapshot) { read = std::move(snapshot); });
        ASSERT_TRUE(pumpUntil([&] { return read.has_value(); }));
        EXPECT_EQ(read->error, std::nullopt);
        std::optional<std::optional<std::string>> removed;
        // The random identifier matches no rule. The test asks only that an answer arrives, with
        // or without a runtime, and leaves its content open.
        context().onRemoveApprovalRule(UUID::random(),
                                       [&](std::optional<std::string> failure) { removed = failure; });
        ASSERT_TRUE(pumpUntil([&] { return removed.has_value(); }));
        delegate->shutdown();
        delegate.reset();
        surfaces.settingsContext.reset();
    }
}

TEST_F(ShellSettingsTest, ReminderChangesReachTheNotifications) {
    started({});
    journal.clear();
    // The journal entry gives the switch and the number of minutes: disabled with {1, 4} reads
    // "off 2".
    context().onApprovalRemindersChanged(ApprovalReminderPreferences{.enabled = false, .minutes = {1, 4}});
    EXPECT_EQ(count("notifications.updateReminderPreferences off 2"), 1);
}

// Through the settings' own writers, on the shell's context: saved reminders reach the running
// notifications at once; a save that fails tells them nothing.
TEST_F(ShellSettingsTest, SavedRemindersReachTheNotificationsAndAFailedSaveSendsNone) {
    writeConfiguration(R"({"futureKey": true})");
    started({});
    std::vector<std::string> failures;
    SettingsWriters writers(
        context(), [&](const std::string& informative) { failures.push_back(informative); }, [] {});
    // Cleared after the writers are built, because fetching the context opened the settings and
    // left entries.
    journal.clear();
    writers.saveReminderMinutes({1, 3});
    EXPECT_EQ(count("notifications.updateReminderPreferences on 2"), 1);
    EXPECT_EQ(ConfigurationLoader::load(context().store.url).configuration.approvalReminders.minutes,
              (std::vector<std::int64_t>{1, 3}));

    // Breaks the file under the running shell. The save must then fail with one message, and the
    // notifications must not be told of minutes that were never stored.
    writeConfiguration("{");
    journal.clear();
    writers.saveReminderMinutes({4});
    EXPECT_EQ(failures.size(), 1U);
    // Matches by prefix, so an update with any values would be caught.
    EXPECT_EQ(std::count_if(
                  journal.begin(), journal.end(),
                  [](const std::string& entry) { return entry.starts_with("notifications.updateReminder"); }),
              0);
}

TEST_F(ShellSettingsTest, IslandPreferencesAreSavedToTheDefaultsAndReachTheIsland) {
    started({});
    EXPECT_EQ(context().islandPreferences(), IslandPreferences{});
    EXPECT_FALSE(context().supportsLiveActivities) << "no notification server is known";
    journal.clear();
    // Differs from the defaults, so that the comparisons below cannot pass on an unchanged value.
    const IslandPreferences chosen{
        .mode = IslandPreferences::Mode::always, .useLiveActivities = true, .events = {}};
    context().onSaveIslandPreferences(chosen);
    EXPECT_EQ(count("island.applyPreferences"), 1);
    // Reads the defaults file through a new object, which proves that the choice reached the disk;
    // the line after it checks that the open context returns it as well.
    EXPECT_EQ(IslandPreferences::load(desktop::UserDefaults(directory.path("config/defaults.ini"))), chosen);
    EXPECT_EQ(context().islandPreferences(), chosen);
}

// Both runs get the same endpoint, so the missing problem report in the simulation is due to the
// simulation alone. The recovery names and the repair deadline must not depend on the mode.
TEST_F(ShellSettingsTest, WhatASimulationLeavesOutOfTheSettings) {
    for (const bool simulate : {false, true}) {
        started({.arguments = testing::arguments(simulate ? std::vector<std::string>{"--simulate"}
                                                          : std::vector<std::string>{}),
                 .reportingEndpoint = "https://reports.invalid"});
        // The cast turns "is a closure set" into a bool; an empty one means that the shell does
        // not offer the action.
        EXPECT_EQ(static_cast<bool>(context().onReportProblem), !simulate);
        EXPECT_EQ(static_cast<bool>(context().onOpenSetupGuide), !simulate);
        EXPECT_EQ(context().recoveryHarnesses, adapters::AdapterCatalogue::recoveryHarnessNames());
        EXPECT_EQ(context().repairDeadline, 30.0);
        delegate->shutdown();
        delegate.reset();
        surfaces.settingsContext.reset();
    }
}

TEST_F(ShellSettingsTest, ABuildWithoutAReportingServiceOffersNoProblemReport) {
    started({.reportingEndpoint = ""});
    EXPECT_FALSE(context().onReportProblem);
}

// The window may outlive the shell, so the closures must notice that it is gone and fall back to a
// fixed answer.
TEST_F(ShellSettingsTest, ClosuresAnswerNeutrallyOnceTheShellIsGone) {
    SettingsContext made = make({}).makeSettingsContext();
    delegate.reset();
    EXPECT_EQ(made.layout(), OfficePresentation::floatingOffice);
    EXPECT_EQ(made.updateStatus(), std::nullopt);
    std::optional<bool> cleared;
    made.onClearOutcomeHistory([&](bool done) { cleared = done; });
    // Callbacks must still be answered, and at once: no shell is left to do it later, and the
    // caller would wait forever.
    EXPECT_EQ(cleared, false);
    std::optional<ApprovalRulesSnapshot> read;
    made.onReadApprovalRules([&](ApprovalRulesSnapshot snapshot) { read = std::move(snapshot); });
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->error, "Rules unavailable");
    EXPECT_EQ(made.jumpState(), std::nullopt);
    EXPECT_EQ(made.arrivalSound(), std::nullopt);
    EXPECT_FALSE(made.officeVisible());
    EXPECT_TRUE(made.watchAdapters().empty());
    EXPECT_TRUE(made.watchIdentities().empty());
    // These return nothing, so the empty journal at the end is the proof that they reached no
    // surface.
    made.onToggleJump();
    made.onToggleArrivalSound();
    made.onClose();
    made.onWatchPreferencesChanged(WatchPreferences{});
    EXPECT_TRUE(journal.empty());
}

// "codex" is listed twice on purpose: both entries must leave the enabled list, while the disabled
// list gets it once. The unknown key "later" must survive the rewrite. For the malformed file, one
// alert is shown and the text stays exactly as it was.
TEST_F(ShellSettingsTest, TurningAHarnessOffWritesTheFileOrSaysWhyNot) {
    const struct {
        const char* name;
        const char* document;
        bool alert;
    } cases[] = {
        {"a configuration", R"({"enabledAdapters":["codex","codex"],"later":{"kept":1}})", false},
        {"a malformed file", "{\"enabledAdapters\": [", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        writeConfiguration(row.document);
        // The alerts are recorded in the fixture, not in the shell, so they would carry over from
        // one row to the next.
        alerts.shown.clear();
        AppDelegate& shell = make({});
        shell.turnOffHarness("codex");
        const std::string written = glim::testing::contents(directory.path("config/config.json"));
        if (row.alert) {
            EXPECT_EQ(alerts.shown, std::vector<std::string>{"The config file could not be saved."});
            EXPECT_EQ(written, row.document);
        } else {
            EXPECT_TRUE(alerts.shown.empty());
            const Configuration saved =
                ConfigurationLoader::load(*sys::parseUrl(*sys::fileURL(directory.path("config/config.json"))))
                    .configuration;
            EXPECT_EQ(saved.disabledAdapters, std::vector<std::string>{"codex"});
            EXPECT_TRUE(saved.enabledAdapters.empty());
            EXPECT_NE(written.find("\"later\""), std::string::npos);
        }
        delegate.reset();
    }
}

TEST_F(ShellSettingsTest, RecoverySwitchesNeedAConfigurationAndThenReachTheRecoveryFiles) {
    SettingsContext before = make({}).makeSettingsContext();
    EXPECT_EQ(before.recoveryEnabled(), std::nullopt);
    EXPECT_EQ(before.recoveryStatus(), "Recovery unavailable");
    // Without a configuration there is nothing to switch; the call must simply return.
    before.onSetRecoveryEnabled(true);
    delegate.reset();

    started({});
    SettingsContext& made = context();
    const struct {
        const char* name;
        std::function<std::optional<bool>()> read;
        std::function<void(bool)> write;
    } switches[] = {
        {"recovery", made.recoveryEnabled, made.onSetRecoveryEnabled},
        {"keep awake", made.recoveryKeepAwakeEnabled, made.onSetRecoveryKeepAwakeEnabled},
    };
    for (const auto& row : switches) {
        SCOPED_TRACE(row.name);
        // Writes true, false and true again, so that both directions are seen whatever the value
        // was at the start. A single write could match the starting value and prove nothing.
        for (const bool value : {true, false, true}) {
            row.write(value);
            EXPECT_EQ(row.read(), value);
        }
    }
    EXPECT_NE(made.recoveryStatus(), "Recovery unavailable");
}

// The expected flags follow from the two inputs. The first is the jump setting, the second is true
// if either input is, and the third is true only when the system's reduced motion cuts an office
// set to walking. Walking with reduced motion thus gives {false, true, true}, and jumping with it
// gives {true, true, false}, the same as jumping without it.
TEST_F(ShellSettingsTest, TheOfficesMovementAndSoundReachTheSettingsAndBack) {
    const struct {
        const char* name;
        bool jump;
        bool reducedMotion;
        OfficeJumpState expected;
    } cases[] = {
        {"walking", false, false, {false, false, false}},
        {"jumping", true, false, {true, true, false}},
        {"walking, cut by the system", false, true, {false, true, true}},
        {"jumping, cut by the system", true, true, {true, true, false}},
    };
    started({});
    SettingsContext& made = context();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        surfaces.office->jump = row.jump;
        surfaces.office->reducedMotion = row.reducedMotion;
        EXPECT_EQ(made.jumpState(), row.expected);
    }
    // Back to walking without reduced motion, so the toggle has a known start and must turn
    // jumping on.
    surfaces.office->reducedMotion = false;
    surfaces.office->jump = false;
    journal.clear();
    made.onToggleJump();
    made.onToggleArrivalSound();
    EXPECT_EQ(journal, (testing::Journal{"office.jump on", "office.arrivalSound off"}));
    EXPECT_EQ(made.jumpState(), (OfficeJumpState{true, true, false}));
    EXPECT_EQ(made.arrivalSound(), false);
    for (const bool visible : {true, false}) {
        surfaces.office->visible = visible;
        EXPECT_EQ(made.officeVisible(), visible);
    }
}

TEST_F(ShellSettingsTest, WatchRowsNeedWatchAndTheHud) {
    const auto watcher = std::make_shared<hooks::fakes::TestAdapter>(hooks::fakes::testIdentity("pi", "pi"));
    const struct {
        const char* name;
        bool watch;
        bool hud;
    } cases[] = {
        {"Watch and the HUD", true, true},
        {"Watch without the HUD", true, false},
        {"neither", false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        writeConfiguration(row.watch ? R"({"watch":{"enabled":true}})" : "{}");
        // Must be set before the start, when the shell makes its surfaces.
        surfaces.withHud = row.hud;
        started({});
        ASSERT_EQ(surfaces.watch != nullptr, row.watch);
        if (row.watch) {
            surfaces.watch->running = {watcher};
            surfaces.watch->harnesses = {watcher->identity()};
        }
        journal.clear();
        SettingsContext& made = context();
        // The switch needs both Watch and the HUD, but the two lists need only Watch. In the row
        // without the HUD, `watchEnabled` is false while one adapter is still listed.
        EXPECT_EQ(made.watchEnabled, row.watch && row.hud);
        EXPECT_EQ(made.watchAdapters().size(), row.watch ? 1U : 0U);
        EXPECT_EQ(made.watchIdentities(), row.watch ? std::vector<HarnessIdentity>{watcher->identity()}
                                                    : std::vector<HarnessIdentity>{});
        // The number in the journal entry is `callsPerDay`. Without a watch surface the call must
        // be harmless and leave no entry.
        made.onWatchPreferencesChanged(WatchPreferences{.callsPerDay = 7});
        EXPECT_EQ(count("watch.setPreferences 7"), row.watch ? 1 : 0);
        delegate->shutdown();
        delegate.reset();
        surfaces.settingsContext.reset();
        // A recorder left over from an earlier row would make the last row, where Watch is off,
        // find a surface that its shell never made.
        surfaces.watch.reset();
    }
}

TEST_F(ShellSettingsTest, ExplanationsListTheirProvidersAndRereadTheirChoicesWhenTheWindowCloses) {
    started({});
    ASSERT_TRUE(surfaces.explain);
    const ExplainProvider provider{.harness = HarnessID{"codex"}, .name = "Codex", .model = "small"};
    // Filled before the context is fetched, because the context carries these lists as plain
    // values and not as closures that look again.
    surfaces.explain->explainers = {provider};
    surfaces.explain->harnesses = {hooks::fakes::testIdentity("codex", "Codex")};
    SettingsContext& made = context();
    EXPECT_EQ(made.explainProviders, std::vector<ExplainProvider>{provider});
    EXPECT_EQ(made.explainHarnesses,
              std::vector<HarnessIdentity>{hooks::fakes::testIdentity("codex", "Codex")});
    journal.clear();
    made.onClose();
    EXPECT_EQ(journal, testing::Journal{"explain.reloadConfiguration"});
}

// An adapter that explains with its own harness, as the built-in ones do.
class ExplainingAdapter final : public hooks::fakes::TestAdapter {
public:
    using TestAdapter::TestAdapter;
    // Builds the provider from the adapter's own identity, so an adapter made for "codex" names
    // "codex" as the one that explains.
    std::optional<ExplainProvider> explainProvider() const override {
        return ExplainProvider{identity().id, identity().displayName, "small"};
    }
};

TEST_F(ShellSettingsTest, WithoutAnExplainSurfaceTheAdaptersNameTheProvidersInTheirOrder) {
    // With no explain surface to ask, the shell must gather the lists from the registered
    // adapters.
    surfaces.withExplain = false;
    const std::vector<std::shared_ptr<HarnessAdapter>> adapters = {
        std::make_shared<hooks::fakes::TestAdapter>(hooks::fakes::testIdentity("zcode", "ZCode")),
        std::make_shared<ExplainingAdapter>(hooks::fakes::testIdentity("codex", "Codex"))};
    // The closures capture the shared pointers by value, so the adapters live as long as the
    // registry's factories. Registration order matters: "zcode" comes first and must be first
    // among the harnesses, yet it offers no provider, which leaves "codex" alone in that list.
    started({.registry = [adapters] {
        auto registry = std::make_unique<AdapterRegistry>();
        for (const auto& adapter : adapters)
            registry->registerAdapter(adapter->identity(),
                                      [adapter](const Configuration&) { return adapter; });
        return registry;
    }});
    SettingsContext& made = context();
    EXPECT_EQ(made.explainProviders, (std::vector<ExplainProvider>{{HarnessID{"codex"}, "Codex", "small"}}));
    EXPECT_EQ(made.explainHarnesses,
              (std::vector<HarnessIdentity>{hooks::fakes::testIdentity("zcode", "ZCode"),
                                            hooks::fakes::testIdentity("codex", "Codex")}));
}

// Without a resource directory the context must carry a null renderer, so users of it have to
// check for that.
TEST_F(ShellSettingsTest, TheIconRendererIsSharedOnlyWhenTheArtLoaded) {
    for (const bool art : {true, false}) {
        SCOPED_TRACE(art ? "shipped art" : "no art");
        started({.resourceDirectory = art ? std::optional<std::string>(GLIM_ART_BUILD_DIR) : std::nullopt});
        const std::shared_ptr<AgentIconRenderer> renderer = context().iconRenderer;
        EXPECT_EQ(renderer != nullptr, art);
        if (renderer) {
            // Asks for an actual frame, since a renderer that exists need not have usable art.
            EXPECT_TRUE(renderer->statusGlyphFrame(GlyphState::quiet, 0).has_value());
        }
        delegate->shutdown();
        delegate.reset();
        surfaces.settingsContext.reset();
    }
}

}  // namespace
}  // namespace glim::app
