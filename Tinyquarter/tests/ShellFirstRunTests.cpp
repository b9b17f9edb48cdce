/*
 * Drives the shell's first run from the decision whether one is needed to the close of its window,
 * with recording surfaces in place of real ones. A typical test writes files into the temporary
 * home, starts the shell, hands facts to the waiting gathering through finishGathering, then calls
 * the window's onProgress and onClose as a user's actions would. Results are read from the journal
 * of surface calls and from two files in the config folder, the completion marker and the saved
 * progress. The fixture holds one shell at a time, so a test that starts several shuts down and
 * resets the delegate between them.
 */
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/UnwritableFolder.hpp"
#include "ShellFixture.hpp"
#include "Tinyquarter/Shell/FirstRunFiles.hpp"
#include "Tinyquarter/Shell/FirstRunProgress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace glim::app {
namespace {

using testing::pumpUntil;
using testing::ShellTest;
using Watch = hooks::IntegrationSetup::Watch;
using BlindReason = hooks::IntegrationSetup::BlindReason;
using Facts = SettingsDiagnostics::Facts;

Watch blind(BlindReason reason) {
    return Watch{Watch::Blind{std::move(reason)}};
}

// Only the watch and the enabled flag vary between cases, so a different outcome can be traced to
// one of those two. A nullopt watch is a harness with nothing to audit.
SettingsDiagnostics::WatchFact watchFact(const char* id, std::optional<Watch> watch, bool enabled = true) {
    return {.id = HarnessID{id},
            .name = id,
            .variant = {},
            .enabled = enabled,
            .installed = true,
            .watch = std::move(watch),
            .resolvesApprovals = true,
            .offersApprovalOptIn = false};
}

// Leaves the other fields of Facts at their defaults: the tests feed the shell watches and nothing
// else.
Facts factsOf(std::vector<SettingsDiagnostics::WatchFact> watches) {
    Facts facts;
    facts.watches = std::move(watches);
    return facts;
}

// Nothing set up yet, and a harness already watched.
const Facts needed = factsOf({watchFact("codex", blind({BlindReason::NotHooked{}}))});
const Facts working = factsOf({watchFact("codex", Watch{Watch::Watched{}})});
// Hooked but not trusted. Such a harness counts as set up before, so it does not call for first
// run by itself, yet it is still listed as pending when the setup guide opens.
Facts untrusted(const char* id) {
    return factsOf({watchFact(id, blind({BlindReason::Untrusted{"review them"}}))});
}

// Switches on both the window and the gathering, because the shell runs no first run unless it has
// the two together. A test that wants one missing changes the flag before it calls started().
class ShellFirstRunTest : public ShellTest {
protected:
    ShellFirstRunTest() {
        surfaces.withFirstRunWindow = true;
        surfaces.withGathering = true;
    }

    // Compares whole entries, so a journal entry has to be spelled out in full, as in
    // "firstRun.show full".
    long count(const std::string& entry) const { return std::count(journal.begin(), journal.end(), entry); }
    // Reads history and not state: once the office was shown this stays true until the journal is
    // cleared.
    bool presented() const { return count("window.show") > 0; }
    std::string marker() const { return directory.path("config/first-run-complete"); }
    // Holds a JSON array of harness ids, such as ["codex"].
    std::string pendingFile() const { return directory.path("config/first-run-pending.json"); }

    // Plays the end of a gathering. The callback is taken out of its slot before it is called, so
    // a gathering that starts during the call keeps its own callback, and finishing twice fails
    // the assertion. ASSERT_TRUE returns from this helper only; the calling test goes on.
    void finishGathering(Facts facts) {
        ASSERT_TRUE(surfaces.gathering);
        std::exchange(surfaces.gathering, nullptr)(std::move(facts));
    }
};

// One harness is enough to make first run unnecessary if it is switched on here and is either
// watched or blind because its relay is missing, it is untrusted or it is disabled in the harness.
// Not being hooked or needing repair does not count. Position does not matter: in the last row "a"
// is not hooked, "b" is watched, and the answer is false.
TEST(FirstRunNeededTest, OnlyAHarnessThatWasWiredInBeforeMakesFirstRunUnnecessary) {
    const struct {
        const char* name;
        Facts facts;
        bool needed;
    } cases[] = {
        {"no harness", factsOf({}), true},
        {"not hooked", needed, true},
        {"watched", working, false},
        {"needing repair", factsOf({watchFact("pi", Watch{Watch::NeedsRepair{}})}), true},
        {"relay missing", factsOf({watchFact("pi", blind({BlindReason::RelayMissing{"/old/glim"}}))}), false},
        {"untrusted", untrusted("pi"), false},
        {"disabled in the harness",
         factsOf({watchFact("pi", blind({BlindReason::DisabledInHarness{"enable"}}))}), false},
        {"watched but switched off here", factsOf({watchFact("pi", Watch{Watch::Watched{}}, false)}), true},
        {"nothing to audit", factsOf({watchFact("pi", std::nullopt)}), true},
        {"a later harness decides",
         factsOf(
             {watchFact("a", blind({BlindReason::NotHooked{}})), watchFact("b", Watch{Watch::Watched{}})}),
         false},
    };
    // Holds no marker during the loop, so the rows are decided by their facts alone.
    glim::testing::TemporaryDirectory directory;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(firstRunFiles::isFirstRunNeeded(directory.path("first-run-complete"), row.facts),
                  row.needed);
    }
    // The same facts answered true in the table, so the false below can come only from the marker.
    directory.write("first-run-complete", "");
    EXPECT_FALSE(firstRunFiles::isFirstRunNeeded(directory.path("first-run-complete"), needed))
        << "the marker decides first";
}

// Follows one start per row through two checkpoints, before and after the facts arrive. With a
// marker the office shows at once, and a gathering runs only if the reporting question is still
// open. Without one the office is held until the facts tell whether the full window, the reporting
// question alone or nothing is due.
TEST_F(ShellFirstRunTest, TheCheckDecidesFromTheMarkerTheConfigurationTheServiceAndTheProgress) {
    const std::string disclosure = "Reports are anonymous.";
    const struct {
        const char* name;
        const char* configuration;
        bool marker;
        bool service;
        const char* progress;  // nullptr: no file
        Facts facts;
        bool gathers;
        // The office stays hidden until the facts arrive; in this table that goes with a missing
        // marker.
        bool heldWhileGathering;
        const char* window;  // after the facts; "" for none
        // True for the full window alone: the reporting question does not keep the office back.
        bool heldAfter;
        // The marker is there as soon as the office is let go. While the full window holds the
        // office it is still missing, and the close writes it.
        bool markerAfter;
    } cases[] = {
        {"an existing user who saw the disclosure", R"({"reportingDisclosureShown":true})", true, true,
         nullptr, needed, false, false, "", false, true},
        {"an existing user never asked, with a service", "{}", true, true, nullptr, needed, true, false,
         "firstRun.show reporting", false, true},
        {"an existing user and no service asks nothing", "{}", true, false, nullptr, needed, false, false, "",
         false, true},
        {"a new user", "{}", false, true, nullptr, needed, true, true, "firstRun.show full", true, false},
        {"a new user without a service", "{}", false, false, nullptr, needed, true, true,
         "firstRun.show full", true, false},
        {"a new user whose harnesses already work", "{}", false, true, nullptr, working, true, true,
         "firstRun.show reporting", false, true},
        {"harnesses working and no service", "{}", false, false, nullptr, working, true, true, "", false,
         true},
        {"a new user who already saw the disclosure, harnesses working",
         R"({"reportingDisclosureShown":true})", false, true, nullptr, working, true, true, "", false, true},
        {"saved progress forces the full window", "{}", false, false, R"(["codex"])", working, true, true,
         "firstRun.show full", true, false},
        {"empty saved progress still counts", "{}", false, false, "[]", working, true, true,
         "firstRun.show full", true, false},
        {"damaged progress counts as none", "{}", false, false, "{\"codex\":1}", working, true, true, "",
         false, true},
        {"an unreadable configuration with the marker", "{\"watch\": [", true, true, nullptr, needed, false,
         false, "", false, true},
        {"an unreadable configuration without the marker", "{\"watch\": [", false, true, nullptr, working,
         true, true, "", false, true},
        {"an unreadable configuration, nothing set up", "{\"watch\": [", false, true, nullptr, needed, true,
         true, "firstRun.show full", true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        journal.clear();
        // The rows share one home, so the files of the row before have to go: the marker it left
        // would turn a new user into an existing one. Removing a file that is not there is no
        // error.
        std::filesystem::remove(marker());
        std::filesystem::remove(pendingFile());
        writeConfiguration(row.configuration);
        if (row.marker) directory.write("config/first-run-complete", "");
        // No file and an empty list are different cases. With working harnesses and no service, no
        // file leads to no window, while "[]" leads to the full one.
        if (row.progress) directory.write("config/first-run-pending.json", row.progress);
        Launch launch;
        if (row.service) launch.reportingDisclosure = disclosure;
        AppDelegate& shell = started(launch);
        EXPECT_EQ(count("gather"), row.gathers ? 1 : 0);
        // Has to be checked before the facts are delivered, since a held start can be told from a
        // free one only here.
        EXPECT_EQ(presented(), !row.heldWhileGathering);
        if (row.gathers) finishGathering(row.facts);
        // Adds up both kinds of window, so a row that expects none fails on either, and a row that
        // expects one fails if the other kind shows too.
        EXPECT_EQ(count("firstRun.show reporting") + count("firstRun.show full"), *row.window ? 1 : 0);
        if (*row.window) {
            EXPECT_EQ(count(row.window), 1);
            // Recognises the broken configuration by its exact text, so a row with another
            // malformed text needs this line changed as well.
            const bool loaded = std::string(row.configuration) != "{\"watch\": [";
            EXPECT_EQ(surfaces.firstRun->disclosure.has_value(), row.service && loaded)
                << "no question without a service or a readable configuration";
            EXPECT_EQ(surfaces.firstRun->configurationProblem.has_value(), !loaded);
        }
        EXPECT_EQ(presented(), !row.heldAfter);
        EXPECT_EQ(std::filesystem::exists(marker()), row.markerAfter);
        if (row.heldAfter) {
            // Closing the full window shows the office, writes the marker and makes
            // firstRunWindow() answer null, all before onClose returns.
            surfaces.firstRun->onClose();
            EXPECT_TRUE(presented());
            EXPECT_TRUE(std::filesystem::exists(marker()));
            EXPECT_EQ(shell.firstRunWindow(), nullptr);
        }
        delegate->shutdown();
        delegate.reset();
    }
}

TEST_F(ShellFirstRunTest, AMalformedConfigurationIsNamedAndLeftByteForByte) {
    const std::string malformed = "{\"watch\": [";
    writeConfiguration(malformed);
    started({});
    finishGathering(needed);
    ASSERT_TRUE(surfaces.firstRun);
    // A missing problem becomes an empty text, so the checks below fail plainly instead of reading
    // an empty optional.
    const std::string problem = surfaces.firstRun->configurationProblem.value_or("");
    // rfind at position 0 matches only at the start, so the message has to open with the path of
    // the file. What stands between that and the closing sentence is left open.
    EXPECT_EQ(problem.rfind("Glimagents could not read " + directory.path("config/config.json") + ": ", 0),
              0u)
        << problem;
    EXPECT_NE(problem.find(". Setup uses the defaults and leaves that file as it is."), std::string::npos);
    // The file is compared only after progress was saved and the window closed, so a write at
    // either step would show.
    surfaces.firstRun->onProgress(std::set<HarnessID>{HarnessID{"codex"}});
    surfaces.firstRun->onClose();
    EXPECT_EQ(glim::testing::contents(directory.path("config/config.json")), malformed);
}

TEST_F(ShellFirstRunTest, ABuildWithoutTheFirstRunWindowShowsTheOfficeAndWritesNoMarker) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "without the gathering" : "without the window");
        journal.clear();
        // Each pass lacks exactly one part: false leaves the gathering without a window, true
        // leaves the window without a gathering. Since no marker is written, a later start that
        // has both still treats the user as new.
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

// The home has no marker and both parts of first run are present, so it is the argument alone that
// keeps first run away.
TEST_F(ShellFirstRunTest, ASimulationRunsNoFirstRun) {
    started({.arguments = testing::arguments({"--simulate"})});
    EXPECT_EQ(count("gather"), 0);
    EXPECT_TRUE(presented());
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

// Without saved progress the guided setup is pending while the integration watch has harnesses whose
// hooks are not trusted; saved progress wins over them.
TEST_F(ShellFirstRunTest, TheSetupIsPendingForTheWatchsUntrustedHarnessesUnlessProgressIsSaved) {
    // Marker and disclosure flag together make an existing user with nothing left to ask, so the
    // start gathers nothing and no setup is pending at first.
    directory.write("config/first-run-complete", "");
    writeConfiguration(R"({"reportingDisclosureShown":true})");
    AppDelegate& shell = started({});
    EXPECT_EQ(shell.pendingSetup(), std::nullopt);
    EXPECT_FALSE(shell.statusMenuState().setupPending);

    const std::set<HarnessID> codex{HarnessID{"codex"}};
    shell.setUntrustedHarnesses(codex);
    EXPECT_EQ(shell.pendingSetup(), codex);
    EXPECT_TRUE(shell.statusMenuState().setupPending);
    // Withdraws the harnesses. With no saved progress to fall back on, nothing is pending any
    // more.
    shell.setUntrustedHarnesses(std::nullopt);
    EXPECT_EQ(shell.pendingSetup(), std::nullopt);

    shell.setUntrustedHarnesses(codex);
    shell.openSetupGuide();
    // These facts report codex as watched, so the codex the window opens on can come only from the
    // set given above.
    finishGathering(working);
    ASSERT_TRUE(surfaces.firstRun);
    EXPECT_EQ(surfaces.firstRun->pending, codex) << "the window opens on the untrusted harnesses";
    // Now both sources have an answer, pi from the saved progress and codex from the watch, and
    // the saved one is given.
    surfaces.firstRun->onProgress(std::set<HarnessID>{HarnessID{"pi"}});
    EXPECT_EQ(shell.pendingSetup(), (std::set<HarnessID>{HarnessID{"pi"}}));
}

// What openSetupGuide does depends on the state: it starts a gathering, leaves a running one
// alone, or shows the open window again.
TEST_F(ShellFirstRunTest, ResumeSetupBringsTheWindowForwardOrWaitsForTheFacts) {
    directory.write("config/first-run-complete", "");
    writeConfiguration(R"({"reportingDisclosureShown":true})");
    AppDelegate& shell = started({});
    // Makes sure that the gathering counted below was started by the guide and not by the launch.
    ASSERT_EQ(count("gather"), 0);

    shell.openSetupGuide();
    EXPECT_EQ(count("gather"), 1);
    shell.openSetupGuide();
    EXPECT_EQ(count("gather"), 1) << "a gathering already runs";
    // Nobody called setUntrustedHarnesses here: without saved progress, an untrusted harness in
    // the gathered facts is enough to fill the window's pending set.
    finishGathering(untrusted("pi"));
    EXPECT_EQ(count("firstRun.show full"), 1);
    EXPECT_EQ(surfaces.firstRun->pending, (std::set<HarnessID>{HarnessID{"pi"}}));

    shell.openSetupGuide();
    shell.showSettings();
    // One show when the window opened, one for openSetupGuide and one for showSettings make 3, and
    // the single make.firstRun shows that it was the same window each time.
    EXPECT_EQ(count("firstRun.show full"), 3);
    EXPECT_EQ(count("make.firstRun"), 1);
    EXPECT_EQ(count("make.settings"), 0) << "settings wait for first run";

    surfaces.firstRun->onProgress(std::set<HarnessID>{HarnessID{"codex"}});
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
        // Settings have to be opened before the guide, because with the first-run window open
        // showSettings would bring that window forward instead.
        shell.showSettings();
        ASSERT_TRUE(surfaces.settings);
        // The settings window exists in both passes and only this flag differs, so existing is not
        // enough to be refreshed.
        surfaces.settings->visible = settingsShown;
        shell.openSetupGuide();
        finishGathering(working);
        ASSERT_TRUE(surfaces.firstRun);
        // Drops what opening the two windows recorded, so the counts below belong to the close
        // alone.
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
    // The launch read a good file and the guide meets a broken one. The alert can appear only if
    // openSetupGuide reads the file again instead of relying on what was loaded at launch, and it
    // stops before any gathering.
    writeConfiguration("{\"watch\": [");
    shell.openSetupGuide();
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"Couldn’t open the setup guide"});
    EXPECT_EQ(count("gather"), 0);
}

TEST_F(ShellFirstRunTest, HotKeysGoToTheTourWhileItRuns) {
    AppDelegate& shell = started({});
    finishGathering(needed);
    ASSERT_TRUE(surfaces.firstRun);
    // While the window reports a running tour, the shell passes the shortcuts to it instead of
    // acting on them.
    surfaces.firstRun->tour = true;
    shell.hotkeyPressed(Shortcut::hud);
    shell.hotkeyPressed(Shortcut::office);
    EXPECT_EQ(count("tour.hud"), 1);
    EXPECT_EQ(count("tour.office"), 1);
    EXPECT_FALSE(surfaces.firstRun->alreadyRegistered(Shortcut::hud));

    surfaces.firstRun->tour = false;
    surfaces.firstRun->onClose();
    // The close has just shown the office itself. Without clearing, the single window.show
    // expected below could not be credited to the hot key.
    journal.clear();
    shell.hotkeyPressed(Shortcut::office);
    EXPECT_EQ(count("tour.office"), 0);
    EXPECT_EQ(count("window.show"), 1) << "the office hot key shows the office";
}

TEST_F(ShellFirstRunTest, WhileFirstRunHoldsTheStartClicksBringItsWindowForward) {
    // Saved progress is what brings up the full window here. The untrusted harness alone would
    // count as already set up and let the office open.
    directory.write("config/first-run-pending.json", R"(["pi"])");
    // The tray makes the fixture fill in statusItem, which is used below and is null otherwise.
    AppDelegate& shell = started({.withTray = true});
    shell.statusItemTriggered();
    EXPECT_EQ(count("popover.show"), 0) << "nothing opens before the window";
    finishGathering(untrusted("pi"));
    ASSERT_EQ(count("firstRun.show full"), 1);
    shell.statusItemTriggered();
    statusItem->onContextMenu(QPoint(1, 1));
    shell.reopen();
    // The opening show plus one each for the click, the context menu and reopen: 1 + 3 = 4.
    EXPECT_EQ(count("firstRun.show full"), 4);
    EXPECT_EQ(count("popover.show"), 0);
    EXPECT_EQ(count("statusItem.menu"), 0);
    EXPECT_TRUE(shell.statusMenuState().setupPending);

    // The shell holds the window alone, as in the program, and its close runs a closure it owns.
    FirstRunSurface* const closing = surfaces.firstRun.get();
    // Gives up the test's share of the window. The weak pointer notices when the window goes
    // without keeping it alive, and the raw pointer above still reaches it for the close.
    const std::weak_ptr<testing::RecordingFirstRun> closed = std::exchange(surfaces.firstRun, nullptr);
    // Releasing the window inside this call would destroy the closure while it runs, so the shell
    // has to let go later, while pumpUntil is turning the event loop.
    closing->onClose();
    EXPECT_FALSE(closed.expired()) << "the window went while its own closure ran";
    EXPECT_TRUE(pumpUntil([&] { return closed.expired(); })) << "the closed window was never let go";
    shell.statusItemTriggered();
    EXPECT_EQ(count("popover.show"), 1);
}

TEST_F(ShellFirstRunTest, ProgressIsSavedSortedAndCompactAndNoneDeletesIt) {
    started({});
    finishGathering(needed);
    ASSERT_TRUE(surfaces.firstRun);
    // onProgress answers nullopt when the save worked and a problem when it did not.
    EXPECT_EQ(
        surfaces.firstRun->onProgress(std::set<HarnessID>{HarnessID{"codex"}, HarnessID{"claude-code"}}),
        std::nullopt);
    EXPECT_EQ(glim::testing::contents(pendingFile()), R"(["claude-code","codex"])");
    // A finished setup has to leave no file at all: a saved "[]" still counts as progress and
    // would force the full window on a start without the marker.
    EXPECT_EQ(surfaces.firstRun->onProgress(std::nullopt), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(pendingFile())) << "a finished setup owes no progress";
    surfaces.firstRun->onClose();
    EXPECT_FALSE(delegate->statusMenuState().setupPending) << "nothing left to resume";
}

// A damaged file is set aside whole before anything is saved over it, so nothing the user had is lost.
TEST(FirstRunProgressTest, ADamagedFileCountsAsNoneAndIsKeptWholeBesideTheNewOne) {
    // Between brackets this is an empty JSON array of 70 * 1024 + 2 = 71,682 bytes. A short "[]"
    // counts as progress, so it is the size alone that makes this one damaged.
    const std::string big(70 * 1024, ' ');
    const struct {
        const char* name;
        std::string content;  // empty: a directory
    } cases[] = {
        {"not JSON", "[\"codex\""}, {"an object", R"({"codex":true})"},
        {"numbers", "[1,2]"},       {"70 KiB", "[" + big + "]"},
        {"a directory", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A folder of its own for each row keeps the files set aside by earlier rows out of the
        // count below.
        glim::testing::TemporaryDirectory directory;
        const std::string file = directory.path("first-run-pending.json");
        if (row.content.empty()) {
            std::filesystem::create_directory(file);
            // Something inside the directory shows that it is moved with its contents and not
            // emptied.
            directory.write("first-run-pending.json/inside", "kept");
        } else {
            directory.write("first-run-pending.json", row.content);
        }
        FirstRunProgress progress(directory.path());
        EXPECT_EQ(progress.read(), std::nullopt);
        EXPECT_EQ(progress.save(std::set<HarnessID>{HarnessID{"pi"}}), std::nullopt);
        EXPECT_EQ(glim::testing::contents(file), R"(["pi"])");
        std::vector<std::string> aside;
        // The end of the name is not known here, so the file set aside is found by its prefix.
        for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("first-run-pending.json.unreadable-", 0) == 0)
                aside.push_back(entry.path().string());
        }
        // Has to stop the test when nothing was set aside, because front() below needs an element.
        ASSERT_EQ(aside.size(), 1u);
        if (row.content.empty())
            EXPECT_EQ(glim::testing::contents(aside.front() + "/inside"), "kept");
        else
            EXPECT_EQ(glim::testing::contents(aside.front()), row.content);
    }
}

TEST_F(ShellFirstRunTest, AnUnwritableConfigurationFolderWritesNoMarkerSoTheNextStartAsksAgain) {
    // Has to come before the folder is closed to writing, or this write would fail too.
    writeConfiguration("{}");
    glim::testing::UnwritableFolder folder(directory.path("config"));
    // If the folder could not be made unwritable, the rest would prove nothing, so the test is
    // skipped.
    if (folder.failure()) GTEST_SKIP() << *folder.failure();
    started({});
    finishGathering(needed);
    ASSERT_TRUE(surfaces.firstRun);
    const auto problem = surfaces.firstRun->onProgress(std::set<HarnessID>{HarnessID{"codex"}});
    EXPECT_TRUE(problem.has_value()) << "the window is told the choice was not saved";
    surfaces.firstRun->onClose();
    EXPECT_FALSE(std::filesystem::exists(marker()));
    delegate->shutdown();
    delegate.reset();

    journal.clear();
    // A new shell in the same home: with no marker the user still counts as new.
    started({});
    EXPECT_EQ(count("gather"), 1) << "the next start asks again";
}

}  // namespace
}  // namespace glim::app
