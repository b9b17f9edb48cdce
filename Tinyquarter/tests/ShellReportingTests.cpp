/*
 * Starts the shell with a reporting endpoint and checks what its reporting leaves behind: the
 * saved configuration, the crash folder, the queued event files and the problem window. A test
 * writes config.json first, starts the shell, acts on it, and then waits before it looks. Work on
 * the reporting queue is awaited with `barrier()`, while effects that come back through the event
 * loop are awaited with `pumpUntil`. Tests that loop over rows end each row by shutting the shell
 * down and destroying it. Where files would carry over, the row deletes them as well, so that no
 * row sees another's state.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/FileSizeLimit.hpp"
#include "GlimTesting/Gate.hpp"
#include "ShellFixture.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>

namespace glim::app {
namespace {

using testing::pumpUntil;
using testing::ShellTest;

// Resolves nowhere: reporting counts as reachable, and nothing ever leaves the machine.
constexpr const char* unreachableService = "https://reports.invalid";

class ShellReportingTest : public ShellTest {
protected:
    // The shell returned belongs to the fixture's `delegate`, so the reference is dead after
    // `delegate.reset()`; loops ask for a new one in each row.
    AppDelegate& reportingShell(const std::vector<std::string>& words = {}) {
        AppDelegate& shell =
            started({.arguments = testing::arguments(words), .reportingEndpoint = unreachableService});
        return shell;
    }

    // Loads the file afresh on each call, so a `pumpUntil` condition built on it sees a write as
    // soon as it reaches the disk.
    Configuration stored() const {
        return ConfigurationLoader::load(*sys::parseUrl(*sys::fileURL(directory.path("config/config.json"))))
            .configuration;
    }

    // The tests read this folder's existence as the sign that crash reporting is on, which is why
    // rows must not inherit it.
    std::string crashes() const { return directory.path("state/glimagents/crashes"); }

    // The settings' writers over the context the shell gives its settings window.
    SettingsWriters settingsWriters(AppDelegate& shell) {
        // Opening the settings is what fills `surfaces.settingsContext`; without this call the
        // dereference below would be of an empty optional.
        shell.showSettings();
        // The first callback is handed the message of a failed save. Both callbacks do nothing
        // here, because these tests judge a save by its effect on the crash folder.
        return SettingsWriters(
            *surfaces.settingsContext, [](const std::string&) {}, [] {});
    }

    // The events the sender holds, as "type" or "type code".
    std::vector<std::string> queuedEvents() const {
        // Events come file by file in the order of `namesIn`, and by line within a file. A folder
        // that does not exist counts as no events, so this can also be called before anything was
        // recorded.
        std::vector<std::string> found;
        const std::string folder = directory.path("state/glimagents/reporting");
        if (!std::filesystem::exists(folder)) return found;
        for (const std::string& name : glim::testing::namesIn(folder)) {
            if (!name.ends_with(".jsonl")) continue;
            for (const auto& line : glim::testing::jsonLines(folder + "/" + name)) {
                std::string event = line.at("type").get<std::string>();
                // A line with type "errorOccurred" and code "integrationSetupFailed" becomes
                // "errorOccurred integrationSetupFailed"; a line without a code stays its bare
                // type.
                if (line.contains("code")) event += " " + line.at("code").get<std::string>();
                found.push_back(event);
            }
        }
        return found;
    }
};

// The third row turns watch on and adds `--supervise`, to show that neither brings reporting into
// a simulation.
TEST_F(ShellReportingTest, ReportingStartsOnceOnlyOutsideASimulation) {
    const struct {
        std::vector<std::string> arguments;
        bool watch;
        bool reports;
    } cases[] = {
        {{}, false, true},
        {{"--simulate"}, false, false},
        {{"--simulate", "--supervise"}, true, false},
    };
    for (const auto& row : cases) {
        writeConfiguration(row.watch ? R"({"watch":{"enabled":true}})" : "{}");
        AppDelegate& shell = reportingShell(row.arguments);
        ASSERT_TRUE(shell.started());
        // The number printed on failure identifies the row: 0, 1 or 2 arguments.
        EXPECT_EQ(shell.reporting() != nullptr, row.reports) << row.arguments.size();
        if (row.reports) {
            const auto first = shell.reporting();
            // Pauses and resumes. Each toggle is followed by a wait, since stopping and starting
            // finish on the event loop and a second toggle before that would meet a shell still in
            // transition.
            shell.togglePause();
            ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
            shell.togglePause();
            ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
            EXPECT_EQ(shell.reporting(), first) << "a resume starts no second controller";
        }
        const std::string reportingFolder = directory.path("state/glimagents/reporting");
        if (!row.reports) {
            EXPECT_FALSE(std::filesystem::exists(reportingFolder));
        }
        delegate->shutdown();
        delegate.reset();
        // The first row may leave this folder behind, and the next ones assert that it does not
        // exist.
        std::filesystem::remove_all(reportingFolder);
    }
}

// The configuration starts with a deletion still owed at generation 3. Starting the shell is
// enough to carry it out: the flag clears while the generation number stays 3. The unknown key
// "kept" shows that the flag is changed within the existing document, not by writing a new one.
TEST_F(ShellReportingTest, APurgeFinishedOnTheReportingQueueClearsTheOwedFlag) {
    writeConfiguration(R"({"reportingDisclosureShown":true,"usageStatisticsEnabled":true,)"
                       R"("usageBatchesPendingDeletion":true,"usageBatchesPurgeGeneration":3,"kept":"yes"})");
    reportingShell();
    ASSERT_TRUE(pumpUntil([&] { return !stored().usageBatchesPendingDeletion; }));
    EXPECT_EQ(stored().usageBatchesPurgeGeneration, 3);
    EXPECT_NE(glim::testing::contents(directory.path("config/config.json")).find("\"kept\""),
              std::string::npos);
}

// Reports finished purges by hand, so the generation can be chosen. The file owes generation 3: a
// purge of 2 does not cover it and the flag stays, then a purge of 3 clears it. Without the
// comparison, a late answer would cancel a newer deletion request.
TEST_F(ShellReportingTest, APurgeOfAnOlderGenerationLeavesTheFlag) {
    writeConfiguration(R"({"usageBatchesPendingDeletion":true,"usageBatchesPurgeGeneration":3})");
    AppDelegate& shell = reportingShell();
    shell.usageBatchesPurged(2);
    EXPECT_TRUE(stored().usageBatchesPendingDeletion);
    shell.usageBatchesPurged(3);
    EXPECT_FALSE(stored().usageBatchesPendingDeletion);
}

// Each row changes consent by another route: the answer, the disclosure, a direct call or the
// settings' writers. Rows that end with crash reports off mostly begin with them enabled in the
// file, so the shell has something to stop.
TEST_F(ShellReportingTest, AnswersAndTheDisclosureReachTheController) {
    const struct {
        const char* name;
        const char* configuration;
        std::function<void(AppDelegate&)> act;
        bool crashReports;
    } cases[] = {
        {"yes", "{}", [](AppDelegate& shell) { shell.storeReportingAnswer(true); }, true},
        {"no after yes",
         R"({"reportingDisclosureShown":true,"crashReportsEnabled":true,"crashReportsActiveSince":5})",
         [](AppDelegate& shell) { shell.storeReportingAnswer(false); }, false},
        {"disclosure with crash reports on", R"({"crashReportsEnabled":true})",
         [](AppDelegate& shell) { shell.reportingDisclosureShown(); }, true},
        {"disclosure with crash reports off", R"({"crashReportsEnabled":false})",
         [](AppDelegate& shell) { shell.reportingDisclosureShown(); }, false},
        {"settings saved with crash reports on", "{}",
         [](AppDelegate& shell) {
             // This consent is built in memory and the test does not write it to the file, which
             // holds "{}". The controller can therefore learn of it only from the call.
             Configuration saved;
             saved.reportingDisclosureShown = true;
             saved.crashReportsEnabled = true;
             saved.crashReportsActiveSince = 5;
             shell.reportingConsentChanged(reporting::ReportingConsentState::from(saved));
         },
         true},
        {"the settings' switch turns crash reports on",
         R"({"reportingDisclosureShown":true,"crashReportsEnabled":false})",
         [this](AppDelegate& shell) { settingsWriters(shell).saveReportingConsent(true, true); }, true},
        {"a switch-off the settings cannot save still stops them",
         R"({"reportingDisclosureShown":true,"crashReportsEnabled":true,"crashReportsActiveSince":5})",
         [this](AppDelegate& shell) {
             // The writers are made before the limit exists, so that opening the settings is not
             // subject to it. The limit then lasts until the closure returns and covers the save.
             // Consent withdrawn must take effect even though the file still says yes.
             SettingsWriters writers = settingsWriters(shell);
             glim::testing::FileSizeLimit limit;
             writers.saveReportingConsent(true, false);
         },
         false},
    };
    for (const auto& row : cases) {
        writeConfiguration(row.configuration);
        AppDelegate& shell = reportingShell();
        row.act(shell);
        // Consent is applied on the reporting queue; without waiting for it, the folder check
        // could run before the folder was made or removed.
        shell.reporting()->barrier();
        EXPECT_EQ(std::filesystem::exists(crashes()), row.crashReports) << row.name;
        delegate->shutdown();
        delegate.reset();
        // A folder left by a row that expects crash reports would fail the next row that expects
        // none.
        std::filesystem::remove_all(crashes());
    }
}

// The JSON is cut off in the middle of an array. Neither the answer nor the disclosure may replace
// it, so the text is compared in full, and an answer that was not stored must not switch crash
// reports on either.
TEST_F(ShellReportingTest, AnUnreadConfigurationStoresNoAnswer) {
    writeConfiguration("{\"enabledAdapters\": [");
    AppDelegate& shell = reportingShell();
    shell.storeReportingAnswer(true);
    shell.reportingDisclosureShown();
    shell.reporting()->barrier();
    EXPECT_EQ(glim::testing::contents(directory.path("config/config.json")), "{\"enabledAdapters\": [");
    EXPECT_FALSE(std::filesystem::exists(crashes()));
}

// Outcomes are reported per run and not per harness: two failures give one error event, a mixed
// run gives one completion and one error, and an empty run gives nothing.
TEST_F(ShellReportingTest, SetupOutcomesRecordCompletionAndFailure) {
    using Outcome = hooks::IntegrationSetup::Outcome;
    const Outcome installed{
        .id = HarnessID{"codex"}, .name = "Codex", .result = Outcome::Installed{"/x", std::nullopt}};
    const Outcome failed{.id = HarnessID{"pi"}, .name = "pi", .result = Outcome::Failed{"no"}};
    const struct {
        const char* name;
        std::vector<Outcome> outcomes;
        std::vector<std::string> recorded;
    } cases[] = {
        {"one of each", {installed, failed}, {"setupCompleted", "errorOccurred integrationSetupFailed"}},
        {"all failed", {failed, failed}, {"errorOccurred integrationSetupFailed"}},
        {"all installed", {installed}, {"setupCompleted"}},
        {"none", {}, {}},
    };
    for (const auto& row : cases) {
        writeConfiguration(R"({"reportingDisclosureShown":true,"usageStatisticsEnabled":true})");
        AppDelegate& shell = reportingShell();
        shell.reporting()->barrier();
        // Starting the shell may itself queue events. The first barrier lets them land, so that
        // they count as the baseline.
        const auto before = queuedEvents();
        shell.reportSetupOutcomes(row.outcomes);
        shell.reporting()->barrier();
        auto after = queuedEvents();
        // Drops the baseline from the front and keeps what the call added: with 2 events before
        // and 4 after, the last 2 remain. `min` keeps the erase within range should the second
        // list be the shorter.
        after.erase(after.begin(),
                    after.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), after.size())));
        EXPECT_EQ(after, row.recorded) << row.name;
        delegate->shutdown();
        delegate.reset();
        std::filesystem::remove_all(directory.path("state/glimagents/reporting"));
    }
}

// Three requests give two windows: the first makes one, the second shows it again, and the third
// comes after the close and makes another. That accounts for 2 makes and 3 shows.
TEST_F(ShellReportingTest, TheProblemWindowIsMadeOnceAndAgainAfterItCloses) {
    AppDelegate& shell = reportingShell();
    shell.reportProblem();
    shell.reportProblem();
    // The shell holds the window alone, as in the program, and its close runs a closure it owns.
    ProblemReportSurface* const closing = surfaces.problemReport.get();
    // Takes the fixture's shared pointer away and keeps only a weak one, so `closed` expires
    // exactly when the shell lets go. The raw pointer above stays usable meanwhile, because the
    // shell still owns the window.
    const std::weak_ptr<testing::RecordingProblemReport> closed =
        std::exchange(surfaces.problemReport, nullptr);
    closing->onClose();
    // Destroying the window inside `onClose` would destroy the closure that is running, so the
    // release has to wait for a later turn of the event loop, which the next line pumps.
    EXPECT_FALSE(closed.expired()) << "the window went while its own closure ran";
    EXPECT_TRUE(pumpUntil([&] { return closed.expired(); })) << "the closed window was never let go";
    shell.reportProblem();
    const auto count = [&](const std::string& entry) {
        return std::count(journal.begin(), journal.end(), entry);
    };
    EXPECT_EQ(count("make.problemReport"), 2);
    EXPECT_EQ(count("problemReport.show"), 3);
    EXPECT_EQ(count("explain.reloadConfiguration"), 1) << "its close rereads the explain choices";
    EXPECT_TRUE(shell.statusMenuState().problemReportAvailable);
}

TEST_F(ShellReportingTest, NoProblemWindowWithoutAServiceOrInASimulation) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string endpoint;
    } cases[] = {
        {"a simulation", {"--simulate"}, unreachableService},
        // Its controller exists, but Send could only ever fail.
        {"a build without a service", {}, ""},
    };
    for (const auto& row : cases) {
        AppDelegate& shell =
            started({.arguments = testing::arguments(row.arguments), .reportingEndpoint = row.endpoint});
        shell.reportProblem();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "make.problemReport"), 0) << row.name;
        EXPECT_FALSE(shell.statusMenuState().problemReportAvailable) << row.name;
        delegate->shutdown();
        delegate.reset();
    }
}

TEST_F(ShellReportingTest, QuitWithAHeldUpReportingQueueStaysWithinItsBound) {
    AppDelegate& shell = reportingShell();
    // Shared with the reporting thread, which may still be leaving the gate when the test ends.
    const auto gate = std::make_shared<glim::testing::Gate>();
    // Occupies the reporting queue: the work queued here does not return until the gate is
    // released.
    shell.reporting()->withContext([gate](const ReportingContext&) { gate->enterAndWait(); });
    // Timing starts only once the queue is really held; otherwise the shutdown could slip through
    // before the block.
    ASSERT_TRUE(gate->waitUntilEntered());
    const auto before = std::chrono::steady_clock::now();
    delegate->shutdown();
    // The process ends with the shell: the controller's close is bounded too.
    delegate.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    // Released after the measurement, so that the blocked thread can finish without having helped
    // the quit along.
    gate->release();
    // Unbounded, the quit would wait for the gate forever; how long a bounded one takes is the machine's.
    EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace glim::app
