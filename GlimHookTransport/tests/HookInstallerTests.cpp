/*
 * Checks that merging the relay's hook entries and status line into a user's settings file keeps
 * what the user wrote and can be repeated. The fixture gives a test its own home; additions()
 * builds the wanted entries, install writes them, and status, refusal and installedRelay read the
 * file back. Building the entries reads the settings as well, because the status line wraps the
 * command found there, so it matters whether additions() is called before or after a write. A
 * fixed time makes the names of the backups predictable.
 */
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimTesting/FileInspection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/StatusLineRelayWrap.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim::hooks {
namespace {

using glim::testing::contents;
using glim::testing::namesIn;
using glim::testing::permissions;

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Status = GeneratedIntegrationStatus;

// Backup names carry these whole seconds, as in settings.backup-1700000000.json; the quarter
// second in now checks that the fraction does not reach the name.
constexpr std::int64_t stamp = 1700000000;
const Date now = Date::fromUnixSeconds(stamp + 0.25);

// Keeps the key order of the file, which the checks on written order need; a plain json value
// would sort its keys.
Json document(const std::string& path) {
    return json::parseOrderedJson(contents(path));
}

// Settings are written with sorted keys; compare contents in that order.
std::string ordered(const Json& value) {
    return json::writeJson(
        value, json::JsonStyle{.keyOrder = json::KeyOrder::sorted, .slashes = json::Slashes::plain});
}

// A temporary home with a harness's settings folder in it, as an adapter would see it.
class HookInstallerTest : public ::testing::Test {
protected:
    HookInstallerTest() {
        environment_.isolateHome(home_.path());
        // The folder exists but the settings file does not, so a test starts from a missing file
        // until it calls write.
        fs::create_directories(home_.path(".claude"));
    }

    std::string settingsPath() const { return home_.path(".claude/settings.json"); }
    sys::Url settings() const { return fileLocation(settingsPath()); }
    std::string write(const std::string& text) const { return home_.write(".claude/settings.json", text); }

    // The entries for five events, three of them observed, plus the wrapped status line. The
    // result depends on the settings file at the time of the call: after an install the wrapper is
    // what gets wrapped, and that has to give the same value again.
    Json additions(const std::string& relay = "/opt/glimagents/libexec/glimagents/glim") const {
        Json result = HookInstaller::hookEntries(
            fileLocation(relay), fileLocation(home_.path(".glimagents/claude.spool")),
            fileLocation(home_.path(".glimagents/claude.sock")),
            {"SessionStart", "PreToolUse", "PostToolUse"}, "PermissionRequest", "Stop",
            ObservedEntries::asynchronous, HookEntryStyle::shellCommand, HookConfigLayout::standard());
        result["statusLine"] = StatusLineRelay::wrap(
            fileLocation(relay), fileLocation(home_.path(".glimagents/claude.spool")), settings());
        return result;
    }

    // Declared before the environment so that it outlives it: members are destroyed in reverse
    // order, so the environment object goes while the folder still exists.
    testing::TemporaryDirectory home_{"glim-home"};
    testing::ScopedEnvironment environment_;
};

// The space in the file URL arrives percent-encoded and must come out decoded. A shell command
// then needs quotes round the path, while an argument vector passes it as one word without them.
TEST(HookInstaller, EntriesInBothStylesAtTheLayoutsPath) {
    // Written without sorting, so the expected text also fixes the order in which the keys are
    // built.
    const auto entries = [](HookEntryStyle style, ObservedEntries observed, const HookConfigLayout& layout) {
        return json::writeJson(HookInstaller::hookEntries(
                                   testing::url("file:///opt/g%20a/glim"), testing::url("file:///s/sp.jsonl"),
                                   testing::url("file:///s/d.sock"), {"SessionStart"}, "PermissionRequest",
                                   "Stop", observed, style, layout),
                               json::JsonStyle{.slashes = json::Slashes::plain});
    };
    const std::string shellArguments = " hook-relay --spool '/s/sp.jsonl' --socket '/s/d.sock'";
    // The time-outs are in seconds: 5 for an observed event, 600 for a permission request, 10 for
    // Stop. Only the observed entry is marked async.
    EXPECT_EQ(
        entries(HookEntryStyle::shellCommand, ObservedEntries::asynchronous, HookConfigLayout::standard()),
        R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"'/opt/g a/glim')" +
            shellArguments +
            R"(","timeout":5,"async":true}]}],)"
            R"("PermissionRequest":[{"hooks":[{"type":"command","command":"'/opt/g a/glim')" +
            shellArguments +
            R"(","timeout":600}]}],)"
            R"("Stop":[{"hooks":[{"type":"command","command":"'/opt/g a/glim')" +
            shellArguments + R"(","timeout":10}]}]}})");

    const std::string process =
        R"({"type":"process","command":"/opt/g a/glim","args":["hook-relay","--spool","/s/sp.jsonl","--socket","/s/d.sock"],)";
    // This style counts in milliseconds, so 600000 matches the 600 seconds above. The observed
    // event, synchronous here, gets 3000 instead of the 5 seconds of the asynchronous one. The
    // layout moves the events down to hooks.events and has hooks.enabled set to true.
    EXPECT_EQ(entries(HookEntryStyle::argumentVector, ObservedEntries::synchronous,
                      HookConfigLayout{{"hooks", "events"}, std::vector<std::string>{"hooks", "enabled"}}),
              R"({"hooks":{"events":{"SessionStart":[{"hooks":[)" + process +
                  R"("timeoutMs":3000}]}],)"
                  R"("PermissionRequest":[{"hooks":[)" +
                  process +
                  R"("timeoutMs":600000}]}],)"
                  R"("Stop":[{"hooks":[)" +
                  process + R"("timeoutMs":10000}]}]},"enabled":true}})");
}

TEST_F(HookInstallerTest, InstallingIntoAMissingFileWritesOnlyTheAdditionsAndNoBackup) {
    // Takes away the fixture's folder, so install has to create it along with the file.
    fs::remove(home_.path(".claude"));
    const Json added = additions();

    const InstalledFile installed =
        HookInstaller::install(added, settings(), HookConfigLayout::standard(), now);

    EXPECT_EQ(installed, (InstalledFile{std::nullopt, settings()}));
    EXPECT_EQ(ordered(document(settingsPath())), ordered(added));
    // Settings can hold secrets, so a file that install creates must be open to its owner alone.
    EXPECT_EQ(permissions(settingsPath()), 0600u);
    EXPECT_EQ(namesIn(home_.path(".claude")), std::vector<std::string>{"settings.json"});
    // Written for people too: indented, slashes as they are, one line feed at the end.
    const std::string text = contents(settingsPath());
    EXPECT_NE(text.find("\n  \"hooks\""), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_TRUE(text.ends_with("}\n"));
}

TEST_F(HookInstallerTest, SettingsThatAreNotObjectsAreLeftUnchanged) {
    struct Case {
        const char* text;
        HookConfigLayout layout;
        const char* field;
    };
    const HookConfigLayout nested{{"hooks", "events"}, std::vector<std::string>{"hooks", "enabled"}};
    const HookConfigLayout switched{{"hooks"}, std::vector<std::string>{"features", "hooks"}};
    // The field names the value on the way down that is not an object, joined with dots: with
    // events at hooks.events, the text "all" is reported as hooks.events. Text that does not
    // parse, an empty file and an array at the top are "the file". A null is refused as well, not
    // taken for an absent key.
    const std::vector<Case> cases = {
        {R"({"apiKey": "sk-1", "hooks": [1, 2]})", HookConfigLayout::standard(), "hooks"},
        {R"({"hooks": null})", HookConfigLayout::standard(), "hooks"},
        {R"([{"hooks": {}}])", HookConfigLayout::standard(), "the file"},
        {R"({"hooks": {})", HookConfigLayout::standard(), "the file"},
        {"", HookConfigLayout::standard(), "the file"},
        {"{\"hooks\": \"\xff\"}", HookConfigLayout::standard(), "the file"},
        {R"({"hooks": {"events": "all"}})", nested, "hooks.events"},
        {R"({"hooks": {}, "features": true})", switched, "features"},
    };
    for (const Case& c : cases) {
        write(c.text);
        try {
            // additions() reads the broken file as well, through the status line wrap, which finds
            // no command there and goes on. The refusal therefore has to come from install.
            HookInstaller::install(additions(), settings(), c.layout, now);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const HookInstaller::InvalidSettings& error) {
            EXPECT_EQ(error.field(), c.field) << c.text;
            EXPECT_EQ(error.path(), settingsPath());
            EXPECT_EQ(error.description(), "Left " + settingsPath() + " unchanged. Check that " +
                                               std::string(c.field) +
                                               " is a valid JSON object, then retry setup.");
            EXPECT_EQ(HookInstaller::refusal(settings(), c.layout), std::string(error.what()))
                << "the audit says beforehand what install refuses with";
        }
        // Refusal has to come before any write: the bytes are the same and not even a backup has
        // been made.
        EXPECT_EQ(contents(settingsPath()), c.text);
        EXPECT_EQ(namesIn(home_.path(".claude")), std::vector<std::string>{"settings.json"}) << c.text;
    }
    write(R"({"apiKey": "sk-1", "hooks": {}})");
    EXPECT_EQ(HookInstaller::refusal(settings(), HookConfigLayout::standard()), std::nullopt);
    std::filesystem::remove(settingsPath());
    EXPECT_EQ(HookInstaller::refusal(settings(), HookConfigLayout::standard()), std::nullopt)
        << "no file, nothing refused";
    // Opening or reading a named pipe can wait without end for a writer, so the kind of file has
    // to be noticed first. This is reported as UnreadableSettings, apart from the invalid contents
    // above.
    const glim::testing::HeldFifo pipe(settingsPath());
    try {
        HookInstaller::install(additions(), settings(), HookConfigLayout::standard(), now);
        ADD_FAILURE() << "a named pipe was read";
    } catch (const HookInstaller::UnreadableSettings& error) {
        EXPECT_EQ(error.path(), settingsPath());
        EXPECT_TRUE(error.description().starts_with(settingsPath() + " is a named pipe"))
            << error.description();
        EXPECT_EQ(HookInstaller::refusal(settings(), HookConfigLayout::standard()),
                  std::string(error.what()));
    }
}

TEST_F(HookInstallerTest, TheUsersOwnKeysAndHooksSurviveAndOurGroupsJoinTheirEvents) {
    const std::string original = R"({
  "model": "opus",
  "env": {"B": "1", "ANTHROPIC_API_KEY": "sk-secret"},
  "hooks": {
    "PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "my-guard"}]}],
    "Notification": [{"matcher": "", "hooks": [{"type": "command", "command": "notify-send hi"}]}]
  },
  "apiKeyHelper": "~/bin/key"
})";
    write(original);
    const Json added = additions();

    const InstalledFile installed =
        HookInstaller::install(added, settings(), HookConfigLayout::standard(), now);

    // Kept non-const: operator[] then gives null for a missing key and the comparison fails, where
    // on a const value a missing key is undefined behaviour.
    Json written = document(settingsPath());
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"apiKeyHelper", "env", "hooks", "model", "statusLine"}));
    std::vector<std::string> events;
    for (const auto& [event, groups] : written["hooks"].items()) events.push_back(event);
    EXPECT_EQ(events, (std::vector<std::string>{"Notification", "PermissionRequest", "PostToolUse",
                                                "PreToolUse", "SessionStart", "Stop"}));
    EXPECT_EQ(ordered(written["env"]), R"({"ANTHROPIC_API_KEY":"sk-secret","B":"1"})");
    EXPECT_EQ(written["model"], "opus");
    EXPECT_EQ(ordered(written["hooks"]["Notification"]),
              R"([{"hooks":[{"command":"notify-send hi","type":"command"}],"matcher":""}])");
    // Our group is appended after the user's, so my-guard keeps its place.
    EXPECT_EQ(ordered(written["hooks"]["PreToolUse"]),
              R"([{"hooks":[{"command":"my-guard","type":"command"}],"matcher":"Bash"},)" +
                  ordered(added["hooks"]["PreToolUse"][0]) + "]");
    EXPECT_EQ(ordered(written["statusLine"]), ordered(added["statusLine"]));

    const std::string backup = home_.path(".claude/settings.backup-1700000000.json");
    EXPECT_EQ(installed, (InstalledFile{fileLocation(backup), settings()}));
    // The backup holds the original bytes, with their own key order and spacing, not a rewritten
    // form.
    EXPECT_EQ(contents(backup), original);
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::current);
}

TEST_F(HookInstallerTest, OtherToolsHooksStayInPlaceThroughRepeatedInstalls) {
    // Hooks as other tools and the user write them, in managed events and one the relay leaves alone,
    // beside a relay group from an earlier install at another place and a group that shares a relay
    // handler with the user's own.
    const std::string oldRelay = R"({"type": "command", "command": "'/old/glim' hook-relay --spool '/s'"})";
    // The old relay command names another path and has no socket, so a comparison with the new
    // command would miss it; it has to be recognised by its form.
    write(R"({
  "hooks": {
    "PreToolUse": [
      {"matcher": "Bash", "hooks": [{"type": "command", "command": "npx block-no-verify@1.1.1"}]},
      {"hooks": [)" +
          oldRelay + R"(]},
      {"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "prettier --write \"$CLAUDE_FILE_PATHS\"", "timeout": 30}]}
    ],
    "PermissionRequest": [
      {"matcher": "", "hooks": [)" +
          oldRelay + R"(, {"type": "command", "command": "~/.claude/hooks/notify.sh permission"}]}
    ],
    "Stop": [{"hooks": [{"type": "command", "command": "paplay /usr/share/sounds/freedesktop/stereo/complete.oga"}]}],
    "Notification": [{"matcher": "", "hooks": [{"type": "command", "command": "notify-send 'Claude Code' \"$(jq -r .message)\""}]}]
  }
})");
    const Json added = additions();
    const auto ours = [&](const char* event) { return ordered(added["hooks"][event][0]); };
    // Each call gets its own second, so an unwanted backup would appear under a new name in the
    // listing at the end.
    const auto install = [&](int second) {
        return HookInstaller::install(added, settings(), HookConfigLayout::standard(),
                                      Date::fromUnixSeconds(stamp + second));
    };

    EXPECT_TRUE(install(0).backup);
    const std::string first = contents(settingsPath());
    const Json hooks = document(settingsPath())["hooks"];
    // The group that held nothing but the old relay is gone, the user's two groups keep their
    // order, and the new group stands last instead of taking the old place.
    EXPECT_EQ(
        ordered(hooks["PreToolUse"]),
        R"([{"hooks":[{"command":"npx block-no-verify@1.1.1","type":"command"}],"matcher":"Bash"},)"
        R"({"hooks":[{"command":"prettier --write \"$CLAUDE_FILE_PATHS\"","timeout":30,"type":"command"}],"matcher":"Edit|Write"},)" +
            ours("PreToolUse") + "]");
    // Here the old relay shared its group with a user's command. Just that handler is taken out;
    // the group stays with its matcher and the other handler.
    EXPECT_EQ(
        ordered(hooks["PermissionRequest"]),
        R"([{"hooks":[{"command":"~/.claude/hooks/notify.sh permission","type":"command"}],"matcher":""},)" +
            ours("PermissionRequest") + "]");
    EXPECT_EQ(
        ordered(hooks["Stop"]),
        R"([{"hooks":[{"command":"paplay /usr/share/sounds/freedesktop/stereo/complete.oga","type":"command"}]},)" +
            ours("Stop") + "]");
    EXPECT_EQ(
        ordered(hooks["Notification"]),
        R"([{"hooks":[{"command":"notify-send 'Claude Code' \"$(jq -r .message)\"","type":"command"}],"matcher":""}])");
    EXPECT_EQ(HookInstaller::installedRelay(settings(), {"hooks"}),
              "/opt/glimagents/libexec/glimagents/glim");
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::current);

    // With nothing left to change, install reports no backup and the file keeps its bytes. Without
    // this, each setup run would add another backup.
    for (const int second : {1, 2, 3}) {
        EXPECT_EQ(install(second), (InstalledFile{std::nullopt, settings()})) << second;
        EXPECT_EQ(contents(settingsPath()), first) << second;
    }
    EXPECT_EQ(namesIn(home_.path(".claude")),
              (std::vector<std::string>{"settings.backup-1700000000.json", "settings.json"}));
}

TEST_F(HookInstallerTest, EveryInstallBacksUpUnderAFreshName) {
    write(R"({"a": 1})");
    const Json added = additions();
    const auto backupOf = [&] {
        return HookInstaller::install(added, settings(), HookConfigLayout::standard(), now).backup;
    };

    EXPECT_EQ(backupOf(), fileLocation(home_.path(".claude/settings.backup-1700000000.json")));
    // The user changes the file within the same second, so the next install backs it up again.
    Json edited = document(settingsPath());
    edited["a"] = 2;
    const std::string changed = json::writeJson(edited);
    write(changed);
    // The time is the same, so the first name is taken and the second backup gets -2. The first
    // backup must not be overwritten, as it is the one copy of the file from before any install.
    EXPECT_EQ(backupOf(), fileLocation(home_.path(".claude/settings.backup-1700000000-2.json")));

    EXPECT_EQ(contents(home_.path(".claude/settings.backup-1700000000.json")), R"({"a": 1})");
    EXPECT_EQ(contents(home_.path(".claude/settings.backup-1700000000-2.json")), changed);
    EXPECT_EQ(document(settingsPath())["a"], 2);
}

TEST_F(HookInstallerTest, PermissionBitsOfTheSettingsFileAreKeptForItAndItsBackup) {
    // 0400 is the hardest of these: the owner has no write bit, yet the contents must change and
    // the bits must stay.
    for (const mode_t mode : {0600, 0640, 0400}) {
        // Starts each round with an empty folder. A backup from the previous round would push the
        // next one to the -2 name, and the check below would look at the wrong file.
        fs::remove_all(home_.path(".claude"));
        fs::create_directories(home_.path(".claude"));
        write(R"({"env": {"TOKEN": "secret"}})");
        ::chmod(settingsPath().c_str(), mode);

        const InstalledFile installed =
            HookInstaller::install(additions(), settings(), HookConfigLayout::standard(), now);

        ASSERT_TRUE(installed.backup);
        EXPECT_EQ(permissions(settingsPath()), mode);
        EXPECT_EQ(permissions(home_.path(".claude/settings.backup-1700000000.json")), mode);
    }
}

TEST_F(HookInstallerTest, ASymlinkedSettingsFileIsWrittenThroughAndBackedUpBesideTheLink) {
    fs::create_directories(home_.path("dotfiles/claude"));
    const std::string target = home_.write("dotfiles/claude/settings.json", R"({"theme": "dark"})");
    ::chmod(target.c_str(), 0640);
    // A relative link is resolved from its own folder, .claude, so it leads to dotfiles/claude in
    // the same home.
    fs::create_symlink("../dotfiles/claude/settings.json", settingsPath());

    const InstalledFile installed =
        HookInstaller::install(additions(), settings(), HookConfigLayout::standard(), now);

    // Putting a new file at the link's own path would replace the link and leave the dotfiles copy
    // stale, so the link itself is checked as well as the target.
    EXPECT_TRUE(fs::is_symlink(settingsPath()));
    EXPECT_EQ(fs::read_symlink(settingsPath()), "../dotfiles/claude/settings.json");
    EXPECT_EQ(document(target)["theme"], "dark");
    EXPECT_TRUE(document(target).contains("hooks"));
    EXPECT_EQ(permissions(target), 0640u);
    const std::string backup = home_.path(".claude/settings.backup-1700000000.json");
    EXPECT_EQ(installed.backup, fileLocation(backup));
    // The backup must be a real file: a copy of the link would follow the target to the new
    // contents.
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(contents(backup), R"({"theme": "dark"})");
    EXPECT_EQ(permissions(backup), 0640u);
    // Neither the backup nor a leftover temporary file may end up next to the target.
    EXPECT_EQ(namesIn(home_.path("dotfiles/claude")), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(HookInstaller::status(additions(), settings(), HookConfigLayout::standard()), Status::current);

    // A dangling link holds nothing to back up; the new file is made where it points.
    fs::remove(settingsPath());
    fs::create_symlink("../dotfiles/claude/new.json", settingsPath());
    EXPECT_EQ(HookInstaller::install(additions(), settings(), HookConfigLayout::standard(), now).backup,
              std::nullopt);
    EXPECT_TRUE(fs::is_symlink(settingsPath()));
    EXPECT_EQ(permissions(home_.path("dotfiles/claude/new.json")), 0600u);
}

TEST_F(HookInstallerTest, AStatusLineWrappedAgainKeepsTheUsersCommandOnce) {
    const std::string relay = "/opt/glimagents/libexec/glimagents/glim";
    const sys::Url spool = fileLocation(home_.path(".glimagents/claude.spool"));
    write(R"({"statusLine": {"type": "command", "command": "~/bin/status --fancy", "padding": 2}})");

    const Json first = StatusLineRelay::wrap(fileLocation(relay), spool, settings());
    HookInstaller::install(Json{{"statusLine", first}}, settings(), HookConfigLayout::standard(), now);
    const Json second = StatusLineRelay::wrap(fileLocation(relay), spool, settings());

    // Base64 lets the user's command travel as one word without quoting, whatever characters it
    // contains.
    const std::string expected = "'" + relay + "' statusline-relay --spool '" +
                                 home_.path(".glimagents/claude.spool") + "' --passthrough-base64 " +
                                 sys::base64Encode("~/bin/status --fancy");
    EXPECT_EQ(ordered(first), R"({"command":")" + expected + R"(","padding":2,"type":"command"})");
    // Equal results mean the wrapper is replaced, not wrapped again; otherwise each setup would
    // nest one more relay around the command.
    EXPECT_EQ(ordered(second), ordered(first));

    struct Case {
        const char* label;
        std::string settingsText;
        std::string passthrough;
    };
    const std::string relayCommand = "'/old/glim' statusline-relay --spool '/s p/x.spool'";
    // passthrough is what follows the spool path. An earlier wrapper's payload is carried over
    // when it decodes and dropped when it does not. A command that is merely the word
    // statusline-relay is not a wrapper and is encoded like any other command. Unusable settings
    // give a plain wrapper instead of an error.
    const std::vector<Case> cases = {
        {"no status line", R"({"model": "opus"})", ""},
        {"empty command", R"({"statusLine": {"command": ""}})", ""},
        {"command not a string", R"({"statusLine": {"command": 3}})", ""},
        {"status line not an object", R"({"statusLine": "echo"})", ""},
        {"a wrapper with nothing to pass", R"({"statusLine": {"command": ")" + relayCommand + R"("}})", ""},
        {"a wrapper with bad Base64",
         R"({"statusLine": {"command": ")" + relayCommand + R"( --passthrough-base64 !!"}})", ""},
        {"a wrapper of another relay",
         R"({"statusLine": {"command": ")" + relayCommand + " --passthrough-base64 " +
             sys::base64Encode("echo hi") + R"("}})",
         " --passthrough-base64 " + sys::base64Encode("echo hi")},
        {"a command that only names the relay", R"({"statusLine": {"command": "statusline-relay"}})",
         " --passthrough-base64 " + sys::base64Encode("statusline-relay")},
        {"not JSON", "{", ""},
    };
    for (const Case& c : cases) {
        write(c.settingsText);
        EXPECT_EQ(StatusLineRelay::wrap(fileLocation("/r/glim"), testing::url("file:///s/x.spool"),
                                        settings())["command"],
                  "'/r/glim' statusline-relay --spool '/s/x.spool'" + c.passthrough)
            << c.label;
    }
}

TEST_F(HookInstallerTest, ARelayPathWithAQuoteStaysOneWordAndReadsBack) {
    // The quote and the space would both split or break an unquoted shell word, so this path
    // exercises the escaping.
    fs::create_directories(home_.path("it's here"));
    const std::string relay = home_.path("it's here/glim");
    // Stands in for the helper: prints each argument it got on its own line.
    home_.write("it's here/glim",
                "#!/bin/sh\nfor word in \"$0\" \"$@\"; do printf '%s\\n' \"$word\"; done\n");
    ::chmod(relay.c_str(), 0755);

    HookInstaller::install(additions(relay), settings(), HookConfigLayout::standard(), now);

    Json installed = document(settingsPath());
    EXPECT_EQ(HookInstaller::installedRelay(settings(), {"hooks"}), relay);
    const std::string command = installed["hooks"]["Stop"][0]["hooks"][0]["command"].get<std::string>();
    // popen runs the command through sh, so the quoting is judged by a real shell. The smart
    // pointer closes the stream with pclose even if an assertion ends the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> shell(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_NE(shell, nullptr);
    std::string printed;
    std::array<char, 256> buffer{};
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), shell.get())) {
        printed.append(buffer.data(), count);
    }
    // A path split at its space would show up as an extra line, and a lost quote as a changed one.
    EXPECT_EQ(printed, relay + "\nhook-relay\n--spool\n" + home_.path(".glimagents/claude.spool") +
                           "\n--socket\n" + home_.path(".glimagents/claude.sock") + "\n");
}

TEST_F(HookInstallerTest, StatusIsCurrentAfterInstallAndOutdatedAfterAHandEdit) {
    const Json added = additions();
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::missing);
    // Hooks that are not the relay's count as missing, not outdated: there is nothing of ours to
    // bring up to date.
    write(R"({"hooks": {"Notification": [{"hooks": [{"type": "command", "command": "notify-send hi"}]}]}})");
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::missing);

    HookInstaller::install(added, settings(), HookConfigLayout::standard(), now);
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::current);
    // What an audit expects is built afresh from the file, whose status line is now the wrapper.
    EXPECT_EQ(HookInstaller::status(additions(), settings(), HookConfigLayout::standard()), Status::current);
    const std::string installed = contents(settingsPath());

    // edit is a plain function pointer, so the lambdas in the table can capture nothing and work
    // on the passed settings alone.
    struct Case {
        const char* label;
        void (*edit)(Json&);
        Status expected;
    };
    // Our group must be found exactly once per managed event and equal in value; its position and
    // the key order do not matter, nor do the user's own groups and keys. Missing is kept for the
    // case with no relay hook left, even though the status line is still the wrapper there; a
    // partial loss is outdated.
    const std::vector<Case> cases = {
        {"a time-out changed", [](Json& s) { s["hooks"]["Stop"][0]["hooks"][0]["timeout"] = 30; },
         Status::outdated},
        {"async dropped", [](Json& s) { s["hooks"]["PreToolUse"][0]["hooks"][0].erase("async"); },
         Status::outdated},
        {"a matcher added", [](Json& s) { s["hooks"]["SessionStart"][0]["matcher"] = "*"; },
         Status::outdated},
        {"a user hook added to a managed event",
         [](Json& s) {
             s["hooks"]["PreToolUse"].push_back(
                 {{"hooks", Json::array({{{"type", "command"}, {"command", "x"}}})}});
         },
         Status::current},
        {"a user hook put before ours",
         [](Json& s) {
             s["hooks"]["Stop"].insert(s["hooks"]["Stop"].begin(),
                                       {{"hooks", Json::array({{{"type", "command"}, {"command", "x"}}})}});
         },
         Status::current},
        {"a user handler put into our group",
         [](Json& s) {
             s["hooks"]["Stop"][0]["hooks"].push_back({{"type", "command"}, {"command", "x"}});
         },
         Status::outdated},
        {"a second group of ours", [](Json& s) { s["hooks"]["Stop"].push_back(s["hooks"]["Stop"][0]); },
         Status::outdated},
        {"one managed event removed", [](Json& s) { s["hooks"].erase("PostToolUse"); }, Status::outdated},
        {"the relay's socket edited",
         [](Json& s) {
             const std::string command =
                 s["hooks"]["PermissionRequest"][0]["hooks"][0]["command"].get<std::string>();
             // Cuts the command at its last space, which leaves --socket without its path.
             s["hooks"]["PermissionRequest"][0]["hooks"][0]["command"] =
                 command.substr(0, command.rfind(' '));
         },
         Status::outdated},
        {"the status line edited", [](Json& s) { s["statusLine"]["command"] = "echo mine"; },
         Status::outdated},
        {"the status line removed", [](Json& s) { s.erase("statusLine"); }, Status::outdated},
        {"hooks not an object", [](Json& s) { s["hooks"] = Json::array(); }, Status::outdated},
        {"every relay entry removed",
         [](Json& s) {
             s["hooks"] = {{"Notification", s["hooks"]["Notification"]}};
         },
         Status::missing},
        {"the user's own event edited",
         [](Json& s) { s["hooks"]["Notification"][0]["hooks"][0]["command"] = "notify-send bye"; },
         Status::current},
        {"a user key added", [](Json& s) { s["model"] = "opus"; }, Status::current},
        {"keys reordered",
         [](Json& s) {
             // Copied before the erase, as the command is needed afterwards. Insertion order is
             // kept in this JSON type, so Stop really moves to the end and its handler's keys
             // change places.
             Json stop = s["hooks"]["Stop"];
             s["hooks"].erase("Stop");
             s["hooks"]["Stop"] = {
                 {{"hooks",
                   {{{"timeout", 10}, {"command", stop[0]["hooks"][0]["command"]}, {"type", "command"}}}}}};
         },
         Status::current},
    };
    for (const Case& c : cases) {
        // Each case starts from the installed text again, so edits do not add up.
        Json edited = json::parseOrderedJson(installed);
        c.edit(edited);
        write(json::writeJson(edited));
        EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), c.expected)
            << c.label;
    }

    // A file that cannot be parsed, or is not an object, gives outdated here, where install throws
    // for the same contents.
    write("{\"hooks\":");
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::outdated);
    write("[]");
    EXPECT_EQ(HookInstaller::status(added, settings(), HookConfigLayout::standard()), Status::outdated);
    EXPECT_EQ(HookInstaller::status(added, testing::url("https://example.invalid/settings.json"),
                                    HookConfigLayout::standard()),
              Status::outdated);
}

TEST_F(HookInstallerTest, TheMasterSwitchIsSetWithoutLosingItsNeighbours) {
    struct Case {
        const char* label;
        HookConfigLayout layout;
        std::string before;
        const char* switchedObjectAfter;
        const char* switchedKey;
        const char* neighbour;
    };
    // In the first layout the switch sits beside the events and starts as false, so install has to
    // turn it on; in the second its object has no switch yet, so the key has to be added. The
    // neighbour must survive both.
    const std::vector<Case> cases = {
        {"switch beside the events",
         {{"hooks", "events"}, std::vector<std::string>{"hooks", "enabled"}},
         R"({"hooks": {"enabled": false, "mine": 1}})",
         R"({"enabled":true,"events":)",
         "hooks",
         "mine"},
        {"switch in its own object",
         {{"hooks"}, std::vector<std::string>{"features", "hooks"}},
         R"({"features": {"other": 1}})",
         R"({"hooks":true,"other":1})",
         "features",
         "other"},
    };
    for (const Case& c : cases) {
        write(c.before);
        const Json added = HookInstaller::hookEntries(
            fileLocation("/r/glim"), fileLocation("/s/x.spool"), fileLocation("/s/x.sock"), {"SessionStart"},
            "PermissionRequest", std::nullopt, ObservedEntries::synchronous, HookEntryStyle::argumentVector,
            c.layout);
        // Without a relay entry the answer is missing, whatever the switch says.
        EXPECT_EQ(HookInstaller::status(added, settings(), c.layout), Status::missing) << c.label;
        HookInstaller::install(added, settings(), c.layout, now);

        EXPECT_TRUE(ordered(document(settingsPath())[c.switchedKey]).starts_with(c.switchedObjectAfter))
            << c.label;
        EXPECT_EQ(document(settingsPath())[c.switchedKey][c.neighbour], 1) << c.label;
        EXPECT_EQ(HookInstaller::status(added, settings(), c.layout), Status::current) << c.label;
        EXPECT_EQ(HookInstaller::installedRelay(settings(), c.layout.eventsPath), "/r/glim") << c.label;

        Json switchedOff = document(settingsPath());
        const std::vector<std::string>& path = *c.layout.masterSwitch;
        // Builds /hooks/enabled or /features/hooks; both switch paths have exactly two parts.
        switchedOff[Json::json_pointer("/" + path[0] + "/" + path[1])] = false;
        write(json::writeJson(switchedOff));
        // The entries are untouched, so the switch alone turns current into outdated.
        EXPECT_EQ(HookInstaller::status(added, settings(), c.layout), Status::outdated) << c.label;
    }
}

TEST(HookInstaller, RelayPathReadsTheFirstRelayEntry) {
    struct Case {
        const char* label;
        const char* events;
        std::optional<std::string> expected;
    };
    // In the first row the shell form '\'' closes the quotes, adds an escaped quote and opens them
    // again, so the path reads /a/it's/glim. In a process entry the command is the bare path, and
    // it is args that must name hook-relay. Values of the wrong type are passed over and the
    // search goes on.
    const std::vector<Case> cases = {
        {"single quotes",
         R"({"Stop": [{"hooks": [{"command": "'/a/it'\\''s/glim' hook-relay --spool '/s'"}]}]})",
         "/a/it's/glim"},
        {"double quotes", R"({"Stop": [{"hooks": [{"command": "\"/a b/glim\" hook-relay"}]}]})", "/a b/glim"},
        {"no quotes", R"({"Stop": [{"hooks": [{"command": "/a/glim hook-relay --spool /s"}]}]})", "/a/glim"},
        {"nothing before the subcommand", R"({"Stop": [{"hooks": [{"command": " hook-relay"}]}]})",
         std::nullopt},
        {"empty quotes", R"({"Stop": [{"hooks": [{"command": "'' hook-relay"}]}]})", std::nullopt},
        {"process entry",
         R"({"Stop": [{"hooks": [{"type": "process", "command": "/a/glim", "args": ["hook-relay", "--spool"]}]}]})",
         "/a/glim"},
        {"process entry running something else",
         R"({"Stop": [{"hooks": [{"type": "process", "command": "/a/glim", "args": ["statusline-relay"]}]}]})",
         std::nullopt},
        {"events in sorted order",
         R"({"Stop": [{"hooks": [{"command": "/z/glim hook-relay"}]}],
             "Notification": [{"hooks": [{"command": "echo"}, {"command": "/a/glim hook-relay"}]}]})",
         "/a/glim"},
        {"later groups and entries",
         R"({"Stop": [{"matcher": "x"}, {"hooks": [{"command": 3}, {"type": "command"}, {"command": "/b/glim hook-relay"}]}]})",
         "/b/glim"},
        {"odd shapes", R"({"Stop": {"hooks": []}, "A": [1, [2], {"hooks": {"command": "/a hook-relay"}}]})",
         std::nullopt},
        {"not an object", R"(["/a/glim hook-relay"])", std::nullopt},
    };
    // The parser keeps Stop ahead of Notification in the sorted-order case, so the sorting has to
    // come from relayPath.
    for (const Case& c : cases) {
        EXPECT_EQ(HookInstaller::relayPath(json::parseOrderedJson(c.events)), c.expected) << c.label;
    }
}

// An absent file, bad JSON and an events path that leads nowhere answer none instead of throwing,
// so a caller cannot tell them apart by this value.
TEST_F(HookInstallerTest, InstalledRelayIsNoneWhereverTheFileFails) {
    EXPECT_EQ(HookInstaller::installedRelay(settings(), {"hooks"}), std::nullopt);
    write("not json");
    EXPECT_EQ(HookInstaller::installedRelay(settings(), {"hooks"}), std::nullopt);
    write(R"({"hooks": {"Stop": [{"hooks": [{"command": "/a/glim hook-relay"}]}]}})");
    EXPECT_EQ(HookInstaller::installedRelay(settings(), {"hooks"}), "/a/glim");
    EXPECT_EQ(HookInstaller::installedRelay(settings(), {"hooks", "events"}), std::nullopt);
}

}  // namespace
}  // namespace glim::hooks
