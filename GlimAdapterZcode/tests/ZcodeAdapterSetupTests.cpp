/*
 * Checks what the adapter settles without being started: settings read from a configuration,
 * capabilities and hook settings, protected file patterns, the availability text, and the file
 * changes found in a tool call. No test here calls start, so no stream or poll takes part. Several
 * tests are tables whose loop adds the row's name or text to the expectation, so that a failure
 * tells which row broke. Default paths hang on the home folder, which is why the settings and
 * pattern tests put a temporary one in place before they read anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"
#include "GlimAdapterZcode/Hooks/ZcodeFileChanges.hpp"
#include "GlimAdapterZcode/tests/ZcodeFixtures.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::zcode {
namespace {

using testing::decoded;
using testing::payload;

class ZcodeSettingsTest : public ::testing::Test {
protected:
    // The body runs after both members are built, so the folder exists by the time the environment
    // points to it.
    ZcodeSettingsTest() { environment_.isolateHome(home_.path()); }

    // Gives the settings as the adapter would read them from a configuration whose only adapter
    // entry is "zcode". The state folder and the stall threshold are fixed here, and the
    // expectations below count on both.
    ZcodeSettings read(std::map<std::string, std::string> settings = {}) const {
        Configuration configuration;
        configuration.stateDirectoryPath = home_.path("state");
        configuration.stallThresholdSeconds = 90;
        configuration.adapterSettings["zcode"] = std::move(settings);
        return ZcodeSettings::read(configuration);
    }

    // Declared before environment_ and therefore destroyed after it, so the folder outlasts the
    // environment that refers to it.
    glim::testing::TemporaryDirectory home_{"glim-zcode-settings"};
    glim::testing::ScopedEnvironment environment_;
};

TEST_F(ZcodeSettingsTest, WithoutSettingsZCodesPlacesAreInItsHomeFolderAndOursInTheStateFolder) {
    const ZcodeSettings settings = read();
    const std::string zcode = home_.path(".zcode/cli");
    EXPECT_EQ(settings.statePath, zcode);
    EXPECT_EQ(settings.rolloutPath, zcode + "/rollout");
    EXPECT_EQ(settings.databasePath, zcode + "/db/db.sqlite");
    EXPECT_EQ(settings.configPath, zcode + "/config.json");
    EXPECT_EQ(settings.spoolPath, home_.path("state/events/zcode.jsonl"));
    EXPECT_EQ(settings.socketPath, home_.path("state/zcode.sock"));
    EXPECT_EQ(settings.turnPollSeconds, 15);
    // Twelve hours in seconds: 12 * 3600 = 43,200.
    EXPECT_EQ(settings.replayWindowSeconds, 43'200);
    // The same 90 seconds that read() sets as the stall threshold.
    EXPECT_EQ(settings.turnMarkLifetimeSeconds, 90);
    EXPECT_TRUE(settings.decisionChannel);
}

TEST_F(ZcodeSettingsTest, AStatePathMovesOnlyTheStateAndAnEmptyPathKeepsItsDefault) {
    const ZcodeSettings settings = read({{"statePath", "~/elsewhere"}, {"databasePath", ""}});
    // The leading "~" is replaced by the isolated home folder. The rollout and configuration paths
    // below don't follow the moved state path; each has its own default.
    EXPECT_EQ(settings.statePath, home_.path("elsewhere"));
    EXPECT_EQ(settings.databasePath, home_.path(".zcode/cli/db/db.sqlite"));
    EXPECT_EQ(settings.rolloutPath, home_.path(".zcode/cli/rollout"));
    EXPECT_EQ(settings.configPath, home_.path(".zcode/cli/config.json"));
}

// Each text is given to both settings, so a row shows one input under two rules: the poll is in
// seconds and at least 1, while the window is given in hours, kept in seconds and may be 0.
TEST_F(ZcodeSettingsTest, NumbersAreBoundedAndWhatIsNoFiniteNumberTakesTheDefault) {
    struct Case {
        std::string text;
        double poll;
        double window;
    };
    // "30" gives a poll of 30 and a window of 30 * 3600 = 108,000. "0.5" is raised to 1 for the
    // poll but stays half an hour, 1,800, for the window. "-3" is a number and goes to the lower
    // bounds, whereas "1e400" is too large for a double and "12 " has a trailing space, so both
    // take the defaults.
    const std::vector<Case> cases = {
        {"30", 30, 108'000}, {"0.5", 1, 1'800},   {"0", 1, 0},         {"-3", 1, 0},
        {"abc", 15, 43'200}, {"inf", 15, 43'200}, {"nan", 15, 43'200}, {"1e400", 15, 43'200},
        {"12 ", 15, 43'200}, {"", 15, 43'200},
    };
    for (const Case& one : cases) {
        const ZcodeSettings settings = read({{"turnPollSeconds", one.text}, {"replayWindowHours", one.text}});
        EXPECT_EQ(settings.turnPollSeconds, one.poll) << one.text;
        EXPECT_EQ(settings.replayWindowSeconds, one.window) << one.text;
    }
}

TEST(ZcodeAdapterSetup, WithoutTheDecisionChannelNothingIsAnsweredYetTheHooksStillNameTheSocket) {
    testing::ZcodeAdapterFixture fixture({}, false);
    const AdapterCapabilities capabilities = fixture.adapter().capabilities();
    EXPECT_FALSE(capabilities.resolvesApprovals);
    EXPECT_FALSE(capabilities.resolutionMechanism);
    EXPECT_FALSE(capabilities.requestsCompletionHandoffs);
    EXPECT_FALSE(capabilities.passesThroughRequests);
    // The source offers no socket here, although the hook settings checked below still carry its
    // path.
    EXPECT_FALSE(fixture.adapter().source().socketPath());
    EXPECT_FALSE(fixture.adapter().resolvesRequests(SessionID{ZcodeAdapter::harnessID(), "s"}));

    const nlohmann::ordered_json hooks = fixture.adapter().hookSettings(fileLocation("/opt/glim/glim"));
    const std::string socket = fixture.adapter().settings().socketPath;
    for (const char* event : {"PermissionRequest", "Stop"}) {
        // The socket has to be the last argument of the event's first hook, since back() looks
        // nowhere else.
        const auto& arguments = hooks["hooks"]["events"][event][0]["hooks"][0]["args"];
        EXPECT_EQ(arguments.back(), socket) << event;
    }
    EXPECT_EQ(hooks["hooks"]["enabled"], true);

    // The contrast: a fixture with its default arguments has the decision channel on, and the same
    // questions get the opposite answers.
    testing::ZcodeAdapterFixture live;
    EXPECT_TRUE(live.adapter().capabilities().resolvesApprovals);
    EXPECT_EQ(live.adapter().capabilities().resolutionMechanism, ResolutionMechanism::hookDecision);
    EXPECT_EQ(live.adapter().source().socketPath(), live.adapter().settings().socketPath);
}

TEST(ZcodeAdapterSetup, ProtectsZCodesConfigurationHooksRepositoryFilesAndTheSettingsFileLiterally) {
    glim::testing::TemporaryDirectory home{"glim-zcode-pattern"};
    glim::testing::ScopedEnvironment environment;
    environment.isolateHome(home.path());
    Configuration configuration;
    configuration.stateDirectoryPath = home.path("state");
    // Full of characters that mean something in a regular expression, so the path matches itself
    // only if it was escaped. Its folder also ends in ".zcode" without being named that, which the
    // first pattern must not take.
    const std::string settingsPath = "/srv/a+b (1)/[x].zcode/conf.json";
    configuration.adapterSettings["zcode"] = {{"configPath", settingsPath}};
    // value_or returns a copy, so the patterns outlive the temporary adapter they came from.
    const std::vector<std::string> patterns =
        ZcodeAdapter::make(configuration, {})
            ->capabilities()
            .protectedFilePathPatterns.value_or(std::vector<std::string>{});
    // Ends the test on a wrong count, because both entries are read by index below.
    ASSERT_EQ(patterns.size(), 2u);

    const sys::Regex zcodeFiles = sys::Regex::compile(patterns[0]);
    const sys::Regex settings = sys::Regex::compile(patterns[1]);
    struct Case {
        std::string path;
        bool zcode;
        bool settingsFile;
    };
    // The database row shows that the .zcode folder isn't protected as a whole. The last three
    // rows are near misses for the settings file: "conf.jsonx" passes if the end isn't anchored,
    // "aab" fits "a+b" read as a repetition, and "x" fits "[x]" read as a character class.
    const std::vector<Case> cases = {
        {"/home/a/.zcode/config.json", true, false},
        {"/home/a/.zcode/cli/config.json", true, false},
        {".zcode/cli/hooks/pre.sh", true, false},
        {"/repo/zcode.json", true, false},
        {"zcode.json", true, false},
        {"/home/a/.zcode/cli/db/db.sqlite", false, false},
        {"/repo/not-zcode.json", false, false},
        {"/repo/zcode.jsonl", false, false},
        {settingsPath, false, true},
        {"/srv/a+b (1)/[x].zcode/conf.jsonx", false, false},
        {"/srv/aab (1)/[x].zcode/conf.json", false, false},
        {"/srv/a+b (1)/x.zcode/conf.json", false, false},
    };
    for (const Case& one : cases) {
        // Compared with matched itself, so every other outcome counts as no match.
        EXPECT_EQ(zcodeFiles.search(one.path).outcome == sys::RegexOutcome::matched, one.zcode) << one.path;
        EXPECT_EQ(settings.search(one.path).outcome == sys::RegexOutcome::matched, one.settingsFile)
            << one.path;
    }
}

// Going down the table, less and less is found. Only the rows with a spool are available: hooks or
// state alone change the advice in the text, not the answer.
TEST(ZcodeAdapterSetup, AvailabilitySaysWhichOfItsFivePlacesItFound) {
    const std::string relay = "/opt/glim/glim";
    struct Case {
        std::string name;
        std::function<void(const testing::ZcodeAdapterFixture&)> arrange;
        bool available;
        // A function, because the paths in the text are known only once the row's fixture exists.
        std::function<std::string(const ZcodeSettings&)> detail;
    };
    // Creates the parent folders too, so writing a file also brings its folder into being.
    const auto write = [](const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    };
    const auto installed = [&](const testing::ZcodeAdapterFixture& fixture) {
        // Installs the adapter's own hook settings for this relay path, so the file holds just
        // what the adapter would write.
        hooks::HookInstaller::install(fixture.adapter().hookSettings(fileLocation(relay)),
                                      fixture.adapter().hookSettingsURL(), ZcodeAdapter::configLayout());
    };
    const std::vector<Case> cases = {
        {"spool without state",
         [&](const auto& fixture) { write(fixture.adapter().settings().spoolPath, ""); }, true,
         [](const ZcodeSettings& s) { return "hook spool at " + s.spoolPath; }},
        {"spool and state",
         [&](const auto& fixture) {
             write(fixture.adapter().settings().spoolPath, "");
             std::filesystem::create_directories(fixture.adapter().settings().statePath);
         },
         true,
         [](const ZcodeSettings& s) { return "hook spool at " + s.spoolPath + "; state at " + s.statePath; }},
        {"current hooks", installed, false,
         [](const ZcodeSettings& s) {
             return "hooks are configured at " + s.configPath +
                    " and no session has run since; the spool appears with the next session's first hook";
         }},
        {"hooks switched off",
         [&](const auto& fixture) {
             // Starts from current hooks and flips the switch alone, so the mismatch can have no
             // other cause.
             installed(fixture);
             std::ifstream file(fixture.adapter().settings().configPath);
             // The file is read to its end here, before write() empties and rewrites the same
             // path.
             nlohmann::json json = nlohmann::json::parse(file);
             json["hooks"]["enabled"] = false;
             write(fixture.adapter().settings().configPath, json.dump());
         },
         false,
         [](const ZcodeSettings& s) {
             return "hooks at " + s.configPath +
                    " no longer match what this build would write (the relay path, or the hooks.enabled "
                    "switch) — "
                    "run `glim hooks install zcode`";
         }},
        {"configuration without hooks",
         [&](const auto& fixture) { write(fixture.adapter().settings().configPath, "{}"); }, false,
         [](const ZcodeSettings& s) {
             // With a configuration file present the text names that file; the next row, without
             // one, names the state folder.
             return "ZCode has state at " + s.configPath +
                    " but no hook spool — run `glim hooks install zcode`";
         }},
        {"state folder only",
         [&](const auto& fixture) {
             std::filesystem::create_directories(fixture.adapter().settings().statePath);
         },
         false,
         [](const ZcodeSettings& s) {
             return "ZCode has state at " + s.statePath +
                    " but no hook spool — run `glim hooks install zcode`";
         }},
        {"nothing", [](const auto&) {}, false,
         [](const ZcodeSettings& s) {
             return "no ZCode state at " + s.statePath + " and no hook spool at " + s.spoolPath;
         }},
    };
    for (const Case& one : cases) {
        // A new fixture for each row keeps files from leaking into the next. The state path is
        // moved because the configuration lies in .zcode/cli, the default state folder: writing it
        // there would create the state folder as well, and the rows couldn't tell the two apart.
        testing::ZcodeAdapterFixture fixture(
            std::map<std::string, std::string>{{"statePath", "~/zcode-state"}});
        one.arrange(fixture);
        const AdapterAvailability availability = fixture.adapter().availability({});
        EXPECT_EQ(availability.isAvailable, one.available) << one.name;
        EXPECT_EQ(availability.detail, one.detail(fixture.adapter().settings())) << one.name;
    }
}

TEST(ZcodeAdapterSetup, PresenceIsZCodesDatabaseAndRolloutFoldersInTheirDefaultPlaces) {
    testing::ZcodeAdapterFixture fixture;
    const std::string zcode = fixture.home().path(".zcode/cli");
    // The folders are named and not the files in them, so the database entry is "/db" and not
    // "/db/db.sqlite".
    EXPECT_EQ(fixture.adapter().presencePaths(),
              (std::vector<sys::Url>{fileLocation(zcode + "/db"), fileLocation(zcode + "/rollout")}));
    EXPECT_EQ(fixture.adapter().setupNote(), std::string(ZcodeAdapter::setupNoteText));
    EXPECT_EQ(fixture.adapter().hookConfigLayout(), ZcodeAdapter::configLayout());
}

TEST(ZcodeFileChanges, ProposedChangesFollowTheExactToolName) {
    // One patch with an added and an updated file, which has to give two changes in the patch's
    // order.
    const std::string patch =
        "*** Begin Patch\n*** Add File: a.txt\n+hello\n*** Update File: b.txt\n@@\n-old\n+new\n"
        "*** End Patch";
    struct Case {
        std::string name;
        nlohmann::json input;
        std::vector<std::string> paths;
    };
    // Names are matched with their case, so "edit" gives nothing for the input that "Edit"
    // accepts. A patch_text that is a number, or a patch under another key, gives no changes and
    // no exception. Bash gives none either; its command is picked up separately by
    // callObservations.
    const std::vector<Case> cases = {
        {"Edit", {{"file_path", "/r/a.c"}, {"old_string", "a"}, {"new_string", "b"}}, {"/r/a.c"}},
        {"MultiEdit",
         {{"file_path", "/r/a.c"}, {"edits", {{{"old_string", "a"}, {"new_string", "b"}}}}},
         {"/r/a.c"}},
        {"Write", {{"file_path", "/r/new.txt"}, {"content", "text\n"}}, {"/r/new.txt"}},
        {"ApplyPatch", {{"patch_text", patch}}, {"a.txt", "b.txt"}},
        {"ApplyPatch", {{"patch_text", 42}}, {}},
        {"ApplyPatch", {{"patch", patch}}, {}},
        {"edit", {{"file_path", "/r/a.c"}, {"old_string", "a"}, {"new_string", "b"}}, {}},
        {"Bash", {{"command", "ls"}}, {}},
    };
    for (const Case& one : cases) {
        std::vector<std::string> paths;
        for (const ApprovalFileChange& change : proposedFileChanges(
                 decoded(payload("PreToolUse", {{"tool_name", one.name}, {"tool_input", one.input}}))))
            paths.push_back(change.path);
        EXPECT_EQ(paths, one.paths) << one.name << " " << one.input.dump();
    }
    // A call with no tool fields added must also give an empty list.
    EXPECT_TRUE(proposedFileChanges(decoded(payload("PreToolUse"))).empty());
}

}  // namespace
}  // namespace glim::zcode
