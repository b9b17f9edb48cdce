/*
 * Checks how settings changes reach the configuration file and the rest of the application. The
 * writer tests put a file on disk, call SettingsWriters, and compare the file, the `journal` of
 * callbacks and reloads, the `failures` and the `consents`. Two table tests skip the file and
 * apply the rules in configurationWrites straight to a Configuration. Together they hold the
 * writers to three rules: change the requested setting and keep the rest, never write over a file
 * that cannot be read, and let a failed save switch nothing on.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/FileSizeLimit.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"
#include "Tinyquarter/SettingsStore/ConfigurationWrites.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace glim::app {
namespace {

using glim::testing::contents;
using reporting::ReportingConsentState;

// A file as a user left it: keys this build does not know at the top and inside the objects it
// knows, and a value out of range written by hand.
constexpr const char* handEdited = R"({
  "futureKey": {"a": [1, 2]},
  "watch": {"futureKey": true, "callsPerDay": 40},
  "approvalReminders": {"enabled": true, "minutes": [2, 5, 15], "extra": "kept"},
  "standingInstructions": {"away": {"approval": "Back soon", "note": "mine"}},
  "enabledAdapters": ["codex"],
  "knockEscalationSeconds": -5
})";

// Shows whether a file was written at all, which its bytes alone cannot: saving the same text
// again would leave them equal. A rename over the file changes the inode, and a write in place
// changes the modification time.
struct FileStamp {
    ino_t inode;
    timespec modified;
    std::string bytes;

    // Written out by hand because timespec is a plain C struct without an equality operator.
    bool operator==(const FileStamp& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && bytes == other.bytes;
    }
};

// Members are built in the order they are declared, and several use the ones before them: `path`
// needs `dir`, `file` needs `path`, and `writers` needs `context`. Keep that order when adding
// fields.
class SettingsWritersTest : public ::testing::Test {
protected:
    // `writers` already exists when this body runs, so the URL, clock and callbacks set here reach
    // it through `context` after its construction.
    SettingsWritersTest() {
        context.store.url = file;
        context.clock = clock;
        context.onApprovalRemindersChanged = [this](const ApprovalReminderPreferences& reminders) {
            // Each entry carries a number from the value handed over, so a test can tell a call
            // with the new settings from one with old ones.
            journal.push_back("reminders " + std::to_string(reminders.minutes.size()));
        };
        context.onCirclesChanged = [this](const CirclesThresholds& circles) {
            journal.push_back("circles " + std::to_string(circles.failedRuns));
        };
        context.onWatchPreferencesChanged = [this](const WatchPreferences& watch) {
            journal.push_back("watch " + std::to_string(watch.callsPerSession));
        };
        context.onReportingConsentChanged = [this](const ReportingConsentState& consent) {
            consents.push_back(consent);
        };
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
    // Two views of the same file: this one is what the program understands, and document() is the
    // raw JSON, which also holds unknown keys and refused values.
    Configuration onDisk() const { return ConfigurationLoader::load(file).configuration; }
    nlohmann::json document() const { return nlohmann::json::parse(contents(path)); }
    FileStamp stamp() const {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return {info.st_ino, info.st_mtim, contents(path)};
    }

    glim::testing::TemporaryDirectory dir{"glim-settings-writers"};
    std::string path = dir.path("config.json");
    sys::Url file = glim::testing::url(*sys::fileURL(path));
    // Time stands still at this second, so the stamp for crash reports can be compared exactly.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'800'000'000));
    std::vector<std::string> journal;
    std::vector<std::string> failures;
    std::vector<ReportingConsentState> consents;
    SettingsContext context;
    // The first function receives the text for a failed save, the second is the request to reload.
    SettingsWriters writers{context,
                            [this](const std::string& informative) { failures.push_back(informative); },
                            [this] { journal.push_back("reload"); }};
};

TEST_F(SettingsWritersTest, EachWriterChangesOnlyItsKeyAndKeepsWhatItDoesNotKnow) {
    // `call` makes the change through a writer, and `expected` makes the same change by hand on
    // the configuration loaded beforehand.
    struct Case {
        const char* name;
        std::function<void(SettingsWriters&)> call;
        std::function<void(Configuration&)> expected;
    };
    // Argument order is easy to mix up: saving the explain provider with "codex", "pi" must store
    // "codex" under the key "pi", so the provider comes first and the harness second.
    const std::vector<Case> cases = {
        {"office hot key", [](auto& w) { w.saveOfficeHotkey("ctrl+shift+o"); },
         [](auto& c) { c.officeHotkey = "ctrl+shift+o"; }},
        {"global hot key", [](auto& w) { w.saveGlobalHotkey("ctrl+shift+h"); },
         [](auto& c) { c.globalHotkey = "ctrl+shift+h"; }},
        {"standing instruction",
         [](auto& w) { w.saveStandingInstruction(" Gone ", OwnerStatus::off, RequestKind::question); },
         [](auto& c) {
             // The text loses its outer spaces. It fills the second slot, the one for questions,
             // and the approval slot stays empty.
             c.standingInstructions["off"] = {std::nullopt, "Gone"};
         }},
        {"number", [](auto& w) { w.saveNumber(90, &Configuration::stallThresholdSeconds); },
         [](auto& c) { c.stallThresholdSeconds = 90; }},
        {"approval opt-in", [](auto& w) { w.saveApprovalOptIn("pi", "approvals", "on"); },
         [](auto& c) { c.adapterSettings["pi"]["approvals"] = "on"; }},
        {"adapter enabled", [](auto& w) { w.saveAdapterEnabled("pi", true); },
         [](auto& c) {
             // The file enables "codex" alone, so "pi" is appended after it.
             c.enabledAdapters = {"codex", "pi"};
         }},
        {"adapter disabled", [](auto& w) { w.saveAdapterEnabled("codex", false); },
         [](auto& c) {
             // Turning a harness off takes it out of one list and puts it in the other. Here that
             // leaves the enabled list empty.
             c.enabledAdapters = {};
             c.disabledAdapters = {"codex"};
         }},
        {"circles", [](auto& w) { w.saveCircleThresholds(3, 4, 5); },
         [](auto& c) {
             c.circles = {3, 4, 5};
         }},
        {"reminders enabled", [](auto& w) { w.saveRemindersEnabled(false); },
         [](auto& c) { c.approvalReminders.enabled = false; }},
        {"reminder minutes",
         [](auto& w) {
             w.saveReminderMinutes({1, 3});
         },
         [](auto& c) {
             c.approvalReminders.minutes = {1, 3};
         }},
        {"explain provider", [](auto& w) { w.saveExplainProvider("codex", "pi"); },
         [](auto& c) { c.explainHarnessOverrides["pi"] = "codex"; }},
        {"letter model", [](auto& w) { w.saveWatchLetterModel("codex", "small"); },
         [](auto& c) { c.watch.letterModels["codex"] = "small"; }},
        {"budgets", [](auto& w) { w.saveWatchBudgets(2, 9); },
         [](auto& c) {
             c.watch.callsPerSession = 2;
             c.watch.callsPerDay = 9;
         }},
        {"same harness", [](auto& w) { w.saveSameHarnessWatch(true); },
         [](auto& c) { c.watch.allowsSameHarness = true; }},
        {"watcher off", [](auto& w) { w.saveWatcherEnabled(false, "pi"); },
         [](auto& c) { c.watch.disabledWatchers = {"pi"}; }},
        {"reporting", [](auto& w) { w.saveReportingConsent(true, true); },
         [](auto& c) {
             // The file has no disclosure key, so this counts as a first consent: it records the
             // disclosure, keeps just the chosen channel on, which turns usage off, and stamps the
             // clock's time.
             c.reportingDisclosureShown = true;
             c.usageStatisticsEnabled = false;
             c.crashReportsActiveSince = 1'800'000'000;
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh copy, so no change leaks into the next one.
        write(handEdited);
        Configuration expected = onDisk();
        row.expected(expected);
        journal.clear();
        row.call(writers);
        // Comparing the whole configuration also catches a writer that touches a setting it was
        // not asked to change.
        EXPECT_EQ(onDisk(), expected);
        // The loader's view cannot prove that unknown keys survived, so these checks read the raw
        // document, at the top level and inside nested objects.
        const nlohmann::json saved = document();
        EXPECT_EQ(saved["futureKey"], nlohmann::json::parse(R"({"a": [1, 2]})"));
        EXPECT_EQ(saved["watch"]["futureKey"], true);
        EXPECT_EQ(saved["approvalReminders"]["extra"], "kept");
        EXPECT_EQ(saved["standingInstructions"]["away"]["note"], "mine");
        // The negative value written by hand stays in the file: saving something else must not
        // correct it.
        EXPECT_EQ(saved["knockEscalationSeconds"], -5);
        // The order is part of the check: the three groups are told first, and the reload comes
        // last.
        EXPECT_EQ(journal, (std::vector<std::string>{
                               "reminders " + std::to_string(expected.approvalReminders.minutes.size()),
                               "circles " + std::to_string(expected.circles.failedRuns),
                               "watch " + std::to_string(expected.watch.callsPerSession), "reload"}));

        // The same change again leaves the file as it is and still tells the application.
        const FileStamp before = stamp();
        journal.clear();
        row.call(writers);
        EXPECT_EQ(stamp(), before);
        // Three callbacks and the reload, the same as for a real change.
        EXPECT_EQ(journal.size(), 4U);
        EXPECT_TRUE(failures.empty());
    }
}

// Tries five kinds of unreadable path and expects the same from each: the loader's message is
// reported, the page reloads, and the path stays as it was.
TEST_F(SettingsWritersTest, AFileThatCannotBeReadIsNeverWrittenAndNothingIsTold) {
    struct Case {
        const char* name;
        std::function<void()> make;
        // False for a row that root must skip: root can read a file of mode 000, so the expected
        // failure would not occur.
        bool asRoot;
    };
    const std::vector<Case> cases = {
        {"malformed", [&] { write(R"({"soundEnabled": "yes"})"); }, true},
        {"zero bytes", [&] { write(""); }, true},
        {"mode 000",
         [&] {
             // The text itself is valid JSON, so the missing permission is the sole reason for the
             // failure.
             write("{}");
             ::chmod(path.c_str(), 0);
         },
         false},
        {"directory", [&] { std::filesystem::create_directory(path); }, true},
        {"held FIFO", [&] { ::mkfifo(path.c_str(), 0600); }, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (!row.asRoot && ::geteuid() == 0) continue;
        // Clears what the previous row left, which may be a directory or a FIFO that a plain write
        // could not replace.
        std::filesystem::remove_all(path);
        row.make();
        // Holding both ends open means a plain blocking read of the FIFO would wait for data
        // forever instead of reaching end of file. The writer has to refuse it without hanging.
        const int holder = std::filesystem::is_fifo(path) ? ::open(path.c_str(), O_RDWR | O_NONBLOCK) : -1;
        struct stat before {};
        ::lstat(path.c_str(), &before);
        // Reads the bytes of a regular file that may be read, and nothing else, as reading the
        // FIFO here could block the test itself. The other rows rely on inode, mode and
        // modification time.
        const std::string bytes = std::filesystem::is_regular_file(path) && ::access(path.c_str(), R_OK) == 0
                                      ? contents(path)
                                      : std::string();
        // Loads the file directly to learn the exact message, because the writer must pass that
        // same text on unchanged.
        std::string loaderText;
        try {
            ConfigurationLoader::load(file);
        } catch (const std::exception& error) {
            loaderText = error.what();
        }
        // Makes sure the row really is unreadable; otherwise the comparisons below would prove
        // nothing.
        ASSERT_FALSE(loaderText.empty());
        journal.clear();
        failures.clear();
        writers.saveReminderMinutes({1, 3});
        EXPECT_EQ(failures, std::vector<std::string>{loaderText});
        // The reload lets the page go back to what the file says. None of the three change
        // callbacks may run.
        EXPECT_EQ(journal, std::vector<std::string>{"reload"});
        struct stat after {};
        ::lstat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (!bytes.empty()) {
            EXPECT_EQ(contents(path), bytes);
        }
        // Stays -1 for rows without a FIFO, where there is nothing to close.
        if (holder >= 0) ::close(holder);
        ::chmod(path.c_str(), 0600);
    }
}

// Turning a harness on removes it from the disabled list, every repeat included. It joins the
// enabled list when that list already has entries and lacks it: with {"codex"} the result is
// {"codex", "pi"}, while an empty list stays empty. Turning it off removes all its entries from
// the enabled list and names it once in the disabled one.
TEST_F(SettingsWritersTest, HarnessListsFollowTheEnablingRule) {
    struct Case {
        std::vector<std::string> enabled, disabled;
        const char* harness;
        bool on;
        std::vector<std::string> enabledAfter, disabledAfter;
    };
    const std::vector<Case> cases = {
        {{}, {"pi"}, "pi", true, {}, {}},
        {{}, {"pi", "codex", "pi"}, "pi", true, {}, {"codex"}},
        {{"codex"}, {}, "pi", true, {"codex", "pi"}, {}},
        {{"pi", "codex"}, {}, "pi", true, {"pi", "codex"}, {}},
        {{"pi", "codex", "pi"}, {"pi"}, "pi", false, {"codex"}, {"pi"}},
        {{}, {"codex"}, "pi", false, {}, {"codex", "pi"}},
    };
    for (const Case& row : cases) {
        Configuration configuration;
        configuration.enabledAdapters = row.enabled;
        configuration.disabledAdapters = row.disabled;
        configurationWrites::setHarnessEnabled(configuration, row.harness, row.on);
        EXPECT_EQ(configuration.enabledAdapters, row.enabledAfter) << row.harness << " " << row.on;
        EXPECT_EQ(configuration.disabledAdapters, row.disabledAfter) << row.harness << " " << row.on;
    }
}

TEST_F(SettingsWritersTest, ReportingSwitchesFollowTheConsentRule) {
    constexpr double now = 1'800'000'000;
    struct State {
        // `since` is the time crash reports became active, and `generation` goes up by one with
        // each purge of usage batches.
        bool shown, usage, crash;
        std::optional<double> since;
        bool pending;
        std::int64_t generation;
        bool operator==(const State&) const = default;
    };
    // Fields outside State keep their defaults on both sides, so the comparison below also fails
    // if the rule touches one of them.
    const auto make = [](const State& state) {
        Configuration configuration;
        configuration.reportingDisclosureShown = state.shown;
        configuration.usageStatisticsEnabled = state.usage;
        configuration.crashReportsEnabled = state.crash;
        configuration.crashReportsActiveSince = state.since;
        configuration.usageBatchesPendingDeletion = state.pending;
        configuration.usageBatchesPurgeGeneration = state.generation;
        return configuration;
    };
    struct Case {
        const char* name;
        State before;
        // `crash` picks the channel, true for crash reports and false for usage; `on` is the new
        // position of the switch.
        bool crash, on;
        State after;
    };
    // Before the disclosure both channels may read as on, so a first consent keeps the chosen one
    // and clears the other. Crash reports chosen first replace the old stamp 5 with the current
    // time, but switching them on when already on keeps 5. Usage going from on to off raises the
    // generation from 2 to 3, and a repeat leaves it at 3. Switching off before the disclosure
    // clears both channels and purges nothing.
    const std::vector<Case> cases = {
        {"first consent to usage",
         {false, true, true, std::nullopt, false, 0},
         false,
         true,
         {true, true, false, std::nullopt, false, 0}},
        {"first consent to crash reports",
         {false, true, true, 5, false, 0},
         true,
         true,
         {true, false, true, now, false, 0}},
        {"off before any disclosure",
         {false, true, true, 5, false, 0},
         false,
         false,
         {false, false, false, std::nullopt, false, 0}},
        {"usage off purges", {true, true, true, 5, false, 2}, false, false, {true, false, true, 5, true, 3}},
        {"usage off again changes nothing",
         {true, false, true, 5, true, 3},
         false,
         false,
         {true, false, true, 5, true, 3}},
        {"crash on stamps now",
         {true, true, false, std::nullopt, false, 0},
         true,
         true,
         {true, true, true, now, false, 0}},
        {"crash on again keeps the stamp",
         {true, true, true, 5, false, 0},
         true,
         true,
         {true, true, true, 5, false, 0}},
        {"crash off clears the stamp",
         {true, true, true, 5, false, 0},
         true,
         false,
         {true, true, false, std::nullopt, false, 0}},
        {"crash off does not purge",
         {true, true, true, 5, false, 0},
         true,
         false,
         {true, true, false, std::nullopt, false, 0}},
    };
    for (const Case& row : cases) {
        Configuration configuration = make(row.before);
        configurationWrites::setReportingChannel(configuration, row.crash, row.on,
                                                 Date::fromUnixSeconds(now));
        EXPECT_EQ(configuration, make(row.after)) << row.name;
    }
}

// A failed save treats the two directions differently: switching off still counts for the running
// application, switching on does not.
TEST_F(SettingsWritersTest, AFailedSaveHandsOnTheFilesConsentWithNothingSwitchedOn) {
    write(
        R"({"reportingDisclosureShown": true, "usageStatisticsEnabled": true, "crashReportsEnabled": false})");
    const std::string bytes = contents(path);
    {
        // Both saves must fail inside this block; the checks after it read the file without the
        // limit.
        glim::testing::FileSizeLimit limit;
        // The file still has usage on, yet the returned consent has it off, so the caller follows
        // the user's wish.
        EXPECT_FALSE(writers.saveReportingConsent(false, false).usage);
        // Crash reports are off in the file and could not be saved as on, so no start time is
        // given.
        EXPECT_EQ(writers.saveReportingConsent(true, true).crashSince, std::nullopt)
            << "a failed on stays off";
    }
    EXPECT_EQ(failures.size(), 2U);
    // Neither failed attempt may leave the file cut short or changed.
    EXPECT_EQ(contents(path), bytes);
    // Each call hands its result to the callback as well as returning it. The second entry is
    // built from the file again and so has usage on: the earlier failed switch-off is not carried
    // over.
    ASSERT_EQ(consents.size(), 2U);
    EXPECT_FALSE(consents[0].usage);
    EXPECT_FALSE(consents[1].crashSince);
    EXPECT_TRUE(consents[1].usage) << "the file's own choice stays";
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "reload"), 2) << "nothing else is told";
    // With two reloads counted above, a total of two leaves no room for a reminders, circles or
    // watch entry.
    EXPECT_EQ(journal.size(), 2U);
}

}  // namespace
}  // namespace glim::app
