#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "GlimAdapterCodex/Questions/EditorQuestionSetup.hpp"
#include "GlimAdapterCodex/Questions/EditorSettingsDocument.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimTesting/FailureText.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using glim::testing::contents;
using glim::testing::failureOf;
using glim::testing::permissions;
using hooks::GeneratedIntegrationStatus;

const std::string bridgeSource = "#!/usr/bin/python3\n# stand-in for the bridge\n";
const std::string userSettings =
    "{\n  // mine\n  \"editor.tabSize\": 2,\n  \"chatgpt.cliExecutable\": \"/opt/codex\",\r\n}\n";
const std::string changed = "The VS Code executable changed. Reopen Harnesses to review it.";

// What a folder holds, each entry's type, mode and bytes (or link text), to prove nothing changed.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (auto entry = std::filesystem::recursive_directory_iterator(root); entry != decltype(entry)();
         ++entry) {
        struct stat status {};
        ::lstat(entry->path().c_str(), &status);
        std::string facts = std::to_string(status.st_mode) + " " + std::to_string(status.st_ino) + " ";
        if (S_ISREG(status.st_mode)) facts += contents(entry->path());
        if (S_ISLNK(status.st_mode)) facts += std::filesystem::read_symlink(entry->path()).string();
        entries[entry->path().string()] = facts;
    }
    return entries;
}

// A home with VS Code's settings, a Codex extension with its own executable and our resource.
struct Home {
    glim::testing::TemporaryDirectory root{"vscode"};
    EditorSetupLocations locations =
        EditorSetupLocations::forEnvironment({{"HOME", root.path("home")}, {"XDG_DATA_HOME", ""}});
    std::string source = root.write("codex-question-bridge", bridgeSource);

    explicit Home(const std::string& architecture = "x86_64",
                  const std::optional<std::string>& settings = userSettings) {
        const std::string bin =
            locations.extensions + "/openai.chatgpt-26.5.1-linux-x64/bin/linux-" + architecture;
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(std::filesystem::path(locations.settingsFile).parent_path());
        write(bin + "/codex", "#!/bin/sh\nexit 0\n", 0755);
        if (settings) write(locations.settingsFile, *settings, 0644);
    }

    static void write(const std::string& path, const std::string& bytes, mode_t mode) {
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), mode);
    }

    EditorQuestionSetup setup() const {
        return EditorQuestionSetup(locations, source, root.path("glim-questions"),
                                   std::make_shared<SystemClock>());
    }
    hooks::IntegrationOption option() const {
        auto option = setup().integrationOption();
        if (!option) throw std::runtime_error("no option");
        return *option;
    }
    // The private folder a first setup makes, so that a refused one changes nothing at all.
    void makeLauncherFolder() const {
        std::filesystem::create_directories(locations.launcherDirectory);
        ::chmod(locations.launcherDirectory.c_str(), 0700);
    }
    std::string settings() const { return contents(locations.settingsFile); }
    std::string record() const { return contents(locations.record()); }
    std::string launcherSetting() const { return jsonStringLiteral(locations.launcher()); }
};

TEST(EditorQuestionSetupTests, EnableInstallsAndPointsVsCodeAtTheLauncherThenDisableRestoresEveryByte) {
    Home home;
    const auto offer = home.option();
    EXPECT_EQ(offer.title, "Answer Codex questions in Glimagents");
    EXPECT_EQ(offer.installationTitle, "VS Code launcher");
    EXPECT_EQ(offer.detail,
              "Experimental. Setup installs a launcher and changes chatgpt.cliExecutable in VS Code User "
              "Settings. Your custom path will be saved. Reload VS Code after setup.");
    EXPECT_TRUE(offer.isOn);
    EXPECT_EQ(offer.status, GeneratedIntegrationStatus::missing);
    ASSERT_TRUE(offer.canChange);

    offer.setEnabled(true, {});
    EXPECT_EQ(contents(home.locations.launcher()), bridgeSource);
    EXPECT_EQ(permissions(home.locations.launcher()), 0700u);
    EXPECT_EQ(permissions(home.locations.launcherDirectory), 0700u);
    EXPECT_EQ(home.record(), R"({"enabled":true,"previous":"\"/opt/codex\""})");
    EXPECT_EQ(permissions(home.locations.settingsFile), 0644u);
    std::string expected = userSettings;
    expected.replace(expected.find("\"/opt/codex\""), 12, home.launcherSetting());
    EXPECT_EQ(home.settings(), expected);

    const auto on = home.option();
    EXPECT_EQ(on.detail, "Waiting for VS Code. Reload the window and open Codex.");
    EXPECT_TRUE(on.isOn);
    EXPECT_EQ(on.status, GeneratedIntegrationStatus::current);

    // A second enable writes nothing at all.
    const auto before = snapshot(home.root.path());
    on.setEnabled(true, {});
    EXPECT_EQ(snapshot(home.root.path()), before);

    on.setEnabled(false, {});
    EXPECT_EQ(home.settings(), userSettings);
    EXPECT_FALSE(std::filesystem::exists(home.locations.launcher()));
    EXPECT_EQ(home.record(), R"({"enabled":false})");
    const auto off = home.option();
    EXPECT_FALSE(off.isOn);
    EXPECT_EQ(off.status, GeneratedIntegrationStatus::current);
}

TEST(EditorQuestionSetupTests, WithoutASettingThereIsNoneAfterwards) {
    for (const std::optional<std::string>& settings : std::vector<std::optional<std::string>>{
             std::nullopt, "{}", "{\"a\": null}", "{\"chatgpt.cliExecutable\": null}"}) {
        SCOPED_TRACE(settings.value_or("no file"));
        Home home("aarch64", settings);
        const auto offer = home.option();
        EXPECT_EQ(offer.detail.find("Your custom path"), std::string::npos);
        offer.setEnabled(true, {});
        EXPECT_EQ(EditorSettingsDocument::parse(home.settings()).executable(), home.locations.launcher());
        home.option().setEnabled(false, {});
        EXPECT_EQ(home.settings(), settings.value_or("{}"));
    }
}

TEST(EditorQuestionSetupTests, TheOptionAppearsOnlyWhereTheExtensionOrARecordIs) {
    Home home;
    std::filesystem::remove_all(home.locations.extensions);
    EXPECT_FALSE(home.setup().integrationOption());
    std::filesystem::create_directories(home.locations.launcherDirectory);
    Home::write(home.locations.record(), R"({"enabled":false})", 0600);
    const auto option = home.setup().integrationOption();
    ASSERT_TRUE(option);
    EXPECT_EQ(option->detail,
              "Requires the local VS Code extension, Python 3.9+ and the bundled Glimagents launcher.");
    EXPECT_FALSE(option->canChange);
}

TEST(EditorQuestionSetupTests, AUserChangeMadeSinceIsKept) {
    Home home;
    home.option().setEnabled(true, {});
    Home::write(home.locations.settingsFile, R"({"chatgpt.cliExecutable": "/usr/local/bin/codex"})", 0644);
    const auto offer = home.option();
    EXPECT_FALSE(offer.isOn);
    offer.setEnabled(false, {});
    EXPECT_EQ(home.settings(), R"({"chatgpt.cliExecutable": "/usr/local/bin/codex"})");
    EXPECT_EQ(home.record(), R"({"enabled":false})");
}

TEST(EditorQuestionSetupTests, AnOptionShownBeforeTheSettingChangedDoesNothing) {
    Home home;
    const auto offer = home.option();
    home.makeLauncherFolder();
    Home::write(home.locations.settingsFile, R"({"chatgpt.cliExecutable": "/elsewhere"})", 0644);
    const auto before = snapshot(home.root.path());
    EXPECT_EQ(failureOf([&] { offer.setEnabled(true, {}); }), changed);
    EXPECT_EQ(failureOf([&] { offer.savePreference(false, {}); }), changed);
    EXPECT_EQ(snapshot(home.root.path()), before);
}

TEST(EditorQuestionSetupTests, PreferenceOffAsksForRepairAndALostRecordLocksTheOption) {
    Home home;
    home.option().setEnabled(true, {});
    home.option().savePreference(false, {});
    EXPECT_EQ(home.record(), R"({"enabled":true,"previous":"\"/opt/codex\"","preference":false})");
    const auto repair = home.option();
    EXPECT_EQ(repair.detail,
              "Repair restores the previous VS Code executable setting. Reload the window afterwards.");
    EXPECT_EQ(repair.status, GeneratedIntegrationStatus::outdated);
    Home::write(home.locations.launcher(), "edited by the user", 0700);
    EXPECT_EQ(home.option().status, GeneratedIntegrationStatus::outdated);

    std::filesystem::remove(home.locations.record());
    const auto locked = home.option();
    const std::string missing =
        "The saved VS Code setting is missing. Review chatgpt.cliExecutable in User Settings.";
    EXPECT_EQ(locked.detail, missing);
    EXPECT_FALSE(locked.canChange);
    EXPECT_EQ(failureOf([&] { locked.setEnabled(false, {}); }), missing);
}

TEST(EditorQuestionSetupTests, APythonTooOldIsNamed) {
    Home home;
    home.locations.python = home.root.write("python3", "#!/bin/sh\nexit 1\n");
    ::chmod(home.locations.python.c_str(), 0755);
    EXPECT_EQ(failureOf([&] { home.option().setEnabled(true, {}); }),
              "Install Python 3.9 or later (the python3 package) to answer Codex questions in VS Code.");
    EXPECT_FALSE(std::filesystem::exists(home.locations.launcher()));
    EXPECT_FALSE(std::filesystem::exists(home.locations.record()));
    EXPECT_EQ(home.settings(), userSettings);
}

// What someone who can plant files in the user's folders might try, and what a broken record
// gives: each is refused with its sentence and nothing of the user's files changes.
TEST(EditorQuestionSetupTests, RefusesLinksForeignFilesOpenFoldersAndBadRecords) {
    struct Attack {
        const char* name;
        std::function<void(Home&)> plant;
        std::string sentence;
        bool shown;  // the option shows the failure too (the launcher is not read before setup)
    };
    const std::string linkedSettings = "Refusing to change a linked or unowned settings.json.";
    const std::string notPrivate = "The launcher directory must be private to your account.";
    const std::vector<Attack> attacks = {
        {"settings.json a link",
         [](Home& home) {
             const std::string real = home.root.write("real-settings.json", userSettings);
             std::filesystem::remove(home.locations.settingsFile);
             std::filesystem::create_symlink(real, home.locations.settingsFile);
         },
         linkedSettings, true},
        {"settings.json a FIFO",
         [](Home& home) {
             std::filesystem::remove(home.locations.settingsFile);
             ::mkfifo(home.locations.settingsFile.c_str(), 0600);
         },
         linkedSettings, true},
        {"settings.json a folder",
         [](Home& home) {
             std::filesystem::remove(home.locations.settingsFile);
             std::filesystem::create_directory(home.locations.settingsFile);
         },
         linkedSettings, true},
        {"launcher folder a link",
         [](Home& home) {
             std::filesystem::create_directories(home.root.path("elsewhere"));
             ::chmod(home.root.path("elsewhere").c_str(), 0700);
             std::filesystem::remove(home.locations.launcherDirectory);
             std::filesystem::create_directory_symlink(home.root.path("elsewhere"),
                                                       home.locations.launcherDirectory);
         },
         notPrivate, false},
        {"launcher folder 0755", [](Home& home) { ::chmod(home.locations.launcherDirectory.c_str(), 0755); },
         notPrivate, false},
        {"launcher a link",
         [](Home& home) { std::filesystem::create_symlink(home.source, home.locations.launcher()); },
         "Refusing to change a linked or unowned glim-codex.", false},
        {"launcher path taken by another file",
         [](Home& home) { Home::write(home.locations.launcher(), "#!/bin/sh\necho mine\n", 0700); },
         "An existing file occupies the launcher path.", false},
        {"record a link",
         [](Home& home) {
             std::filesystem::create_symlink(home.root.write("r.json", R"({"enabled":false})"),
                                             home.locations.record());
         },
         "Refusing to change a linked or unowned installation.json.", true},
        {"record that does not decode",
         [](Home& home) { Home::write(home.locations.record(), R"({"enabled":"yes"})", 0600); },
         "Cannot read installation.json: it is not a launcher record.", true},
        {"settings with a second executable member turned into an object",
         [](Home& home) {
             Home::write(home.locations.settingsFile,
                         R"({"chatgpt.cliExecutable": "/a", "chatgpt.cliExecutable": {}})", 0644);
         },
         std::string(EditorSettingsDocument::invalidSettings), true},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        Home home;
        const std::optional<std::string> expected = R"("/opt/codex")";
        home.makeLauncherFolder();
        attack.plant(home);
        const auto before = snapshot(home.root.path());
        EXPECT_EQ(failureOf([&] { home.setup().apply(true, expected, EditorQuestionSetup::Mode::full); }),
                  attack.sentence);
        EXPECT_EQ(snapshot(home.root.path()), before);
        const auto option = home.setup().integrationOption();
        ASSERT_TRUE(option);
        if (attack.shown) {
            EXPECT_EQ(option->detail, attack.sentence);
            EXPECT_FALSE(option->canChange);
        }
    }
}

TEST(EditorQuestionSetupTests, OneSetupAtATime) {
    Home home;
    const auto offer = home.option();
    std::filesystem::create_directories(home.locations.launcherDirectory);
    ::chmod(home.locations.launcherDirectory.c_str(), 0700);
    sys::FileDescriptor held(::open(home.locations.launcherDirectory.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    EXPECT_EQ(failureOf([&] { offer.setEnabled(true, {}); }), "Another setup is running. Try again.");
    EXPECT_EQ(home.settings(), userSettings);
}

}  // namespace
}  // namespace glim::codex
