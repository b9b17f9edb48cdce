/*
 * Drives ClaudeCodeAdapter from outside: through its settings, the hook files it installs, and a
 * running instance fed by hook payloads. Payloads reach a running adapter either as records
 * appended to its spool or over its Unix socket, where a relay waits for a decision; both come out
 * as AgentEvents on one stream that the tests read in order. Timers run on a ManualClock, so a
 * test first waits until the expected number of sleepers is asleep and then advances it. The
 * fixtures give each test its own home directory, spool and socket.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterClaudeCode/tests/HookFixtures.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Decision/DecisionClient.hpp"
#include "GlimHookTransport/Decision/DecisionWire.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/SpoolAppend.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/IntegrationFix.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using testing::describe;
using testing::rootID;
using Kind = AgentEventKind;
using Environment = ClaudeCodeAdapter::Environment;

// The upper bound for one wait on something that should happen. A wait returns as soon as the
// thing arrives, so a passing run rarely comes near it; the checks that nothing happens use bounds
// of one second instead.
constexpr std::chrono::seconds patience{20};

// The next element, or nothing when the stream ends or nothing comes within the patience.
template <typename T>
std::optional<T> nextWithin(typename AsyncStream<T>::Stream& stream) {
    return glim::testing::nextWithin(stream, patience);
}

// A file that cannot be opened gives an empty string and no error here, so a wrong fixture name
// shows up in the caller, for instance when it parses the text as JSON.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string fixtureText(std::string_view name) {
    return fileText(testing::fixturePath(name));
}

// Tells apart just the kinds the tests branch on and gives "other" for the rest. Use it where the
// session and details that describe adds do not matter.
std::string kindName(const AgentEvent& event) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, Kind::Blocked>) return "blocked";
            if constexpr (std::is_same_v<K, Kind::Output>) return "output";
            if constexpr (std::is_same_v<K, Kind::InputRequested>) return "inputRequested";
            return "other";
        },
        event.kind.value);
}

// Gives a test a private home directory and a clock that moves only when told to. The clock starts
// at the present, so timestamps a test takes from the system clock, as the Watch evidence test
// does, agree with it.
class ClaudeCodeAdapterTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-cc"};
    glim::testing::ScopedEnvironment variables;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Clock::system()->now());

    // Default paths are derived from HOME, so they land in the temporary directory. A
    // CLAUDE_CONFIG_DIR inherited from the shell that runs the tests would otherwise be able to
    // point the adapter elsewhere.
    void SetUp() override { variables.set("HOME", home.path()).unset("CLAUDE_CONFIG_DIR"); }

    // The adapter's socket lies directly in this directory. Linux limits a Unix socket path to 108
    // bytes, so a long name here, added to the temporary directory's own path, could keep the
    // socket from being bound.
    std::string state() const { return home.path("s"); }

    // An empty map leaves the adapter's entry out altogether, so the defaults are tested as they
    // apply to a configuration that does not mention Claude Code.
    Configuration configuration(std::map<std::string, std::string> settings = {}, bool channel = true) const {
        Configuration made;
        made.stateDirectoryPath = state();
        if (!settings.empty()) made.adapterSettings["claude-code"] = std::move(settings);
        made.decisionChannelEnabled = channel;
        return made;
    }

    // The decision channel is on for adapters made here; a test that needs it off calls
    // ClaudeCodeAdapter::make itself. The environment is the one given, empty by default, and not
    // that of the test process.
    std::shared_ptr<ClaudeCodeAdapter> adapter(std::map<std::string, std::string> settings = {},
                                               Environment environment = {}) {
        return ClaudeCodeAdapter::make(configuration(std::move(settings)), environment, clock);
    }
};

TEST_F(ClaudeCodeAdapterTest, SettingsTakeTheirDefaultsAndBounds) {
    const std::string h = home.path();
    // The values with no settings at all: paths below HOME and the state directory, and a replay
    // window of 12 hours, which is 43200 seconds.
    ClaudeCodeAdapter::Settings defaults{
        .executableOverride = std::nullopt,
        .configurationDirectory = h + "/.claude",
        .spoolPath = state() + "/events/claude-code.jsonl",
        .socketPath = state() + "/claude-code.sock",
        .usagePath = h + "/.claude.json",
        .registrySweepSeconds = 15,
        .usagePollSeconds = 30,
        .replayWindowSeconds = 43200,
        .registryDirectory = h + "/.claude/sessions",
        .decisionChannel = true,
    };
    EXPECT_EQ(adapter()->settings(), defaults);
    EXPECT_TRUE(adapter()->watchEnvironment().empty());

    struct Case {
        std::map<std::string, std::string> settings;
        double sweep;
        bool registry;
        double poll;
        double replay;
    };
    // A value must be a number from its first character to its last: "abc", " 20" and "1.5h" give
    // the default. The usage poll is raised to at least 1 second, so 0.2 and -3 become 1. A sweep
    // of 0 or less is kept as given but switches the sweep off, seen in the missing registry
    // directory. Replay hours become seconds, so 1.5 gives 5400, and a negative window becomes 0.
    const std::vector<Case> cases = {
        {{{"registrySweepSeconds", "0"}}, 0, false, 30, 43200},
        {{{"registrySweepSeconds", "-5"}}, -5, false, 30, 43200},
        {{{"registrySweepSeconds", "abc"}}, 15, true, 30, 43200},
        {{{"registrySweepSeconds", " 20"}}, 15, true, 30, 43200},
        {{{"registrySweepSeconds", "0.5"}}, 0.5, true, 30, 43200},
        {{{"registrySweepSeconds", "inf"}, {"usagePollSeconds", "nan"}}, 15, true, 30, 43200},
        {{{"usagePollSeconds", "0.2"}}, 15, true, 1, 43200},
        {{{"usagePollSeconds", "-3"}}, 15, true, 1, 43200},
        {{{"usagePollSeconds", "45"}, {"replayWindowHours", "1.5"}}, 15, true, 45, 5400},
        {{{"replayWindowHours", "1.5h"}}, 15, true, 30, 43200},
        // Nothing replayed from before the start, which is not the same as dropping what comes live.
        {{{"replayWindowHours", "0"}}, 15, true, 30, 0},
        {{{"replayWindowHours", "-2"}}, 15, true, 30, 0},
        // Long intervals stay long; the loops saturate them when they sleep.
        {{{"registrySweepSeconds", "1e10"}, {"usagePollSeconds", "1e10"}}, 1e10, true, 1e10, 43200},
        {{{"replayWindowHours", "1e10"}}, 15, true, 30, 3.6e13},
        // Out of a double's range the text reads as infinity, which is no number of seconds.
        {{{"registrySweepSeconds", "1e400"}, {"usagePollSeconds", "infinity"}}, 15, true, 30, 43200},
    };
    for (const Case& c : cases) {
        const ClaudeCodeAdapter::Settings got = adapter(c.settings)->settings();
        // The label names the first setting in key order, so for a row with two settings it shows
        // the registry sweep or the replay window and not necessarily the field that failed.
        const std::string label = c.settings.begin()->first + "=" + c.settings.begin()->second;
        EXPECT_EQ(got.registrySweepSeconds, c.sweep) << label;
        EXPECT_EQ(got.registryDirectory.has_value(), c.registry) << label;
        EXPECT_EQ(got.usagePollSeconds, c.poll) << label;
        EXPECT_EQ(got.replayWindowSeconds, c.replay) << label;
    }

    // An empty path setting counts as not set and gives the default path. The executable differs:
    // an empty override is kept as an override, so code reading it must tell an empty string from
    // no value.
    const auto empties = adapter({{"spoolPath", ""}, {"socketPath", ""}, {"usagePath", ""}})->settings();
    EXPECT_EQ(empties.spoolPath, defaults.spoolPath);
    EXPECT_EQ(empties.socketPath, defaults.socketPath);
    EXPECT_EQ(empties.usagePath, defaults.usagePath);
    EXPECT_EQ(adapter({{"claudeExecutable", ""}})->settings().executableOverride, "");
}

TEST_F(ClaudeCodeAdapterTest, TheConfigurationDirectoryComesFromTheSettingThenTheEnvironment) {
    // PATH is there to show that the rest of the inherited environment reaches the watch
    // environment unchanged, both with and without the setting.
    const Environment inherited = {{"CLAUDE_CONFIG_DIR", "/elsewhere/claude"}, {"PATH", "/usr/bin"}};
    const auto fromEnvironment = adapter({}, inherited);
    EXPECT_EQ(fromEnvironment->settings().registryDirectory, "/elsewhere/claude/sessions");
    EXPECT_EQ(fromEnvironment->watchEnvironment(), inherited);

    // The setting wins over the inherited variable. Its "~" becomes the home directory, and the
    // expanded path replaces CLAUDE_CONFIG_DIR in the watch environment, so what runs with that
    // environment looks in the same directory as the adapter.
    const auto fromSetting = adapter({{"claudeConfigDirectory", "~/cc"}}, inherited);
    EXPECT_EQ(fromSetting->settings().configurationDirectory, home.path("cc"));
    Environment expected = inherited;
    expected["CLAUDE_CONFIG_DIR"] = home.path("cc");
    EXPECT_EQ(fromSetting->watchEnvironment(), expected);
    // The hook settings and presence stay in the home directory whatever the setting says.
    EXPECT_EQ(hooks::HookInstaller::argumentPath(fromSetting->hookSettingsURL()),
              home.path(".claude/settings.json"));
    // These two paths are listed although neither exists in this test: presencePaths names the
    // places to look and leaves the looking to its caller. The executable override that points at
    // nothing adds no third path.
    const std::vector<sys::Url> homePlaces = {fileLocation(home.path(".claude")),
                                              fileLocation(home.path(".claude.json"))};
    EXPECT_EQ(
        adapter({{"claudeConfigDirectory", "~/cc"}, {"claudeExecutable", home.path("missing")}}, inherited)
            ->presencePaths(),
        homePlaces);

    // An executable found as availability finds it shows Claude Code too.
    const std::string claude = home.write("claude", "#!/bin/sh\n");
    // The file must be executable to count as found, so the permission matters as much as the
    // name.
    std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
    std::vector<sys::Url> withExecutable = homePlaces;
    withExecutable.push_back(fileLocation(claude));
    EXPECT_EQ(adapter({{"claudeExecutable", claude}}, inherited)->presencePaths(), withExecutable);
}

TEST_F(ClaudeCodeAdapterTest, CapabilitiesFollowTheDecisionChannel) {
    // Built directly, because the helper always turns the channel on. The two adapters differ in
    // nothing else, so each difference in capabilities below comes from the channel.
    const auto on = ClaudeCodeAdapter::make(configuration(), {}, clock);
    const auto off = ClaudeCodeAdapter::make(configuration({}, false), {}, clock);
    const AdapterCapabilities with = on->capabilities();
    const AdapterCapabilities without = off->capabilities();
    EXPECT_TRUE(with.resolvesApprovals && with.resolvesInputRequests && with.requestsCompletionHandoffs &&
                with.passesThroughRequests);
    EXPECT_EQ(with.resolutionMechanism, ResolutionMechanism::hookDecision);
    EXPECT_FALSE(without.resolvesApprovals || without.resolvesInputRequests ||
                 without.requestsCompletionHandoffs || without.passesThroughRequests);
    EXPECT_FALSE(without.resolutionMechanism);
    // These hold with or without the channel: explaining scripts and supervising need no way to
    // answer, and interrupting is not offered in either case.
    for (const AdapterCapabilities& c : {with, without}) {
        EXPECT_EQ(c.explainsScripts, true);
        EXPECT_EQ(c.supervisable, true);
        EXPECT_EQ(c.interruptsTurns, false);
        EXPECT_EQ(c.timingFidelity, TimingFidelity::realtime);
    }
    ASSERT_TRUE(with.protectedFilePathPatterns);
    EXPECT_EQ(with.protectedFilePathPatterns->at(0).size(), 61u);
    // With the channel off the source has no socket, yet the settings still give the path where it
    // would be. Code that wants to know whether requests can be answered must therefore not judge
    // by the path in the settings.
    EXPECT_FALSE(off->source().socketPath());
    EXPECT_EQ(off->settings().socketPath, state() + "/claude-code.sock");
    EXPECT_FALSE(off->resolvesRequests(SessionID{ClaudeCodeAdapter::harnessID(), rootID}));
    EXPECT_EQ(on->identity().accentHex, "#d9765a");

    // FAIL leaves the test when interrupt returns, so the text below is compared only for a thrown
    // AdapterError. Another type of exception would escape the handler and fail the test as well.
    try {
        on->interrupt(SessionInterruptTarget{}, {});
        FAIL() << "interrupt succeeded";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), "Interrupt is unavailable for this session. Open it in its harness.");
    }
    EXPECT_TRUE(on->existingSessions({}).empty());
}

TEST_F(ClaudeCodeAdapterTest, AvailabilityNamesTheExecutableAndTheSpool) {
    const std::string bin = home.path("bin");
    std::filesystem::create_directories(bin);
    const std::string claude = home.write("bin/claude", "#!/bin/sh\n");
    std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
    // One environment whose PATH leads to the executable made above, and one whose PATH names a
    // folder that does not exist. Passing either keeps the PATH of the machine running the tests
    // out of the result.
    const Environment onPath = {{"PATH", bin}};
    const Environment nowhere = {{"PATH", home.path("empty")}};
    const std::string spool = state() + "/events/claude-code.jsonl";

    // An executable found and no spool: unavailable, naming the install command.
    EXPECT_EQ(adapter({}, onPath)->availability({}),
              AdapterAvailability::unavailable("claude at " + claude +
                                               ", but no hook spool. Run `glim hooks install claude-code`."));
    EXPECT_EQ(
        adapter({{"claudeExecutable", home.path("missing")}}, nowhere)->availability({}),
        AdapterAvailability::unavailable("claudeExecutable override points at " + home.path("missing") +
                                         ", but nothing executable is there; no hook spool at " + spool));
    // Nothing on the PATH: the system's own folders decide whether a claude is found, and each
    // outcome has its exact words.
    const std::optional<sys::Url> systemWide =
        ExecutableLocator::url(ExecutableLocator::resolve("claude", std::nullopt, {}, nowhere));
    EXPECT_EQ(adapter({}, nowhere)->availability({}),
              systemWide
                  ? AdapterAvailability::unavailable(
                        "claude at " + hooks::HookInstaller::argumentPath(*systemWide) +
                        ", but no hook spool. Run `glim hooks install claude-code`.")
                  : AdapterAvailability::unavailable("no claude executable found (searched PATH and "
                                                     "known install directories) and no hook spool at " +
                                                     spool));

    // A settings file an install would refuse: the advice is what to do about the file, never an
    // install that would refuse it again.
    std::filesystem::create_directories(home.path(".claude"));
    // The array and the object are left open, so the text is no valid JSON and an install could
    // not merge its hooks into it.
    const std::string settings = home.write(".claude/settings.json", "{\"hooks\": [");
    const std::string leftAsItIs = settings +
                                   " cannot be read, so setup leaves it as it is; once it can, run `glim "
                                   "doctor --fix claude-code`";
    EXPECT_EQ(
        adapter({}, onPath)->availability({}),
        AdapterAvailability::unavailable("claude at " + claude + ", but no hook spool. " + leftAsItIs + "."));
    // Checked only on a machine without a system-wide claude. Where one exists it would be found,
    // and the message would name it instead of saying that no executable was found.
    if (!systemWide) {
        EXPECT_EQ(
            adapter({}, nowhere)->availability({}),
            AdapterAvailability::unavailable(
                "Claude Code has state at " + home.path(".claude") +
                " but its executable was not found (searched PATH and known install directories) and "
                "there is no hook spool. " +
                leftAsItIs + ". To name the executable, set adapterSettings.claude-code.claudeExecutable."));
    }
    // The unreadable file has to go first, or the install below would refuse it.
    std::filesystem::remove(settings);

    // Hooks just installed, before any session wrote the spool: nothing left to install.
    const auto hooked = adapter({}, onPath);
    // The relay path names a file that was not created. Neither the install nor the availability
    // check after it depends on the relay being there.
    hooks::HookInstaller::install(hooked->hookSettings(fileLocation(home.path("bin/glim"))),
                                  hooked->hookSettingsURL(), hooked->hookConfigLayout());
    EXPECT_EQ(hooked->availability({}),
              AdapterAvailability::available("claude at " + claude + "; hooks installed, spool " + spool +
                                             " starts with the first session"));

    // An empty spool is enough from here on: its existence, not its content, changes the message
    // from hooks that wait for a first session to a spool in use.
    std::filesystem::create_directories(state() + "/events");
    home.write("s/events/claude-code.jsonl", "");
    EXPECT_EQ(adapter({}, onPath)->availability({}),
              AdapterAvailability::available("claude at " + claude + "; spool " + spool));
    EXPECT_EQ(adapter({{"claudeExecutable", claude}}, nowhere)->availability({}),
              AdapterAvailability::available("claude at " + claude + " (claudeExecutable override); spool " +
                                             spool));
}

TEST_F(ClaudeCodeAdapterTest, InstallingWritesTheListedHooksAndASecondInstallKeepsThem) {
    const auto claude = adapter();
    // The apostrophe in the path is deliberate, since the path ends up inside a shell command and
    // has to be quoted for it.
    const sys::Url relay = fileLocation(home.path("it's/glim"));
    const std::string spool = state() + "/events/claude-code.jsonl";
    const std::string socket = state() + "/claude-code.sock";
    std::filesystem::create_directories(home.path(".claude"));
    // A setting unrelated to hooks and a status line of the user's own. The first must come
    // through untouched; the second must be wrapped by the relay and not lost.
    home.write(".claude/settings.json",
               R"({"model":"opus","statusLine":{"type":"command","command":"echo hi"}})");

    const auto settingsURL = claude->hookSettingsURL();
    hooks::HookInstaller::install(claude->hookSettings(relay), settingsURL, claude->hookConfigLayout(),
                                  Date{1000});
    // Within single quotes a shell has no escape, so the quoting ends the string, adds an escaped
    // apostrophe and starts a new string: it's becomes it'\''s.
    const std::string quotedRelay = "'" + home.path("it'\\''s/glim") + "'";
    const std::string spoolArgument = " --spool '" + spool + "'";
    const std::string socketArgument = " --socket '" + socket + "'";

    const auto read = [&] {
        std::ifstream file(home.path(".claude/settings.json"));
        return nlohmann::json::parse(file);
    };
    const nlohmann::json installed = read();
    nlohmann::json expected = nlohmann::json::object();
    // Events that are merely observed run in the background with a short timeout and get the spool
    // alone. Nobody waits for their output, so a slow relay does not hold up Claude Code.
    for (const std::string& event : ClaudeCodeAdapter::observedEvents()) {
        expected[event] =
            nlohmann::json::array({{{"hooks", nlohmann::json::array({{
                                                  {"type", "command"},
                                                  {"command", quotedRelay + " hook-relay" + spoolArgument},
                                                  {"timeout", 5},
                                                  {"async", true},
                                              }})}}});
    }
    // These two wait for a decision, so they also get the socket and are not marked async: Claude
    // Code must read what the hook prints before it goes on. A permission request may wait 600
    // seconds for a person, while a stop gets 10.
    for (const auto& [event, timeout] : {std::pair{"PermissionRequest", 600}, std::pair{"Stop", 10}}) {
        expected[event] = nlohmann::json::array(
            {{{"hooks", nlohmann::json::array(
                            {{{"type", "command"},
                              {"command", quotedRelay + " hook-relay" + spoolArgument + socketArgument},
                              {"timeout", timeout}}})}}});
    }
    EXPECT_EQ(ClaudeCodeAdapter::observedEvents().size(), 13u);
    // Compares the whole object, so an event too many fails just as a missing one does. An event
    // added to observedEvents also needs the count above changed.
    EXPECT_EQ(installed["hooks"], expected);
    EXPECT_EQ(installed["model"], "opus");
    const std::string statusLine = installed["statusLine"]["command"].get<std::string>();
    EXPECT_EQ(statusLine,
              quotedRelay + " statusline-relay --spool '" + spool + "' --passthrough-base64 ZWNobyBoaQ==");

    // The second install changes nothing, so it writes nothing and backs nothing up.
    EXPECT_EQ(hooks::HookInstaller::install(claude->hookSettings(relay), settingsURL,
                                            claude->hookConfigLayout(), Date{2000})
                  .backup,
              std::nullopt);
    const nlohmann::json again = read();
    // The status line is the sensitive part of a repeated install: the command now found in the
    // file is the relay's own, and wrapping it again would nest the relay inside itself.
    EXPECT_EQ(again["hooks"], expected);
    EXPECT_EQ(again["statusLine"], installed["statusLine"]);
    EXPECT_EQ(
        hooks::HookInstaller::status(claude->hookSettings(relay), settingsURL, claude->hookConfigLayout()),
        hooks::GeneratedIntegrationStatus::current);
    // The one backup comes from the first install. A second file would mean that the repeated
    // install wrote although nothing had changed.
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(home.path(".claude")))
        if (entry.path().filename().string().starts_with("settings.backup-")) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    std::ifstream firstBackup(backups.front());
    EXPECT_EQ(nlohmann::json::parse(firstBackup)["model"], "opus");
}

// Settings as a user with other tools' hooks has them: under events the relay also uses and one it
// leaves alone.
constexpr std::chrono::seconds limit{1};

constexpr const char* settingsWithOtherHooks = R"json({
  "permissions": {"allow": ["Bash(npm run lint)"]
}
, "hooks" : {
    "PreToolUse": [
      {"matcher": "Bash", "hooks": [{"type": "command", "command": "npx block-no-verify@1.1.1"}]},
      {"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "~/.claude/hooks/protect-env.sh", "timeout": 30}]}
    ],
    "PermissionRequest": [
      {"matcher": "", "hooks": [{"type": "command", "command": "notify-send 'Claude Code' 'needs your permission'"}]}
    ],
    "Stop": [{"hooks": [{"type": "command", "command": "paplay /usr/share/sounds/freedesktop/stereo/complete.oga"}]}],
    "Notification": [{"matcher": "", "hooks": [{"type": "command", "command": "notify-send 'Claude Code' \"$(jq -r .message)\""}]}]
}
})json";

// Follows one settings file through an install, a doctor run, three more installs and an edit by
// another tool. After the first install the file must stay the same byte for byte until that edit,
// because rewriting a file the user also edits risks their order and formatting.
TEST_F(ClaudeCodeAdapterTest, OtherToolsHooksStayInPlaceThroughInstallDoctorAndRepeatedInstalls) {
    std::filesystem::create_directories(home.path(".claude"));
    const std::string settings = home.write(".claude/settings.json", settingsWithOtherHooks);
    std::filesystem::create_directories(home.path("app"));
    const std::string helper = home.write("app/glim", "#!/bin/sh\n");
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    const sys::Url relay = fileLocation(helper);
    const sys::Url backups = fileLocation(home.path("s/backups"));
    // The override points at nothing, so an executable on the test machine plays no part. What
    // shows that Claude Code is present here is the .claude folder created above.
    const auto claude = adapter({{"claudeExecutable", home.path("missing")}});
    const std::vector<std::shared_ptr<HarnessAdapter>> adapters = {claude};
    const auto targets = hooks::IntegrationSetup::targets(adapters);
    const auto contents = [&] { return fileText(settings); };
    // Adds up booleans, each counting as 0 or 1, for files in the folder whose names start with
    // the backup prefix.
    const auto backupCount = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home.path(".claude")))
            count += entry.path().filename().string().starts_with("settings.backup-");
        return count;
    };
    // Each event's groups that are not the relay's are the user's, unchanged and in their order;
    // the relay's own group comes last.
    const nlohmann::json original = nlohmann::json::parse(settingsWithOtherHooks);
    // Checks that each event still has the user's groups at the same positions, followed by one of
    // the relay's where the relay is used. PreToolUse thus grows from two groups to three, while
    // Notification keeps its one. An ASSERT in here leaves the lambda and not the test, so the
    // steps after it still run.
    const auto expectOthersInPlace = [&](const std::string& when) {
        const nlohmann::json written = nlohmann::json::parse(contents());
        EXPECT_EQ(written.at("permissions"), original.at("permissions")) << when;
        for (const auto& [event, groups] : original.at("hooks").items()) {
            const nlohmann::json& now = written.at("hooks").at(event);
            const bool managed = event != "Notification";
            ASSERT_EQ(now.size(), groups.size() + (managed ? 1 : 0)) << when << " " << event;
            for (std::size_t index = 0; index < groups.size(); ++index)
                EXPECT_EQ(now[index], groups[index]) << when << " " << event;
            if (managed) {
                EXPECT_NE(now.back().at("hooks").at(0).at("command").get<std::string>().find(" hook-relay "),
                          std::string::npos)
                    << when << " " << event;
            }
        }
    };

    // The file existed before this install and is changed by it, so this outcome must carry a
    // backup; those of the later rounds must not.
    const auto outcomes = hooks::IntegrationSetup::install(targets, relay, backups, clock);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].succeeded());
    EXPECT_TRUE(std::get<hooks::IntegrationSetup::Outcome::Installed>(outcomes[0].result).backup);
    expectOthersInPlace("after install");
    const std::string installed = contents();

    // The doctor finds the relay's hooks current and reports the harness as watched. Comparing the
    // full text shows that it reached this verdict without writing.
    const auto fixed =
        hooks::IntegrationFix::run(adapters, std::nullopt, relay, backups, limit, limit, clock);
    ASSERT_EQ(fixed.steps.size(), 1u);
    EXPECT_EQ(std::get<hooks::IntegrationFix::Step::Verdict>(fixed.steps[0].value).watch,
              hooks::IntegrationSetup::Watch{hooks::IntegrationSetup::Watch::Watched{}});
    EXPECT_EQ(contents(), installed);

    for (int round = 1; round <= 3; ++round) {
        const auto again = hooks::IntegrationSetup::install(targets, relay, backups, clock);
        ASSERT_TRUE(again[0].succeeded());
        EXPECT_EQ(std::get<hooks::IntegrationSetup::Outcome::Installed>(again[0].result).backup,
                  std::nullopt);
        EXPECT_EQ(contents(), installed) << round;
    }
    EXPECT_EQ(backupCount(), 1u);

    // A tool that adds its hook again after ours leaves the relay current, so the fix keeps it.
    nlohmann::ordered_json readded = json::parseOrderedJson(installed);
    readded["hooks"]["PreToolUse"].push_back(original["hooks"]["PreToolUse"][0]);
    home.write(".claude/settings.json", readded.dump(2));
    const auto refixed =
        hooks::IntegrationFix::run(adapters, std::nullopt, relay, backups, limit, limit, clock);
    EXPECT_TRUE(refixed.succeeded);
    // The relay's group is no longer last, and that must not count as outdated. A fix that moved
    // it to the end would alternate with the other tool, each rewriting the file after the other.
    EXPECT_EQ(json::parseOrderedJson(contents())["hooks"]["PreToolUse"], readded["hooks"]["PreToolUse"]);
}

// Sets two commands apart on the same empty home. The doctor repairs what it finds, so without an
// executable, a .claude folder or a .claude.json it installs nothing and creates nothing. An
// install is an explicit request, so it creates the folder and the settings file.
TEST_F(ClaudeCodeAdapterTest, DoctorLeavesAHomeWithoutClaudeCodeAloneAndInstallStillWrites) {
    const auto claude = adapter({{"claudeExecutable", home.path("missing")}});
    const std::vector<std::shared_ptr<HarnessAdapter>> adapters = {claude};
    const sys::Url relay = fileLocation(home.path("app/glim"));
    const sys::Url backups = fileLocation(home.path("s/backups"));

    const auto fixed =
        hooks::IntegrationFix::run(adapters, std::nullopt, relay, backups, limit, limit, clock);
    ASSERT_EQ(fixed.steps.size(), 1u);
    // The step is still reported, with a verdict of not installed, so the one adapter gives one
    // step even when nothing was done for it.
    EXPECT_EQ(std::get<hooks::IntegrationFix::Step::Verdict>(fixed.steps[0].value).installed, false);
    EXPECT_FALSE(std::filesystem::exists(home.path(".claude")));

    const auto outcomes =
        hooks::IntegrationSetup::install(hooks::IntegrationSetup::targets(adapters), relay, backups, clock);
    ASSERT_TRUE(outcomes[0].succeeded());
    EXPECT_TRUE(std::filesystem::exists(home.path(".claude/settings.json")));
}

// The adapter started on a temporary spool and socket, with a consumer of its events.
class ClaudeCodeStreamTest : public ClaudeCodeAdapterTest {
protected:
    // Held by the test so that it can release the adapter early, as the test of the stream's end
    // does. It is null before a start and after TearDown.
    std::shared_ptr<ClaudeCodeAdapter> claude;
    // The one stream of the running adapter's events. The tests read it in order and what they do
    // not take stays in it, so an unexpected event appears in a later take.
    std::optional<AsyncStream<AgentEvent>::Stream> events;

    void start(std::map<std::string, std::string> settings = {}, const std::string& spool = "") {
        startAdapter(adapter(std::move(settings)), spool);
    }
    // Puts the spool in place, with any records to be replayed, before the adapter starts. It ends
    // by checking that the adapter answers live, since a request sent to a socket nobody serves
    // would fail later and less clearly. The ASSERT returns from this helper alone.
    void startAdapter(std::shared_ptr<ClaudeCodeAdapter> made, const std::string& spool = "") {
        claude = std::move(made);
        // A spool missing at the start is looked for again only on the clock.
        std::filesystem::create_directories(state() + "/events");
        home.write("s/events/claude-code.jsonl", spool);
        events.emplace(claude->start({}));
        ASSERT_TRUE(claude->answersLive());
    }
    // Also called inside tests that run several cases, to end one adapter before the next start,
    // and then once more by the test framework. It therefore has to do nothing when no adapter is
    // running. The adapter is stopped before its stream is dropped.
    void TearDown() override {
        if (claude) claude->stop({});
        events.reset();
        claude.reset();
    }

    // Writes the payload as a relay does that got no live answer. A request sent this way has
    // nobody waiting for a decision, unlike one sent through hold or park.
    void observe(const nlohmann::json& payload) {
        hooks::HookRelay::appendToSpool(nlohmann::ordered_json(payload), claude->settings().spoolPath,
                                        std::chrono::seconds(5), hooks::HookRelay::AnsweredLive::no);
    }
    // Returns fewer events than asked for when the stream ends or one does not come in time, so
    // callers check the size before they index. It does not look beyond the count: a surplus event
    // is seen by the next call.
    std::vector<AgentEvent> take(std::size_t count) {
        std::vector<AgentEvent> taken;
        while (taken.size() < count) {
            std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events);
            if (!event) break;
            taken.push_back(std::move(*event));
        }
        return taken;
    }
    // A relay waiting on the socket for its answer.
    std::future<hooks::DecisionClient::Outcome> hold(const nlohmann::json& payload) {
        // The text and the socket path are copied into the task, which runs on its own thread
        // after this function has returned. Its limit of 60 seconds exceeds the test's patience of
        // 20, so reply gives up first. The future waits for the task when it is destroyed.
        return std::async(std::launch::async,
                          [line = payload.dump(), socket = claude->settings().socketPath] {
                              return hooks::DecisionClient::request(line, socket, 60.0);
                          });
    }
    // No value means that a decision came for which the relay prints nothing, as after passing a
    // request through. The two texts in brackets mark a relay still waiting and one that ended
    // undecided, so neither is mistaken for that. It takes the result out of the future, so it can
    // be called once for each relay.
    static std::optional<std::string> reply(std::future<hooks::DecisionClient::Outcome>& relay) {
        if (relay.wait_for(patience) != std::future_status::ready) return "(no answer)";
        const auto outcome = relay.get();
        const auto* decided = std::get_if<hooks::DecisionClient::Outcome::Decided>(&outcome.value);
        if (!decided) return "(unanswered)";
        return hooks::DecisionClient::permissionReply(decided->decision);
    }
    nlohmann::json payload(std::string_view name) const { return nlohmann::json::parse(fixtureText(name)); }

    // A relay parked on the socket that reads its answer itself, so the test can look at the
    // socket without waiting and can leave while the request is still open.
    sys::UnixSocket park(const nlohmann::json& payload) const {
        // The newline ends the request; without it the adapter would go on waiting for the rest of
        // the line. The caller must keep the returned socket, because destroying it closes the
        // connection, which the adapter takes as the relay giving up.
        auto socket = sys::UnixSocket::connect(claude->settings().socketPath, patience);
        socket.writeAll(payload.dump() + "\n", patience);
        return socket;
    }
    // A timeout of 0 makes poll report the present state and return at once. That lets a test show
    // that an answer was already there at a given moment, which a waiting read could not.
    static bool answerWaits(const sys::UnixSocket& socket) {
        pollfd ready{.fd = socket.fd(), .events = POLLIN, .revents = 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    // Waits up to the patience for one line of at most 4096 bytes. Anything but a full line reads
    // as a prompt decision.
    static hooks::HookDecision answerOn(sys::UnixSocket& socket) {
        const sys::LineRead read = socket.readLine(4096, patience);
        if (read.status != sys::LineRead::Status::line) return hooks::HookDecision::prompt();
        return hooks::parseDecisionWire(read.text).decision();
    }
};

TEST_F(ClaudeCodeStreamTest, SpoolRecordsBecomeTheirEvents) {
    start();
    struct Row {
        std::string fixture;
        std::vector<std::string> events;
    };
    // The rows are one session's life in order, so only the first brings a start. A prompt gives
    // two events, because the first prompt also serves as the title. Reordering the rows would
    // change what is expected of each.
    const std::vector<Row> rows = {
        {"session-start-startup", {"root started observed"}},
        {"user-prompt-submit", {"root turnStarted", "root titled Add a test for the parser"}},
        {"pre-tool-use-bash", {"root toolStarted Bash instrumenting"}},
        {"post-tool-use-bash", {"root toolFinished Bash succeeded"}},
        {"session-end", {"root ended finished"}},
    };
    for (const Row& row : rows) {
        observe(payload(row.fixture));
        const std::vector<AgentEvent> got = take(row.events.size());
        EXPECT_EQ(describe(got), row.events) << row.fixture;
        for (const AgentEvent& event : got) {
            EXPECT_EQ(event.delivery, Delivery::live) << row.fixture;
            EXPECT_TRUE(event.nativeKind) << row.fixture;
        }
    }

    // Written past observe, which can only send JSON. A line that is no hook record must not stop
    // the reading: it becomes an unknown event of a session named "unparsed", with the raw text
    // cut from 3000 characters to 2048.
    std::ofstream(claude->settings().spoolPath, std::ios::app) << std::string(3000, 'x') << "\n";
    const std::vector<AgentEvent> malformed = take(1);
    ASSERT_EQ(malformed.size(), 1u);
    EXPECT_EQ(malformed[0].session.native, "unparsed");
    const auto& unknown = std::get<Kind::Unknown>(malformed[0].kind.value).event;
    EXPECT_EQ(unknown.reason, "spool line was not a hook envelope");
    EXPECT_EQ(unknown.raw, std::string(2048, 'x'));
}

TEST_F(ClaudeCodeStreamTest, AnApprovalReachesTheWaitingRelayOnce) {
    start();
    // The last words Claude wrote before asking. The request carries no such text itself; the
    // adapter reads it from the transcript the payload names and reports it after the block.
    const std::string transcript = home.write(
        "t.jsonl",
        R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Cleaning up the build."}]},"timestamp":"2026-03-01T09:30:09.250Z"})"
        "\n");
    nlohmann::json request = payload("permission-request-bash");
    request["transcript_path"] = transcript;

    auto relay = hold(request);
    // Three events: the session's start, since this is its first hook, then the block, then the
    // words from the transcript.
    std::vector<AgentEvent> got = take(3);
    ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(describe(got));
    EXPECT_EQ(describe(got[0]), "root started");
    EXPECT_EQ(kindName(got[1]), "blocked");
    EXPECT_EQ(describe(got[2]), "root output Cleaning up the build.");
    const ApprovalRequest approval = std::get<Kind::Blocked>(got[1].kind.value).request;
    EXPECT_TRUE(approval.answerable);
    EXPECT_TRUE(claude->canAnswer(PendingRequest{approval}));

    claude->resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, approval, {});
    EXPECT_EQ(
        reply(relay),
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})");
    // The answer uses the request up. A second decision throws and is not dropped silently, so a
    // caller with an outdated view learns that it had no effect.
    EXPECT_FALSE(claude->canAnswer(PendingRequest{approval}));
    EXPECT_THROW(claude->resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, approval, {}),
                 AdapterError);

    // A second request after the same words blocks without repeating them; a denial carries its reason.
    auto second = hold(request);
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    const ApprovalRequest again = std::get<Kind::Blocked>(got[0].kind.value).request;
    claude->resolveApproval(ApprovalDecision{ApprovalDecision::Deny{"not the build"}}, again, {});
    EXPECT_EQ(
        reply(second),
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"not the build"}}})");
}

TEST_F(ClaudeCodeStreamTest, AQuestionIsAnsweredWithTheToolInputAndItsAnswers) {
    start();
    const nlohmann::json request = payload("permission-request-ask");
    auto relay = hold(request);
    std::vector<AgentEvent> got = take(2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(kindName(got[1]), "inputRequested");
    const InputRequest question = std::get<Kind::InputRequested>(got[1].kind.value).request;

    // One question has a selection and the other an empty free text, which counts as no answer.
    // The whole answer is refused before anything is sent, so the relay goes on waiting and the
    // question can still be answered.
    InputAnswer incomplete;
    incomplete.selections["Which database should the cache use?"] = {"SQLite"};
    incomplete.freeText["Which checks should run?"] = "";
    try {
        claude->answerInput(question, incomplete, {});
        FAIL() << "an unanswered question was sent";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), "every question needs an answer before it can be sent");
    }
    EXPECT_TRUE(claude->canAnswer(PendingRequest{question}));

    // Where a question has both, the selections win and the free text is left out. Several
    // selections are joined with a comma and a space, giving "Redis, SQLite". Free text is passed
    // on exactly, including the leading space.
    InputAnswer answer;
    answer.selections["Which database should the cache use?"] = {"Redis", "SQLite"};
    answer.freeText["Which database should the cache use?"] = "ignored";
    answer.freeText["Which checks should run?"] = " all of them";
    claude->answerInput(question, answer, {});
    const std::optional<std::string> printed = reply(relay);
    ASSERT_TRUE(printed);
    const nlohmann::json decision = nlohmann::json::parse(*printed)["hookSpecificOutput"]["decision"];
    EXPECT_EQ(decision["behavior"], "allow");
    // Claude Code takes the answers as part of the tool's input, so the reply must return the
    // complete original input with "answers" added. Sending the answers alone would lose the
    // questions.
    nlohmann::json updated = request["tool_input"];
    updated["answers"] = {{"Which database should the cache use?", "Redis, SQLite"},
                          {"Which checks should run?", " all of them"}};
    EXPECT_EQ(decision["updatedInput"], updated);
    EXPECT_FALSE(claude->canAnswer(PendingRequest{question}));
}

// Claude Code reports nothing more of a call whose request was refused here: the refusal ends
// it, as "denied" for an approval and "declined" for a question, the words of their outcomes.
TEST_F(ClaudeCodeStreamTest, ARefusalFromHereEndsTheCallItAskedFor) {
    struct Case {
        const char* what;
        const char* call;
        const char* request;
        std::string ended;
    };
    const std::vector<Case> cases = {
        {"approval denied", "real-2.1.358/pre-tool-use-bash-refused",
         "real-2.1.358/permission-request-bash-refused", "toolFinished Bash failed: denied"},
        {"question declined", "real-2.1.358/pre-tool-use-ask", "real-2.1.358/permission-request-ask",
         "toolFinished AskUserQuestion failed: declined"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Ends the adapter of the previous case, so each starts without known sessions or calls.
        // In the first round there is none and this does nothing.
        TearDown();
        start();
        observe(payload(row.call));
        // The call's start comes through the spool and its request through the socket: the
        // request is held only once the call is known, as Claude Code's hooks run one by one.
        for (bool started = false; !started;) {
            std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events);
            ASSERT_TRUE(event) << "the call never started";
            started = std::holds_alternative<Kind::ToolCallStarted>(event->kind.value);
        }
        auto relay = hold(payload(row.request));
        // Takes either form of request, since the two cases share the loop. Other events on the
        // way, such as words from a transcript, are passed over.
        std::optional<PendingRequest> asked;
        while (!asked) {
            std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events);
            ASSERT_TRUE(event) << "the request never came";
            if (const auto* blocked = std::get_if<Kind::Blocked>(&event->kind.value))
                asked = PendingRequest{blocked->request};
            if (const auto* question = std::get_if<Kind::InputRequested>(&event->kind.value))
                asked = PendingRequest{question->request};
        }
        // Approvals and questions are refused through different methods, and the ending differs
        // with them: "denied" for the first, "declined" for the second.
        if (const ApprovalRequest* approval = asked->approvalRequest())
            claude->resolveApproval(ApprovalDecision{ApprovalDecision::Deny{""}}, *approval, {});
        else
            claude->declineInput(*asked->inputRequest(), "Ask me after the release.", {});
        EXPECT_NE(reply(relay), std::nullopt);
        std::optional<std::string> ended;
        while (std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events)) {
            if (std::holds_alternative<Kind::ToolCallFinished>(event->kind.value)) {
                const std::string line = describe(*event);
                // Drops the session's name, which comes before the first space, so that the rest
                // can be compared with the case's text.
                ended = line.substr(line.find(' ') + 1);
                break;
            }
        }
        EXPECT_EQ(ended, row.ended);
    }
}

TEST_F(ClaudeCodeStreamTest, ARelayThatGivesUpRelinquishesItsRequest) {
    start();
    {
        // The socket lives until the end of this block. Closing it there is what the adapter sees
        // when a relay is killed or times out, so the block must end after the request has been
        // reported and before the next event is taken.
        const sys::UnixSocket relay = park(payload("permission-request-bash"));
        const std::vector<AgentEvent> got = take(2);
        ASSERT_EQ(got.size(), 2u);
        ASSERT_EQ(kindName(got[1]), "blocked");
    }
    const std::vector<AgentEvent> got = take(1);
    ASSERT_EQ(got.size(), 1u);
    // The first 15 characters are "root unblocked " with its space; the rest is the request's
    // identifier, which differs from run to run.
    EXPECT_EQ(describe(got[0]).substr(0, 15), "root unblocked ");
    const auto& unblocked = std::get<Kind::Unblocked>(got[0].kind.value);
    EXPECT_TRUE(std::holds_alternative<ApprovalResolution::Relinquished>(unblocked.resolution.value));
}

TEST_F(ClaudeCodeStreamTest, TheSweepEndsARootWhoseProcessHasGone) {
    // Gets a process identifier that surely ran and is gone. The child must also be waited for:
    // until then it remains as a zombie and its identifier still names a process.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    std::filesystem::create_directories(home.path(".claude/sessions"));
    // The registry row ties the session to the process. It is written before the start, so the
    // sweep finds its folder at once and need not wait for a recheck.
    home.write(".claude/sessions/row.json", fmt::format(R"({{"pid":{},"sessionId":"{}"}})", gone, rootID));
    start();
    observe(payload("session-start-startup"));
    ASSERT_EQ(take(1).size(), 1u);
    // Keeps the relay connected to the end of the test. If it were closed, the request would end
    // as relinquished before the sweep could end it.
    const sys::UnixSocket relay = park(payload("permission-request-bash"));
    const std::vector<AgentEvent> blocked = take(1);
    ASSERT_EQ(blocked.size(), 1u);
    const ApprovalID approval = std::get<Kind::Blocked>(blocked[0].kind.value).request.id;
    // The question goes through the spool, so the session ends with one request held on the socket
    // and one that nobody waits for. The sweep has to settle both.
    observe(payload("permission-request-ask"));
    const std::vector<AgentEvent> asked = take(1);
    ASSERT_EQ(asked.size(), 1u);
    const InputRequestID question = std::get<Kind::InputRequested>(asked[0].kind.value).request.id;

    // The sweep and the source's socket check sleep on the clock; the first sweep comes one
    // interval after the start.
    ASSERT_TRUE(clock->waitForSleepers(2, patience));
    // Fifteen seconds is the default sweep interval. Advanced before the sweep is asleep, the
    // clock would have nothing to wake, and the sweep would then wait for another interval.
    clock->advance(std::chrono::seconds(15));
    const std::vector<AgentEvent> ended = take(3);
    ASSERT_EQ(ended.size(), 3u);
    // Both requests are closed before the session, so a reader of the stream is not left with an
    // open request of an ended session. They count as resolved elsewhere, because nothing tells
    // how they were answered, and the session as lost from track, because no end hook came.
    EXPECT_EQ(describe(ended[0]), "root unblocked " + approval.rawValue + " resolvedElsewhere");
    EXPECT_EQ(describe(ended[1]), "root inputResolved " + question.rawValue + " resolvedElsewhere");
    EXPECT_EQ(ended[2].session.native, rootID);
    const auto* end = std::get_if<Kind::SessionEnded>(&ended[2].kind.value);
    ASSERT_TRUE(end);
    EXPECT_TRUE(std::holds_alternative<EndReason::LostTrack>(end->reason.value));
}

// The usage state file with the session limit at `percent`, replaced whole as Claude Code does.
void writeUsage(const std::string& path, double percent) {
    std::ifstream fixture(std::string(GLIM_CLAUDE_FIXTURES_DIR) + "/claude-state-limits.json");
    nlohmann::json state = nlohmann::json::parse(fixture);
    state["cachedUsageUtilization"]["utilization"]["limits"][0]["percent"] = percent;
    // Written beside the file and then renamed over it. A rename within one directory is atomic,
    // so a poll reads the old state or the new one and not half of a file.
    std::ofstream(path + ".new") << state.dump();
    std::filesystem::rename(path + ".new", path);
}

TEST_F(ClaudeCodeAdapterTest, TheUsagePollYieldsAtOnceAndThenOnlyChanges) {
    const std::string usage = home.path("state.json");
    writeUsage(usage, 12);
    auto claude = adapter({{"usagePath", usage}, {"usagePollSeconds", "5"}});
    auto updates = claude->usageUpdates();
    // The first snapshot comes without the clock moving. A consumer thus has a value at once and
    // does not wait for the first interval.
    const std::optional<UsageSnapshot> first = nextWithin<UsageSnapshot>(updates);
    ASSERT_TRUE(first);

    // The next read, one interval later, finds the changed file.
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    // Changed while the poll sleeps, so the read that the advance sets off is sure to find the new
    // value.
    writeUsage(usage, 50);
    clock->advance(std::chrono::seconds(5));
    const std::optional<UsageSnapshot> second = nextWithin<UsageSnapshot>(updates);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);

    // A read of the unchanged file yields nothing: the next element is the following change.
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    clock->advance(std::chrono::seconds(5));
    // The file changes only after an interval has passed. Whichever read first finds 75, nothing
    // may come for the old state: a repeated snapshot of 50 would arrive as the third element and
    // equal the second.
    writeUsage(usage, 75);
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    clock->advance(std::chrono::seconds(5));
    const std::optional<UsageSnapshot> third = nextWithin<UsageSnapshot>(updates);
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *second);
    EXPECT_NE(*third, *first);
    // The consumer lets go of the updates before the adapter is released.
    updates.cancel();
    claude.reset();
}

// Until Claude Code has run here, its registry folder and usage file are missing: the sweep and the
// usage poll wait on the shared recheck, so nothing but the recheck sleeps on the clock. The poll
// begins once its file is there; the sweep, which only ends sessions seen through their hooks,
// once its folder is there and such a session has been seen.
TEST_F(ClaudeCodeStreamTest, TheSweepAndTheUsagePollWaitForClaudeCodesFilesAndASession) {
    start();
    auto updates = claude->usageUpdates();
    // Six rechecks pass with the files still missing. Each time one sleeper is waited for first,
    // so that the advance really wakes it.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(PathRecheck::interval);
    }
    // A sweep or a poll would be asleep again within this bound; neither is.
    EXPECT_FALSE(clock->waitForSleepers(2, std::chrono::seconds(1)));

    std::filesystem::create_directories(home.path(".claude/sessions"));
    writeUsage(claude->settings().usagePath, 12);
    clock->advance(PathRecheck::interval);
    EXPECT_TRUE(nextWithin<UsageSnapshot>(updates)) << "the usage poll never read the file";
    EXPECT_TRUE(clock->waitForSleepers(2, patience)) << "the usage poll did not begin";
    // Four sweep intervals pass with the registry folder present. The folder alone must not start
    // the sweep, as no session has been seen that it could end.
    for (int round = 0; round < 4; ++round) {
        clock->advance(std::chrono::seconds(15));
        ASSERT_TRUE(clock->waitForSleepers(2, patience));
    }
    EXPECT_FALSE(clock->waitForSleepers(3, std::chrono::seconds(1))) << "the sweep ran without a session";

    // The session's first hook is what the sweep was waiting for; the third sleeper is the proof
    // that it began.
    observe(payload("session-start-startup"));
    ASSERT_EQ(take(1).size(), 1u);
    EXPECT_TRUE(clock->waitForSleepers(3, patience)) << "the sweep did not begin once a session was seen";
    updates.cancel();
}

TEST_F(ClaudeCodeAdapterTest, AVeryLongUsageIntervalSleepsInsteadOfSpinning) {
    const std::string usage = home.path("state.json");
    writeUsage(usage, 12);
    // 1e10 seconds is about 317 years, or 1e19 nanoseconds, more than a signed 64-bit count holds
    // (about 9.2e18). The time to wake therefore has to be limited and cannot simply be added up.
    auto claude = adapter({{"usagePath", usage}, {"usagePollSeconds", "1e10"}});
    auto updates = claude->usageUpdates();
    ASSERT_TRUE(nextWithin<UsageSnapshot>(updates));
    // An interval that overflowed into the past would read again at once and never sleep.
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    // The changed file is the trap: a read at any point during the year that passes below would
    // yield a second snapshot.
    writeUsage(usage, 50);
    clock->advance(std::chrono::hours(24 * 365));
    EXPECT_EQ(clock->sleeperCount(), 1u);
    // Looks without waiting. Together with the one sleeper still counted above, it shows that the
    // poll did not wake.
    EXPECT_FALSE(updates.tryNext());
    updates.cancel();
    claude.reset();
}

TEST_F(ClaudeCodeStreamTest, PassingThroughAndDecliningHandTheRequestBack) {
    start();
    auto approvalRelay = hold(payload("permission-request-bash"));
    std::vector<AgentEvent> got = take(2);
    ASSERT_EQ(got.size(), 2u);
    const ApprovalRequest approval = std::get<Kind::Blocked>(got[1].kind.value).request;
    // Passing through decides nothing; it lets the waiting hook end without output. The request
    // can no longer be answered from here afterwards, and a second attempt to hand it back throws.
    claude->passThrough(PendingRequest{approval}, {});
    // Nothing printed leaves the request to Claude Code's own prompt.
    EXPECT_EQ(reply(approvalRelay), std::nullopt);
    EXPECT_FALSE(claude->canAnswer(PendingRequest{approval}));
    EXPECT_THROW(claude->passThrough(PendingRequest{approval}, {}), AdapterError);
    // The copy the relay then spools waits in Claude Code's prompt: nothing here can answer it or
    // hand it back a second time.
    observe(payload("permission-request-bash"));
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(kindName(got[0]), "blocked");
    const ApprovalRequest spooled = std::get<Kind::Blocked>(got[0].kind.value).request;
    EXPECT_FALSE(spooled.answerable);
    EXPECT_FALSE(claude->canAnswer(PendingRequest{spooled}));

    auto questionRelay = hold(payload("permission-request-ask"));
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(kindName(got[0]), "inputRequested");
    const InputRequest passed = std::get<Kind::InputRequested>(got[0].kind.value).request;
    claude->passThrough(PendingRequest{passed}, {});
    EXPECT_EQ(reply(questionRelay), std::nullopt);
    EXPECT_FALSE(claude->canAnswer(PendingRequest{passed}));

    // The same payload a third way: held again after being passed through, it must get a new
    // identifier. Otherwise an answer to this question could be taken for one to the question
    // already handed back.
    auto declinedRelay = hold(payload("permission-request-ask"));
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(kindName(got[0]), "inputRequested");
    const InputRequest declined = std::get<Kind::InputRequested>(got[0].kind.value).request;
    EXPECT_NE(declined.id, passed.id);
    // Declining, unlike passing through, does send a decision: a denial whose message is the
    // owner's text, so Claude Code does not show its own prompt.
    claude->declineInput(declined, "Ask me after the release.", {});
    EXPECT_EQ(
        reply(declinedRelay),
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"Ask me after the release."}}})");
    try {
        claude->declineInput(declined, "again", {});
        FAIL() << "a declined question was declined twice";
    } catch (const AdapterError& error) {
        EXPECT_EQ(
            error.description(),
            "nothing is waiting on this any more — it was answered in its terminal, or the session moved on");
    }
}

TEST_F(ClaudeCodeStreamTest, AHeldStopIsAnsweredBeforeItsEventsArrive) {
    start();
    // The policy is asked with the session that is stopping and gives instructions for the root
    // alone. A session it returns nothing for gets no handoff request.
    claude->setCompletionHandoffPolicy(CompletionHandoffPolicy([](const SessionID& session) {
        return session.native == rootID ? std::optional<std::string>("Prepare a handoff.") : std::nullopt;
    }));
    // Read directly from the socket, because the order is the point here: once the first event is
    // out, the answer must already be waiting. Claude Code is held up by this hook, so the answer
    // must not depend on a consumer taking the events.
    sys::UnixSocket relay = park(payload("stop"));
    const std::vector<AgentEvent> got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(describe(got[0]), "root started");
    EXPECT_TRUE(answerWaits(relay)) << "the stop's first event came before its answer";
    EXPECT_EQ(answerOn(relay), hooks::HookDecision::deny("Prepare a handoff."));
    EXPECT_EQ(describe(take(2)),
              (std::vector<std::string>{"root turnEnded", "root output All tests pass now."}));

    // The continued turn's stop is let through.
    nlohmann::json continued = payload("stop");
    // Claude Code sets this flag when it stops again after a stop hook made it continue. Denying
    // that stop too would ask for a handoff again and again and keep the turn from ending.
    continued["stop_hook_active"] = true;
    sys::UnixSocket second = park(continued);
    ASSERT_EQ(take(1).size(), 1u);
    EXPECT_TRUE(answerWaits(second));
    EXPECT_EQ(answerOn(second), hooks::HookDecision::defer());
}

TEST_F(ClaudeCodeStreamTest, RecordsAlreadyInTheSpoolAreReplayedWithinTheWindow) {
    // Builds a spool line as a relay would have left it, with a time the given number of hours
    // before the clock's present. The last argument marks a record whose request was already
    // answered over the socket.
    const auto line = [&](std::string_view fixture, double hoursAgo, bool answeredLive) {
        hooks::SpoolRecord record{.eventID = UUID::random(),
                                  .receivedAt = clock->now().advanced(-hoursAgo * 3600),
                                  .payload = nlohmann::ordered_json::parse(fixtureText(fixture)),
                                  .answeredLive = answeredLive};
        return hooks::spoolLine(record);
    };
    // The window is 43200 seconds. The first record, 13 hours or 46800 seconds old, falls outside;
    // those of 2 hours, 1 hour and half an hour ago fall inside and give one, two and one events.
    start({}, line("user-prompt-task-notification", 13, false) + line("session-start-startup", 2, false) +
                  line("stop", 1, true) + line("permission-request-bash", 0.5, false));
    const std::vector<AgentEvent> got = take(4);
    // Too old for the twelve-hour window: the task notification never arrives.
    EXPECT_EQ(describe(got),
              (std::vector<std::string>{"root started", "root turnEnded", "root output All tests pass now.",
                                        "root blocked rm -rf build"}));
    for (const AgentEvent& event : got) EXPECT_EQ(event.delivery, Delivery::replayed) << describe(event);
    // A replayed start is not one the application saw happen.
    ASSERT_FALSE(got.empty());
    EXPECT_FALSE(std::get<Kind::SessionStarted>(got[0].kind.value).info.startObserved);
    // Nobody waits on a spooled request any more.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FALSE(std::get<Kind::Blocked>(got[3].kind.value).request.answerable);

    // Written after the start, so it is live although it belongs to a session known only from
    // replayed records.
    observe(payload("user-prompt-submit"));
    const std::vector<AgentEvent> live = take(1);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].delivery, Delivery::live);
}

TEST_F(ClaudeCodeStreamTest, ASubagentsRequestIsFollowedByTheSubagentsOwnWords) {
    start();
    // Writes a transcript of one assistant message and returns its path. The root and the subagent
    // get different texts, so the words that arrive show which of the two files was read.
    const auto transcript = [&](const std::string& name, const std::string& text) {
        return home.write(
            name, nlohmann::json{{"type", "assistant"},
                                 {"message",
                                  {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}}},
                                 {"timestamp", "2026-03-01T09:30:09.250Z"}}
                          .dump() +
                      "\n");
    };
    // Only the subagent's stop names its transcript; its request carries the root's.
    nlohmann::json request = payload("permission-request-edit");
    // The agent identifier makes this the subagent's request even though the transcript path is
    // the root's. The adapter has to derive the subagent's file from that path: root.jsonl leads
    // to the folder root/subagents and the file named after the agent.
    request["agent_id"] = testing::childID;
    request["transcript_path"] = transcript("root.jsonl", "Delegating the edit.");
    std::filesystem::create_directories(home.path("root/subagents"));
    transcript("root/subagents/agent-" + testing::childID + ".jsonl", "Fixing the parser.");
    const sys::UnixSocket relay = park(request);
    const std::vector<AgentEvent> got = take(3);
    EXPECT_EQ(
        describe(got),
        (std::vector<std::string>{
            "child started", "child blocked Edit /nonexistent/glim-fixture/project/src/parser.c answerable",
            "child output Fixing the parser."}));
}

// What the spool holds when nobody held the requests: Claude Code's own shapes, without a tool use
// identifier in the request.
TEST_F(ClaudeCodeStreamTest, SpooledRequestsOfOneTurnEachEndAtTheirOwnToolHook) {
    start();
    // Two identical payloads. With no tool use identifier in them nothing links a request to its
    // call, yet they must stay two requests with identifiers of their own.
    observe(payload("real/permission-request-bash"));
    observe(payload("real/permission-request-bash"));
    const std::vector<AgentEvent> blocked = take(3);
    ASSERT_EQ(blocked.size(), 3u) << ::testing::PrintToString(describe(blocked));
    const ApprovalID first = std::get<Kind::Blocked>(blocked[1].kind.value).request.id;
    const ApprovalID second = std::get<Kind::Blocked>(blocked[2].kind.value).request.id;
    EXPECT_NE(first, second);

    // Each finished call settles one request, the oldest still waiting: the first hook ends the
    // first request and the second hook the second. Ending both at the first hook would report a
    // call as approved that is still waiting.
    for (const ApprovalID& expected : {first, second}) {
        observe(payload("real/post-tool-use-bash"));
        const std::vector<AgentEvent> settled = take(2);
        ASSERT_EQ(settled.size(), 2u);
        const auto* unblocked = std::get_if<Kind::Unblocked>(&settled[0].kind.value);
        ASSERT_TRUE(unblocked) << describe(settled[0]);
        EXPECT_EQ(unblocked->id, expected);
        EXPECT_TRUE(std::holds_alternative<ApprovalResolution::Approved>(unblocked->resolution.value));
    }
}

// What the pinned Claude Code sends and writes as the owner answers in its own prompt, where no
// hook tells a refusal and only the call's end tells an approval or a question's answers: its
// transcript records them at once, which ends the request however it waits here, held or handed
// back, and only once. A refusal without an instruction stops the turn, and no hook says so.
TEST_F(ClaudeCodeStreamTest, AnAnswerInClaudeCodesOwnPromptEndsTheRequestAsTheTranscriptRecordsIt) {
    // Splits a recorded transcript into its lines and puts back the newline that getline removes,
    // so that they can be appended one by one or joined as Claude Code would have written them.
    const auto lines = [](const char* file) {
        std::vector<std::string> written;
        std::istringstream text(
            fileText(std::string(GLIM_CLAUDE_FIXTURES_DIR) + "/transcripts/real-2.1.358/" + file));
        for (std::string line; std::getline(text, line);) written.push_back(line + "\n");
        return written;
    };
    const std::vector<std::string> calls = lines("terminal-answers.jsonl");
    const std::vector<std::string> questions = lines("terminal-questions.jsonl");
    // Names parts of the recordings by what they do: the first line refuses a call, the first
    // three refuse it and stop the turn, and the fourth belongs to a granted one. Changing the
    // order of the fixture's lines would change these meanings.
    const std::string& declined = calls.at(0);
    const std::string stopped = calls.at(0) + calls.at(1) + calls.at(2);
    const std::string& started = calls.at(3);
    const std::string questionStopped = questions.at(0) + questions.at(1);
    const std::string& answered = questions.at(2);
    const std::vector<std::string> stop = {"real-2.1.358/stop"};
    const std::vector<std::string> answeredHooks = {"real-2.1.358/post-tool-use-ask", "real-2.1.358/stop"};
    const std::vector<std::string> answeredLater = {"toolFinished AskUserQuestion succeeded", "turnEnded"};
    // One way of answering in the terminal. The text in "before" is in the transcript when the
    // request arrives, and "answer" is appended while it waits. The events are those the
    // transcript must bring by itself; "later" holds what the following hooks may add.
    struct Case {
        const char* what;
        bool question;
        std::string before;
        bool passedThrough;
        std::string answer;
        // When Claude Code lets go of the held hook: after the record of a call's answer, before
        // that of a question's.
        enum class LetGo { afterRecord, beforeRecord } letGo;
        std::vector<std::string> events;
        // The hooks that follow the answer, and the events they add; they end nothing the answer ended.
        std::vector<std::string> hooks;
        std::vector<std::string> later;
    };
    using enum Case::LetGo;
    // The rows vary refusal, grant and answer over a request still held or already handed back.
    // Requests in the expected text are called "held" or "spooled" in place of their identifiers,
    // which differ in every run.
    const std::vector<Case> cases = {
        {"refused",
         false,
         "",
         false,
         declined,
         afterRecord,
         {"unblocked held denied", "toolFinished Bash failed: denied"},
         stop,
         {"turnEnded"}},
        // Read only once the hook lets go: the follower starts past it.
        {"refused before its hook let go",
         false,
         declined,
         false,
         "",
         afterRecord,
         {"unblocked held denied", "toolFinished Bash failed: denied"},
         stop,
         {"turnEnded"}},
        {"refused once handed back",
         false,
         "",
         true,
         declined,
         afterRecord,
         {"unblocked spooled denied", "toolFinished Bash failed: denied"},
         stop,
         {"turnEnded"}},
        {"refused, which stops the turn",
         false,
         "",
         false,
         stopped,
         afterRecord,
         {"unblocked held denied", "toolFinished Bash failed: denied", "turnEnded aborted"},
         {},
         {}},
        {"granted", false, "", false, started, afterRecord, {"unblocked held approved"}, stop, {"turnEnded"}},
        {"question refused",
         true,
         "",
         false,
         questionStopped,
         afterRecord,
         {"inputResolved held declined", "toolFinished AskUserQuestion failed: declined",
          "turnEnded aborted"},
         {},
         {}},
        {"question refused once handed back",
         true,
         "",
         true,
         questionStopped,
         afterRecord,
         {"inputResolved spooled declined", "toolFinished AskUserQuestion failed: declined",
          "turnEnded aborted"},
         {},
         {}},
        {"question answered",
         true,
         "",
         false,
         answered,
         beforeRecord,
         {"inputResolved held answered"},
         answeredHooks,
         answeredLater},
        // The follower stops at the call's end, which can come before it reads the record.
        {"question answered, its end first",
         true,
         "",
         false,
         "",
         beforeRecord,
         {},
         answeredHooks,
         {"inputResolved held answered", "toolFinished AskUserQuestion succeeded", "turnEnded"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        TearDown();
        start();
        // All cases share one home directory, so the case's name goes into the file name and no
        // case reads another's transcript.
        const std::string transcript = home.write(std::string("t-") + row.what + ".jsonl", row.before);
        nlohmann::json call = payload(row.question ? "real-2.1.358/pre-tool-use-ask"
                                                   : "real-2.1.358/pre-tool-use-bash-refused");
        nlohmann::json request = payload(row.question ? "real-2.1.358/permission-request-ask"
                                                      : "real-2.1.358/permission-request-bash-refused");
        call["transcript_path"] = request["transcript_path"] = transcript;
        const std::string session = call["session_id"].get<std::string>();
        // Maps a request's identifier to its name. The first request seen becomes "held" and a
        // later one with another identifier "spooled". An identifier seen again keeps its name,
        // since emplace does not replace an entry.
        std::map<std::string, std::string> names;
        std::optional<PendingRequest> waiting;
        std::vector<std::string> seen;
        // Follows the events up to one that starts with `until`, keeping the requests' ends, the
        // call's and the turn's, each request named by its place.
        const auto follow = [&](std::string_view until) {
            while (std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events)) {
                if (const auto* blocked = std::get_if<Kind::Blocked>(&event->kind.value))
                    waiting = PendingRequest{blocked->request};
                if (const auto* asked = std::get_if<Kind::InputRequested>(&event->kind.value))
                    waiting = PendingRequest{asked->request};
                if (waiting) names.emplace(waiting->id().description(), names.empty() ? "held" : "spooled");
                // Removes the session's identifier and the space after it; the loop below then
                // puts the request's name in place of its identifier, so the line can be compared
                // with the table.
                std::string line = describe(*event).substr(session.size() + 1);
                for (const auto& [id, name] : names)
                    if (const std::size_t at = line.find(id); at != std::string::npos)
                        line.replace(at, id.size(), name);
                if (line.starts_with("unblocked") || line.starts_with("inputResolved") ||
                    line.starts_with("toolFinished") || line.starts_with("turnEnded"))
                    seen.push_back(line);
                if (line.starts_with(until)) return;
            }
            ADD_FAILURE() << "no " << until << " after " << ::testing::PrintToString(seen);
        };
        const std::string asking = row.question ? "inputRequested" : "blocked";
        observe(call);
        follow("toolStarted");
        // Optional, so that the connection can be closed at a chosen point. The moment when the
        // hook lets go is one of the things the cases vary.
        std::optional<sys::UnixSocket> relay = park(request);
        follow(asking);
        // Repeats what happens when a request is handed back: the relay ends without output and
        // spools its copy. That copy blocks under a new identifier, so from here on the case waits
        // for "spooled".
        if (row.passedThrough) {
            claude->passThrough(*waiting, {});
            observe(request);
            follow(asking);
        }
        if (row.letGo == beforeRecord) {
            // Closing the relay first, as happens for a question, brings the request once more
            // under the same identifier, now marked as answered in its terminal. The call's end is
            // still expected to settle it as "held".
            relay.reset();
            // Until its record, the request is shown answered in its terminal, out of reach here.
            follow(asking);
            ASSERT_TRUE(waiting);
            EXPECT_TRUE(waiting->answeredInTerminal());
            EXPECT_FALSE(waiting->answerable());
            EXPECT_FALSE(claude->canAnswer(*waiting));
            EXPECT_THROW(claude->passThrough(*waiting, {}), AdapterError);
        }
        // For the case refused before its hook let go this adds nothing: the record was there from
        // the start, and closing the relay just below is what makes the adapter read it.
        std::ofstream(transcript, std::ios::app) << row.answer;
        relay.reset();
        // Waits for the last event the transcript should cause before any hook is sent. Without
        // this step an end brought by a hook could not be told from one read in the transcript.
        // The case whose end comes first expects none and goes on.
        if (!row.events.empty()) follow(row.events.back());
        for (const std::string& hook : row.hooks) {
            // The recorded hooks get this case's session and transcript, or they would be taken
            // for those of another session.
            nlohmann::json sent = payload(hook);
            sent["session_id"] = session;
            sent["transcript_path"] = transcript;
            observe(sent);
        }
        if (!row.later.empty()) follow(row.later.back());
        std::vector<std::string> expected = row.events;
        expected.insert(expected.end(), row.later.begin(), row.later.end());
        // Compares the whole sequence, so a request or a call that ended twice, once by the
        // transcript and again by the hook, fails here.
        EXPECT_EQ(seen, expected);
    }
}

// Approved here, a call runs on while the session starts the next one: it keeps its own end, its
// hook's, and is not taken for one refused in Claude Code's prompt.
TEST_F(ClaudeCodeStreamTest, AnApprovedCallStillRunningIsNotTakenForRefusedByTheNextCall) {
    start();
    const nlohmann::json call = payload("real-2.1.358/pre-tool-use-bash-refused");
    observe(call);
    sys::UnixSocket relay = park(payload("real-2.1.358/permission-request-bash-refused"));
    std::optional<ApprovalRequest> asked;
    std::vector<std::string> seen;
    // Keeps each event up to the first that starts with the given text, without its session's
    // name, and remembers the last approval request on the way.
    const auto follow = [&](std::string_view until) {
        while (std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events)) {
            if (const auto* blocked = std::get_if<Kind::Blocked>(&event->kind.value))
                asked = blocked->request;
            const std::string line = describe(*event);
            seen.push_back(line.substr(line.find(' ') + 1));
            if (seen.back().starts_with(until)) return;
        }
        ADD_FAILURE() << "no " << until << " after " << ::testing::PrintToString(seen);
    };
    follow("blocked");
    ASSERT_TRUE(asked);
    claude->resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, *asked, {});
    EXPECT_EQ(answerOn(relay), hooks::HookDecision::allow());
    // Drops what led up to the approval, so that the count below covers just the events from the
    // approval to the start of the next call.
    seen.clear();
    nlohmann::json next = call;
    // A different identifier makes this a second call of the same session. No hook has reported
    // the end of the first one, and none may be made up for it.
    next["tool_use_id"] = "toolu_test_2";
    observe(next);
    follow("toolStarted");
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& line) { return line.starts_with("toolFinished"); }),
              0)
        << ::testing::PrintToString(seen);
}

TEST_F(ClaudeCodeStreamTest, ReleasingTheAdapterFinishesItsEventStream) {
    start();
    // Releases the adapter without calling stop, so the stream has to be ended by its destruction.
    // TearDown accepts the missing adapter.
    claude.reset();
    const glim::testing::GiveUp giveUp(patience);
    EXPECT_EQ(events->next(giveUp.token()), std::nullopt);
    // An ended stream and a wait that was given up both return nothing. Whether the token fired is
    // what tells them apart.
    EXPECT_FALSE(giveUp.fired()) << "the stream stayed open";
}

TEST_F(ClaudeCodeStreamTest, AnEmptyReplayWindowSkipsTheSpoolButDeliversWhatComesLive) {
    for (const std::string window : {"0", "-1"}) {
        SCOPED_TRACE(window);
        // One minute old, well within the default window, so it is the setting that keeps the
        // record from being replayed.
        hooks::SpoolRecord old{
            .eventID = UUID::random(),
            .receivedAt = clock->now().advanced(-60),
            .payload = nlohmann::ordered_json::parse(fixtureText("session-start-startup"))};
        start({{"replayWindowHours", window}}, hooks::spoolLine(old));
        observe(payload("user-prompt-submit"));
        // The start recorded before the adapter began is not replayed, so the live prompt starts it.
        const std::vector<AgentEvent> got = take(2);
        EXPECT_EQ(describe(got), (std::vector<std::string>{"root started", "root turnStarted"}));
        for (const AgentEvent& event : got) EXPECT_EQ(event.delivery, Delivery::live);
        TearDown();
    }
}

// A registry row for `session` naming a process that has exited.
void writeDeadRow(const glim::testing::TemporaryDirectory& home, const std::string& name,
                  const std::string& session) {
    // The child is waited for before its identifier is written down, so the row names no process,
    // not even a zombie. The ASSERTs return from this helper alone.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    std::filesystem::create_directories(home.path(".claude/sessions"));
    home.write(".claude/sessions/" + name, fmt::format(R"({{"pid":{},"sessionId":"{}"}})", gone, session));
}

TEST_F(ClaudeCodeStreamTest, AVeryLongSweepIntervalNeverComesRound) {
    writeDeadRow(home, "row.json", rootID);
    start({{"registrySweepSeconds", "1e10"}});
    observe(payload("session-start-startup"));
    ASSERT_EQ(take(1).size(), 1u);
    // An interval that overflowed into the past would sweep at once and end the session. (Live
    // records older than the replay window are dropped, so the clock moves by less than that.)
    ASSERT_TRUE(clock->waitForSleepers(2, patience));
    // One hour is far more than the default sweep interval of 15 seconds and far less than the
    // 12-hour replay window, so an overflowing interval would show while the live record below is
    // still accepted.
    clock->advance(std::chrono::hours(1));
    observe(payload("user-prompt-submit"));
    // A session ended by the sweep would give "root ended" here, so the turn's start as the next
    // event shows that it is still known.
    EXPECT_EQ(describe(take(1)), (std::vector<std::string>{"root turnStarted"}));
}

// A copy of a long sleeper under a terminal's name, so /proc shows the terminal hosting it.
class TerminalProcess {
public:
    // Starts the copy and returns once the kernel shows it under its new name. Reading /proc right
    // after the fork could still find the test program, so the constructor waits for the exec.
    explicit TerminalProcess(const glim::testing::TemporaryDirectory& home) {
        const std::string program = home.path("foot");
        std::filesystem::copy_file("/bin/sleep", program);
        // Close-on-exec is what carries the signal: the child's copy of the write end closes when
        // the new program takes over. The parent must close its own copy as well, or the read
        // below would never see the end.
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(program.c_str(), "foot", "600", nullptr);
            ::_exit(127);
        }
        ::close(ready[1]);
        // The pipe closes on exec: from then on /proc names the copy.
        char byte = 0;
        // Nothing is ever written, so the read blocks until the last write end is closed and then
        // returns 0. It is repeated only when a signal interrupts it.
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        const std::optional<sys::ProcessFacts> facts = sys::processInfo(pid_);
        if (!facts) throw std::runtime_error("the terminal process cannot be read");
        // Cut down to whole seconds, the unit of the start time in a hook's process stamp.
        startedAt_ = static_cast<std::uint64_t>(facts->startMicros / 1'000'000);
    }
    // Kills the sleeper, which would otherwise run for ten minutes, and waits for it so that no
    // zombie stays behind in the test process.
    ~TerminalProcess() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    std::uint64_t startedAt() const { return startedAt_; }

private:
    pid_t pid_ = -1;
    std::uint64_t startedAt_ = 0;
};

TEST_F(ClaudeCodeStreamTest, AProcessStampNamesItsHostOnlyWhileTheProcessIsTheSame) {
    const TerminalProcess terminal(home);
    start();
    nlohmann::json request = payload("permission-request-bash");
    // The stamp a relay adds: the process and when it started. The identifier alone is not enough,
    // because the system gives it to another process once the first has gone.
    request["glim_process_id"] = terminal.pid();
    request["glim_process_started_at"] = terminal.startedAt();
    observe(request);
    const std::vector<AgentEvent> got = take(2);
    ASSERT_EQ(got.size(), 2u);
    // The session's start and the block come from the same hook, so both carry the host, and the
    // request names it as the place to go.
    for (const AgentEvent& event : got) {
        ASSERT_TRUE(event.sessionHost) << describe(event);
        EXPECT_EQ(event.sessionHost->bundleIdentifier, "foot.desktop");
    }
    const ApprovalRequest& approval = std::get<Kind::Blocked>(got[1].kind.value).request;
    ASSERT_TRUE(approval.whereToGo && approval.whereToGo->host);
    EXPECT_EQ(approval.whereToGo->host->bundleIdentifier, "foot.desktop");

    // The same id with another start time is a reused id: it names no host.
    nlohmann::json reused = payload("user-prompt-submit");
    reused["glim_process_id"] = terminal.pid();
    // An hour earlier than the process really started. The session still gets its event; only the
    // host is left out.
    reused["glim_process_started_at"] = terminal.startedAt() - 3600;
    observe(reused);
    const std::vector<AgentEvent> later = take(1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(describe(later[0]), "root turnStarted");
    EXPECT_FALSE(later[0].sessionHost);
}

TEST_F(ClaudeCodeStreamTest, TheSweepLeavesASessionAloneWhileItsHookIsBeingHandled) {
    // A second session with a dead process. Its end shows that the sweep did run, without which
    // the silence about the root session would prove nothing.
    const std::string witness = "ffffffff-0000-4000-8000-000000000000";
    writeDeadRow(home, "root.json", rootID);
    writeDeadRow(home, "witness.json", witness);
    // The host lookup of the marked process holds the intake until the test lets it go.
    constexpr std::int32_t heldProcess = 4242;
    // Set when the intake has reached the lookup. A promise can be set only once and throws the
    // second time, so the marked process must be looked up once and no more.
    std::promise<void> entered;
    // Lets the lookup go on. If the test leaves early, destroying the promise also makes the
    // shared future ready, so the intake is not held for good.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Stands in for the real host lookup, which runs while a hook is being handled. Blocking it
    // for one process stops the intake at a known point, and finding no host keeps the events
    // plain.
    const hooks::SessionHostLookup lookup = [&entered, released](std::int32_t processID,
                                                                 std::optional<double>, const Environment&) {
        if (processID == heldProcess) {
            entered.set_value();
            released.wait();
        }
        return std::optional<SessionHost>{};
    };
    startAdapter(ClaudeCodeAdapter::make(configuration(), {}, clock, lookup));
    nlohmann::json other = payload("session-start-startup");
    other["session_id"] = witness;
    observe(other);
    ASSERT_EQ(take(1).size(), 1u);

    nlohmann::json held = payload("session-start-startup");
    held["glim_process_id"] = heldProcess;
    held["glim_process_started_at"] = 1;
    observe(held);
    // Without this wait the sweep could run before the hook is being handled, and the test would
    // pass without testing the overlap.
    entered.get_future().wait();
    // A sweep while the start is being handled ends only the other session.
    ASSERT_TRUE(clock->waitForSleepers(2, patience));
    clock->advance(std::chrono::seconds(15));
    // The root's process is just as dead, but its start has not been delivered yet. Ending it now
    // would put the end before the start.
    EXPECT_EQ(describe(take(1)), (std::vector<std::string>{"ffffffff-0000-4000-8000-000000000000 ended"}));
    release.set_value();
    // Had the sweep ended the root meanwhile, its end would have come before or instead of this
    // start.
    EXPECT_EQ(describe(take(1)), (std::vector<std::string>{"root started observed"}));

    // The next sweep ends it, after its start.
    ASSERT_TRUE(clock->waitForSleepers(2, patience));
    clock->advance(std::chrono::seconds(15));
    EXPECT_EQ(describe(take(1)), (std::vector<std::string>{"root ended"}));
    // Ended and forgotten: a later hook starts it afresh.
    observe(payload("user-prompt-submit"));
    EXPECT_EQ(describe(take(2)), (std::vector<std::string>{"root started", "root turnStarted"}));
}

TEST_F(ClaudeCodeStreamTest, TheSubagentTreeIsOnlyForClaudeCodeSessions) {
    start();
    const std::string transcript = home.write("p/" + rootID + ".jsonl", "");
    std::filesystem::create_directories(home.path("p/" + rootID + "/subagents"));
    // The folder and one meta file are enough for a tree; the subagent has no transcript here.
    home.write("p/" + rootID + "/subagents/agent-a1explore.meta.json", R"({"description":"Explore"})");
    nlohmann::json prompt = payload("user-prompt-submit");
    prompt["transcript_path"] = transcript;
    observe(prompt);
    ASSERT_EQ(take(2).size(), 2u);
    EXPECT_TRUE(claude->subagentTree(SessionID{ClaudeCodeAdapter::harnessID(), rootID}, {}));
    // The same native identifier under another harness. Since the files on disk would match it,
    // the harness has to be checked before they are looked up.
    EXPECT_EQ(claude->subagentTree(SessionID{HarnessID{"codex"}, rootID}, {}), std::nullopt);
}

// The lead's title lives in the hooks (its first prompt, or Claude Code's own title), which the book
// forgets with the session; its tree, still shown after the lead ended, keeps it.
TEST_F(ClaudeCodeStreamTest, TheSubagentTreeNamesTheLeadByItsTitleWhileItLivesAndAfterItEnded) {
    start();
    const std::string transcript = home.write("p/" + rootID + ".jsonl", "");
    std::filesystem::create_directories(home.path("p/" + rootID + "/subagents"));
    home.write("p/" + rootID + "/subagents/agent-a1explore.meta.json",
               R"({"description":"Explore the parser"})");
    nlohmann::json prompt = payload("user-prompt-submit");
    prompt["transcript_path"] = transcript;
    nlohmann::json ended = payload("session-end");
    ended["transcript_path"] = transcript;
    const SessionID root{ClaudeCodeAdapter::harnessID(), rootID};
    // Reads on until an event fits and returns false when the stream ends or falls silent, so the
    // caller's ASSERT stops the test before the tree is read.
    const auto takeUntil = [&](const std::function<bool(const AgentEvent&)>& last) {
        while (std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events))
            if (last(*event)) return true;
        return false;
    };
    observe(prompt);
    ASSERT_TRUE(takeUntil([](const AgentEvent& event) {
        return std::holds_alternative<AgentEventKind::SessionTitled>(event.kind.value);
    }));
    // The hook of the prompt has been handled by now, so the title is known; the meta file on disk
    // does not hold it.
    EXPECT_EQ(claude->subagentTree(root, {})->rootTitle, "Add a test for the parser");
    observe(ended);
    ASSERT_TRUE(takeUntil([](const AgentEvent& event) {
        return std::holds_alternative<AgentEventKind::SessionEnded>(event.kind.value);
    }));
    // Asked again after the end was reported, the tree must still be found and still carry the
    // title, although the session itself is no longer live.
    const std::optional<SubagentTree> after = claude->subagentTree(root, {});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->rootTitle, "Add a test for the parser");
    EXPECT_TRUE(after->record(SessionID{ClaudeCodeAdapter::harnessID(), "a1explore"}));
}

// Claude Code writes "finished" into a subagent's meta file only after the stop's hooks have run:
// until then the reported stop makes the subagent read finished with its last words, and what
// the meta file says of a subagent that was not reported stopped is left as it is.
TEST_F(ClaudeCodeStreamTest, ASubagentReportedStoppedReadsFinishedWithItsLastWordsBeforeItsMetaFileSaysSo) {
    start();
    // Has to be the agent identifier in the subagent fixtures: the loop below replaces their
    // session and transcript but not the agent, and the files on disk are found by this name.
    const std::string agent = "a4c81e2f9b7d3065e";
    const std::string transcript = home.write("p/" + rootID + ".jsonl", "");
    std::filesystem::create_directories(home.path("p/" + rootID + "/subagents"));
    home.write("p/" + rootID + "/subagents/agent-" + agent + ".meta.json",
               R"({"description":"Find the call sites"})");
    // Its transcript's last words are older than the stop's.
    home.write(
        "p/" + rootID + "/subagents/agent-" + agent + ".jsonl",
        nlohmann::json{{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", "Searching."}}}}
                .dump() +
            "\n");
    home.write("p/" + rootID + "/subagents/agent-a2other.meta.json", R"({"description":"Still at work"})");
    home.write("p/" + rootID + "/subagents/agent-a3stopped.meta.json", R"({"stoppedByUser":true})");
    // The order is that of Claude Code: the prompt makes the root known, then the subagent starts
    // and stops. All three get the same root session and transcript, so they belong to one tree.
    for (const char* name : {"user-prompt-submit", "subagent-start", "subagent-stop"}) {
        nlohmann::json hook = payload(name);
        hook["session_id"] = rootID;
        hook["transcript_path"] = transcript;
        observe(hook);
    }
    // The root gets no end hook in this test, so the first session end on the stream is the
    // subagent's, and the stop has been handled when this returns.
    const auto ended = [&] {
        while (std::optional<AgentEvent> event = nextWithin<AgentEvent>(*events))
            if (std::holds_alternative<AgentEventKind::SessionEnded>(event->kind.value)) return true;
        return false;
    };
    ASSERT_TRUE(ended());

    const SessionID root{ClaudeCodeAdapter::harnessID(), rootID};
    const std::optional<SubagentTree> tree = claude->subagentTree(root, {});
    ASSERT_TRUE(tree);
    const std::optional<SubagentRecord> stopped =
        tree->record(SessionID{ClaudeCodeAdapter::harnessID(), agent});
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->ending, SubagentRecord::Ending::finished);
    // The text comes from the stop hook. The transcript's "Searching." would be out of date, as
    // the last words may not have been written yet when the hook runs.
    EXPECT_EQ(stopped->finalReply, "Found three call sites.");
    const std::optional<SubagentRecord> working =
        tree->record(SessionID{ClaudeCodeAdapter::harnessID(), "a2other"});
    ASSERT_TRUE(working);
    // No ending at all: a stop reported for one subagent must not mark its siblings as finished.
    EXPECT_EQ(working->ending, std::nullopt);
    const std::optional<SubagentRecord> byUser =
        tree->record(SessionID{ClaudeCodeAdapter::harnessID(), "a3stopped"});
    ASSERT_TRUE(byUser);
    EXPECT_EQ(byUser->ending, SubagentRecord::Ending::stopped);
}

TEST_F(ClaudeCodeStreamTest, WatchEvidenceIsReadOnlyForARootWhoseTranscriptArrived) {
    start();
    const SessionID root{ClaudeCodeAdapter::harnessID(), rootID};
    // An hour ahead of the clock, so the lines stamped with the present time below all lie before
    // the limit.
    const Date through = clock->now().advanced(3600);
    // No hook has named a transcript for this session yet, and without one there is no evidence to
    // read. The adapter answers with nothing and does not throw.
    EXPECT_EQ(claude->watchLetterRequest(root, through, {}), std::nullopt);

    const auto line = [](const std::string& session, const std::string& type, const nlohmann::json& content) {
        return nlohmann::json{{"type", type},
                              {"sessionId", session},
                              {"timestamp", ISO8601::format(Clock::system()->now())},
                              {"message", {{"role", type}, {"content", content}}}}
                   .dump() +
               "\n";
    };
    // The command doubles as the tool use identifier, which keeps the two calls in this test
    // distinct.
    const auto bash = [](const std::string& command) {
        return nlohmann::json::array(
            {{{"type", "tool_use"}, {"id", command}, {"name", "Bash"}, {"input", {{"command", command}}}}});
    };
    const std::string agent = "a4c81e2f9b7d3065e";
    std::filesystem::create_directories(home.path("p/" + rootID + "/subagents"));
    // The owner's prompt and one command in the root's transcript; the subagent's file adds a
    // second command. A prompt and at least one command or change are what a request needs.
    const std::string transcript =
        home.write("p/" + rootID + ".jsonl", line(rootID, "user", "Add a test for the parser") +
                                                 line(rootID, "assistant", bash("make")));
    home.write("p/" + rootID + "/subagents/agent-" + agent + ".meta.json", R"({"agentType":"Explore"})");
    home.write("p/" + rootID + "/subagents/agent-" + agent + ".jsonl",
               line(agent, "assistant", bash("grep")));
    nlohmann::json subagent = payload("subagent-start");
    subagent["transcript_path"] = transcript;
    observe(subagent);
    nlohmann::json prompt = payload("user-prompt-submit");
    prompt["transcript_path"] = transcript;
    observe(prompt);
    // Hooks are handled in order, so the subagent is known once the prompt's events arrive.
    for (bool prompted = false; !prompted;) {
        const std::vector<AgentEvent> next = take(1);
        ASSERT_EQ(next.size(), 1u);
        prompted = next[0].nativeKind == "UserPromptSubmit";
    }

    const std::optional<WatchLetterRequest> request = claude->watchLetterRequest(root, through, {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ownerPrompt, "Add a test for the parser");
    // The two commands, the root's "make" and the subagent's "grep". The second is marked as a
    // teammate's, so a reader can tell who ran it.
    ASSERT_EQ(request->observations.size(), 2u);
    EXPECT_EQ(request->observations[1].text, "grep");
    EXPECT_TRUE(request->observations[1].teammate);
    // A subagent's evidence is its root's; another harness's session is not ours.
    EXPECT_EQ(claude->watchLetterRequest(SessionID{ClaudeCodeAdapter::harnessID(), agent}, through, {}),
              std::nullopt);
    EXPECT_EQ(claude->watchLetterRequest(SessionID{HarnessID{"codex"}, rootID}, through, {}), std::nullopt);
}

}  // namespace
}  // namespace glim::claude
