/*
 * Runs the configuration loader against real files in a temporary directory: loading, saving, the
 * reported errors, and reading the standard installation's settings for the local edition. A load
 * returns the typed configuration together with the JSON document it came from. Handing that
 * document back to save keeps the keys the program does not know; saving without it writes the
 * configuration alone. The fixture redirects the home directory first, because default paths are
 * derived from it.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimTesting/FileInspection.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using glim::testing::contents;

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

sys::Url location(const std::string& path) {
    // Both results are dereferenced unchecked, so the path has to be one that forms a valid file
    // URL.
    return *sys::parseUrl(*sys::fileURL(path));
}

// Uses lstat, so for a symbolic link this would be the mode of the link itself; pass the target to
// check the file behind it.
mode_t permissions(const std::string& path) {
    return sys::lstat(path).value().permissions;
}

// The description of the ConfigurationError that loading throws, or "" when it loads.
std::string malformedDescription(const sys::Url& url) {
    try {
        // Only a ConfigurationError is turned into text. Any other exception leaves this function
        // and fails the calling test.
        ConfigurationLoader::load(url);
    } catch (const ConfigurationError& error) {
        EXPECT_EQ(error.kind(), ConfigurationError::Kind::malformed);
        EXPECT_EQ(error.url(), url);
        return error.description();
    }
    return "";
}

class ConfigurationFile : public ::testing::Test {
protected:
    // Must run before a Configuration is built, since its default state directory lies under the
    // home directory.
    void SetUp() override {
        std::filesystem::create_directory(home);
        environment.isolateHome(home);
    }

    // Declared first because home is computed from it, and members are initialised in the order of
    // their declaration.
    TemporaryDirectory directory{"glim-config"};
    const std::string home = directory.path("home");
    ScopedEnvironment environment;
};

TEST_F(ConfigurationFile, NoFileGivesTheDefaultsAndASaveCreatesTheDirectoryChain) {
    const std::string path = directory.path("a/b/config.json");
    // Loading a file that does not exist is not an error: it gives the defaults and an empty
    // document, and creates no directories on the way.
    const LoadedConfiguration loaded = ConfigurationLoader::load(location(path));
    EXPECT_EQ(loaded.configuration, Configuration{});
    EXPECT_EQ(loaded.configuration.stateDirectoryPath, home + "/.local/state/glimagents");
    EXPECT_EQ(loaded.document, nlohmann::json::object());
    EXPECT_FALSE(std::filesystem::exists(directory.path("a")));

    ::chmod(directory.path().c_str(), 0755);
    // Saving creates the two absent parents with mode 0700 and the file with 0600. The directory
    // that already existed was set to 0755 above, so a save that changed its mode would show.
    ConfigurationLoader::save(loaded.configuration, location(path));
    EXPECT_EQ(permissions(directory.path("a")), 0700u);
    EXPECT_EQ(permissions(directory.path("a/b")), 0700u);
    EXPECT_EQ(permissions(directory.path()), 0755u) << "an existing directory keeps its mode";
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(ConfigurationLoader::load(location(path)).configuration, loaded.configuration);
}

TEST_F(ConfigurationFile, SavedTextIsPrettyWithSortedKeysAndEscapedSlashes) {
    Configuration configuration;
    configuration.stateDirectoryPath = "/var/lib/glim";
    configuration.adapterSettings = {{"pi", {{"spoolPath", "/s/pi.jsonl"}, {"piExecutable", "pi"}}}};
    // The second text is unset and is left out of the file rather than written as null.
    configuration.standingInstructions = {{"away", {"Back at 5", std::nullopt}}};
    configuration.approvalReminders.minutes = {1, 2};
    configuration.notificationDwellSeconds = 7.5;
    // The exact bytes matter: a space on both sides of the colon, escaped slashes, sorted keys,
    // empty lists and objects on one line, and no line break at the end. crashReportsActiveSince
    // is absent because it is unset. A new setting or a changed default has to be entered here
    // too.
    const std::string expected = R"({
  "adapterSettings" : {
    "pi" : {
      "piExecutable" : "pi",
      "spoolPath" : "\/s\/pi.jsonl"
    }
  },
  "approvalReminders" : {
    "enabled" : true,
    "minutes" : [
      1,
      2
    ]
  },
  "artDirectoryPath" : "art",
  "artManifestPath" : "art-manifest.json",
  "circles" : {
    "failedRuns" : 6,
    "minutesWithoutFiles" : 30,
    "repeatedCalls" : 8
  },
  "crashReportsEnabled" : true,
  "disabledAdapters" : [],
  "enabledAdapters" : [],
  "explainHarnessOverrides" : {},
  "extraDestructivePaths" : [],
  "extraDestructivePatterns" : [],
  "globalHotkey" : "ctrl+opt+space",
  "knockEscalationSeconds" : 120,
  "notificationDwellSeconds" : 7.5,
  "officeHotkey" : "ctrl+opt+shift+space",
  "reportingDisclosureShown" : false,
  "repositoryPaths" : [],
  "soundEnabled" : false,
  "stallThresholdSeconds" : 600,
  "standingInstructions" : {
    "away" : {
      "approval" : "Back at 5"
    }
  },
  "stateDirectoryPath" : "\/var\/lib\/glim",
  "usageBatchesPendingDeletion" : false,
  "usageBatchesPurgeGeneration" : 0,
  "usageStatisticsEnabled" : true,
  "watch" : {
    "allowsSameHarness" : false,
    "callsPerDay" : 40,
    "callsPerSession" : 4,
    "disabledWatchers" : [],
    "enabled" : false,
    "letterModels" : {}
  }
})";
    const std::string path = directory.path("config.json");
    ConfigurationLoader::save(configuration, location(path));
    EXPECT_EQ(contents(path), expected);
    EXPECT_EQ(ConfigurationLoader::encoded(configuration), expected);
    EXPECT_EQ(ConfigurationLoader::load(location(path)).configuration, configuration);

    // Once set, the key appears at its sorted place, just before crashReportsEnabled.
    configuration.crashReportsActiveSince = 1700000000;
    ConfigurationLoader::save(configuration, location(path));
    EXPECT_NE(contents(path).find("  \"crashReportsActiveSince\" : 1700000000,\n  \"crashReportsEnabled\""),
              std::string::npos);
    EXPECT_EQ(ConfigurationLoader::load(location(path)).configuration, configuration);
}

TEST_F(ConfigurationFile, AFileThatIsNoConfigurationIsMalformedAndLeftAlone) {
    struct Case {
        std::string text;
        std::string underlying;
    };
    // A message names the key and where it was found. The thresholds under circles have to be
    // given in full, whereas whole top-level keys may be left out, as other tests here do. Text
    // after a complete object makes the file invalid too.
    const std::vector<Case> cases = {
        {"", "The given data was not valid JSON."},
        {"[]", "The value is not an object."},
        {"{\"soundEnabled\":", "The given data was not valid JSON."},
        {"{\"soundEnabled\":\"yes\"}", "The value at soundEnabled is not a Boolean value."},
        {"{\"circles\":{\"failedRuns\":6,\"repeatedCalls\":8}}",
         "No value for the key \"minutesWithoutFiles\" at circles."},
        {"{\"enabledAdapters\":[\"pi\"]} trailing", "The given data was not valid JSON."},
    };
    const std::string path = directory.path("config.json");
    for (const Case& c : cases) {
        directory.write("config.json", c.text);
        // Comparing the path's details before and after, along with the contents, shows that a
        // failed load neither rewrites nor replaces the file.
        const sys::PathInfo before = sys::lstat(path).value();
        EXPECT_EQ(malformedDescription(location(path)),
                  "Config at " + path + " could not be read: " + c.underlying)
            << c.text;
        EXPECT_EQ(contents(path), c.text);
        EXPECT_EQ(sys::lstat(path).value(), before);
    }
}

TEST_F(ConfigurationFile, FileSystemFailuresPassThroughUnchanged) {
    const std::string path = directory.path("config.json");
    // One byte over the limit. The size error arrives as it is and is not wrapped in a
    // ConfigurationError, although blanks alone would not be valid JSON either.
    directory.write("config.json", std::string(ConfigurationLoader::maximumFileSize + 1, ' '));
    EXPECT_THROW(ConfigurationLoader::load(location(path)), sys::FileTooLargeError);

    directory.write("plain-file", "x");
    try {
        // A regular file stands where a directory is needed, so the parents cannot be created and
        // ENOTDIR reaches the caller.
        ConfigurationLoader::save(Configuration{}, location(directory.path("plain-file/sub/config.json")));
        // Reached only if the save returns without throwing.
        ADD_FAILURE() << "saved below a regular file";
    } catch (const sys::SystemError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    EXPECT_EQ(contents(directory.path("plain-file")), "x");
}

// A held FIFO would block a read forever; none of these is read, and none is replaced.
TEST_F(ConfigurationFile, APathThatIsNoRegularFileIsRefusedUnread) {
    const std::string fifo = directory.path("fifo.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing, as another process would hold it.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::filesystem::create_directory(directory.path("folder.json"));
    std::filesystem::create_symlink(fifo, directory.path("link.json"));
    // The link is refused for what it points to, a FIFO. A link to a regular file is accepted, as
    // a later test shows.
    const std::string paths[] = {fifo, directory.path("folder.json"), directory.path("link.json")};
    EXPECT_THROW(ConfigurationLoader::load(location("/dev/null")), ConfigurationError);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const sys::PathInfo before = sys::lstat(path).value();
        try {
            ConfigurationLoader::load(location(path));
            ADD_FAILURE() << "loaded";
        } catch (const ConfigurationError& error) {
            EXPECT_EQ(error.kind(), ConfigurationError::Kind::notRegularFile);
            EXPECT_EQ(error.description(),
                      "Config at " + path + " is not a regular file, so it was left as it is.");
        }
        // The refused path itself must be unchanged, which for the link means that it was not
        // swapped for a regular file.
        EXPECT_EQ(sys::lstat(path).value(), before);
    }
    ::close(writer);
}

TEST_F(ConfigurationFile, PermissionFailuresPassThroughAndKeepTheOldFile) {
    // The kernel does not apply mode bits to root, so the checks below mean something only where
    // they are enforced.
    const glim::testing::PermissionsEnforced enforced;
    const std::string folder = directory.path("locked");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/config.json";
    directory.write("locked/config.json", "{\"soundEnabled\":true}");

    ::chmod(path.c_str(), 0);
    // The file exists but cannot be opened, which must surface as EACCES. Falling back to the
    // defaults, as for an absent file, would let the next save overwrite the user's settings.
    try {
        ConfigurationLoader::load(location(path));
        ADD_FAILURE() << "an unreadable file loaded";
    } catch (const sys::SystemError& error) {
        EXPECT_EQ(error.code(), EACCES);
    }
    ::chmod(path.c_str(), 0600);

    ::chmod(folder.c_str(), 0500);
    // The folder allows no new entries while the file itself is still writable. That the save
    // fails shows that it needs to create a file next to the old one and does not write into the
    // old one in place.
    EXPECT_THROW(ConfigurationLoader::save(Configuration{}, location(path)), sys::SystemError);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(contents(path), "{\"soundEnabled\":true}");
    // The one entry counted is config.json itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file left";
}

TEST_F(ConfigurationFile, ASymbolicLinkIsWrittenThrough) {
    std::filesystem::create_directory(directory.path("dotfiles"));
    const std::string target = directory.write("dotfiles/glim.json", "{\"soundEnabled\":true}");
    ::chmod(target.c_str(), 0644);
    const std::string link = directory.path("config.json");
    // The link text is relative and so resolves from the folder that holds the link, not from the
    // current directory.
    std::filesystem::create_symlink("dotfiles/glim.json", link);

    LoadedConfiguration loaded = ConfigurationLoader::load(location(link));
    EXPECT_TRUE(loaded.configuration.soundEnabled);
    loaded.configuration.officeHotkey = "ctrl+o";
    ConfigurationLoader::save(loaded.configuration, location(link), loaded.document);

    // The link and its text survive while the new contents land in the target, whose mode goes
    // from 0644 to 0600. Replacing the link with a file would cut the user's settings off from
    // their real location.
    EXPECT_EQ(sys::lstat(link)->type, sys::FileType::symlink);
    EXPECT_EQ(sys::readlink(link), "dotfiles/glim.json");
    EXPECT_EQ(permissions(target), 0600u);
    EXPECT_EQ(ConfigurationLoader::load(location(target)).configuration, loaded.configuration);
}

TEST_F(ConfigurationFile, AWriterThatChangesOneKeyKeepsTheKeysItDoesNotKnow) {
    const std::string path = directory.write("config.json", R"({
  "futureSetting" : {"nested" : [1, 2]},
  "decisionChannelEnabled" : false,
  "crashReportsActiveSince" : 12,
  "soundEnabled" : false
})");
    LoadedConfiguration loaded = ConfigurationLoader::load(location(path));
    EXPECT_EQ(loaded.configuration.crashReportsActiveSince, 12);
    loaded.configuration.soundEnabled = true;
    // An unset optional has to remove its key from the file. The key is known, so it must not be
    // carried over from the loaded document like an unknown one.
    loaded.configuration.crashReportsActiveSince.reset();
    ConfigurationLoader::save(loaded.configuration, location(path), loaded.document);

    const LoadedConfiguration reread = ConfigurationLoader::load(location(path));
    EXPECT_EQ(reread.configuration, loaded.configuration);
    EXPECT_EQ(reread.document["futureSetting"], nlohmann::json::parse(R"({"nested":[1,2]})"));
    EXPECT_EQ(reread.document["decisionChannelEnabled"], false);
    EXPECT_FALSE(reread.document.contains("crashReportsActiveSince"));
    // A save writes the known keys even if the file lacked them. Here that is the full set less
    // crashReportsActiveSince, which was reset, plus the two unknown keys futureSetting and
    // decisionChannelEnabled.
    EXPECT_EQ(reread.document.size(), configurationKeys.size() - 1 + 2);

    // Without the document there is nothing to carry over, so the unknown keys disappear.
    ConfigurationLoader::save(reread.configuration, location(path));
    EXPECT_FALSE(ConfigurationLoader::load(location(path)).document.contains("futureSetting"));
}

TEST_F(ConfigurationFile, ASaveKeepsUnknownNumbersAsWrittenAndNeverStoresTheEnvironmentsStateFolder) {
    // The variable overrides the state folder for this launch. A save must not turn that override
    // into a lasting setting.
    environment.set("GLIMAGENTS_STATE_DIR", directory.path("launch-state"));
    const struct {
        const char* name;
        const char* stored;  // the stateDirectoryPath member as written, or nullptr
    } cases[] = {
        {"no key", nullptr}, {"the variable's own folder", "launch-state"}, {"another folder", "/srv/glim"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string member;
        if (row.stored != nullptr) {
            // A stored value that starts with a slash is used as written; other values are placed
            // under the test directory, which makes launch-state the same folder the variable
            // names.
            const std::string stored = row.stored[0] == '/' ? row.stored : directory.path(row.stored);
            member = "\"stateDirectoryPath\": \"" + stored + "\", ";
        }
        const std::string path = directory.write(
            "config.json",
            "{" + member + R"("zz": {"n": 2.50, "e": 1e2, "big": 123456789012345678901234567890},
                                              "knockEscalationSeconds": 2.50, "soundEnabled": false})");
        LoadedConfiguration loaded = ConfigurationLoader::load(location(path));
        EXPECT_EQ(loaded.configuration.knockEscalationSeconds, 2.5);
        loaded.configuration.soundEnabled = true;
        ConfigurationLoader::save(loaded.configuration, location(path), loaded.document);

        const std::string text = contents(path);
        // Unknown numbers must keep their spelling. Passing them through a double would turn 2.50
        // into 2.5 and lose digits of the 30-digit integer.
        EXPECT_NE(text.find("\"n\" : 2.50"), std::string::npos) << text;
        EXPECT_NE(text.find("\"e\" : 1e2"), std::string::npos) << text;
        EXPECT_NE(text.find("\"big\" : 123456789012345678901234567890"), std::string::npos) << text;
        EXPECT_NE(text.find("\"knockEscalationSeconds\" : 2.5,"), std::string::npos)
            << "known keys are re-encoded";
        EXPECT_NE(text.find("\"soundEnabled\" : true"), std::string::npos);
        const nlohmann::json reread = ConfigurationLoader::load(location(path)).document;
        // A file without the key stays without it, and a file with the key keeps its own value,
        // even where the variable points to another folder.
        if (row.stored == nullptr)
            EXPECT_FALSE(reread.contains("stateDirectoryPath")) << text;
        else
            EXPECT_EQ(reread.value("stateDirectoryPath", ""),
                      row.stored[0] == '/' ? row.stored : directory.path(row.stored));
    }
    // With the variable gone, a save writes the state directory again, although the file started
    // as an empty object.
    environment.unset("GLIMAGENTS_STATE_DIR");
    const std::string path = directory.write("config.json", "{}");
    ConfigurationLoader::save(ConfigurationLoader::load(location(path)).configuration, location(path));
    EXPECT_TRUE(ConfigurationLoader::load(location(path)).document.contains("stateDirectoryPath"))
        << "without the variable the whole record is written";
}

TEST_F(ConfigurationFile, ASaveKeepsUnknownKeysInsideTheObjectsItKnows) {
    const std::string path = directory.write("config.json", R"({
  "approvalReminders" : {"minutes" : [1, 2], "snoozeMinutes" : 3},
  "circles" : {"failedRuns" : 6, "repeatedCalls" : 8, "minutesWithoutFiles" : 30, "strict" : true},
  "watch" : {"enabled" : false, "reviewer" : {"model" : "large"}},
  "standingInstructions" : {
    "away" : {"approval" : "back at 5", "question" : "ask later", "tone" : "warm"},
    "off" : {"approval" : "gone", "tone" : "cold"}
  },
  "adapterSettings" : {"pi" : {"socketPath" : "/run/pi.sock", "piExecutable" : "/opt/pi"}},
  "explainHarnessOverrides" : {"harness" : "codex", "model" : "small"}
})");
    LoadedConfiguration loaded = ConfigurationLoader::load(location(path));
    loaded.configuration.approvalReminders.minutes = {3, 6};
    loaded.configuration.circles.failedRuns = 7;
    loaded.configuration.watch.enabled = true;
    loaded.configuration.standingInstructions["away"].question.reset();
    // Removing a status drops its entry completely, including the unknown tone, whereas resetting
    // one text in "away" leaves that entry's tone in place.
    loaded.configuration.standingInstructions.erase("off");
    loaded.configuration.standingInstructions["busy"].approval = "later";
    // The keys of this map are data, so one that was erased must not come back as an unknown key
    // of the loaded document. The same goes for the model erased below.
    loaded.configuration.adapterSettings["pi"].erase("piExecutable");
    loaded.configuration.explainHarnessOverrides.erase("model");
    ConfigurationLoader::save(loaded.configuration, location(path), loaded.document);

    const LoadedConfiguration reread = ConfigurationLoader::load(location(path));
    EXPECT_EQ(reread.configuration, loaded.configuration);
    const nlohmann::json& file = reread.document;
    // The merge goes into nested objects: minutes takes the new list, the unknown snoozeMinutes
    // stays, and enabled, which the file did not have, is filled in with its default.
    EXPECT_EQ(file["approvalReminders"],
              nlohmann::json::parse(R"({"enabled":true,"minutes":[3,6],"snoozeMinutes":3})"));
    EXPECT_EQ(file["circles"],
              nlohmann::json::parse(
                  R"({"failedRuns":7,"repeatedCalls":8,"minutesWithoutFiles":30,"strict":true})"));
    EXPECT_EQ(file["watch"]["reviewer"], nlohmann::json::parse(R"({"model":"large"})"));
    EXPECT_EQ(file["watch"]["enabled"], true);
    // Not in the original text: a partial watch object loads, and the value left out is written
    // with its default.
    EXPECT_EQ(file["watch"]["callsPerSession"], 4);
    // Which statuses have instructions, and which texts an entry holds, are the configuration's.
    EXPECT_EQ(file["standingInstructions"], nlohmann::json::parse(R"({
      "away" : {"approval" : "back at 5", "tone" : "warm"},
      "busy" : {"approval" : "later"}
    })"));
    // Maps whose keys are data follow the configuration entry by entry.
    EXPECT_EQ(file["adapterSettings"], nlohmann::json::parse(R"({"pi":{"socketPath":"/run/pi.sock"}})"));
    EXPECT_EQ(file["explainHarnessOverrides"], nlohmann::json::parse(R"({"harness":"codex"})"));
}

TEST_F(ConfigurationFile, TheDefaultLocationLiesUnderTheHomeDirectory) {
    // The location is taken while the fixture's home is in force, so it leads to
    // .config/glimagents below the temporary directory. The first load finds no file there and
    // gives the defaults.
    const sys::Url file = defaultConfigurationFileURL();
    EXPECT_EQ(ConfigurationLoader::load(file).configuration, Configuration{});
    Configuration configuration;
    configuration.soundEnabled = true;
    ConfigurationLoader::save(configuration, file);
    EXPECT_EQ(permissions(home + "/.config"), 0700u);
    EXPECT_EQ(permissions(home + "/.config/glimagents"), 0700u);
    EXPECT_EQ(permissions(home + "/.config/glimagents/config.json"), 0600u);
    EXPECT_TRUE(ConfigurationLoader::load(file).configuration.soundEnabled);
}

class SharedLocalConfiguration : public ConfigurationFile {
protected:
    // Writes to the same place as the path built from home, because write takes a path relative to
    // the temporary directory. It can be called again to replace the text, since
    // create_directories accepts directories that exist.
    void writeStandardFile(const std::string& text) {
        std::filesystem::create_directories(home + "/.config/glimagents");
        directory.write("home/.config/glimagents/config.json", text);
    }
};

TEST_F(SharedLocalConfiguration, TakesTheInstalledBuildsStateDirectoryAndTransportSettings) {
    writeStandardFile(R"({
  "adapterSettings" : {
    "pi" : {"socketPath" : "/run/pi.sock", "piExecutable" : "/opt/pi"},
    "codex" : {"spoolPath" : "/s/codex.jsonl", "socketPath" : "/run/codex.sock"},
    "zcode" : {"databasePath" : "/z.db"}
  },
  "soundEnabled" : true,
  "officeHotkey" : 17
})");
    // Even with the local edition in force, the shared configuration comes from the standard
    // edition's file and falls back to its state directory.
    ScopedAppEditionOverride local(AppEdition::local);
    const std::optional<Configuration> shared = ConfigurationLoader::readSharedLocalConfiguration();
    ASSERT_TRUE(shared);
    Configuration expected;
    expected.stateDirectoryPath = home + "/.local/state/glimagents";
    // Only socketPath and spoolPath are taken over. piExecutable and databasePath are dropped, and
    // zcode, left with neither, stays as an empty entry. The other settings keep their defaults;
    // officeHotkey has the wrong type, yet that does not matter because it is not taken from this
    // file.
    expected.adapterSettings = {
        {"pi", {{"socketPath", "/run/pi.sock"}}},
        {"codex", {{"spoolPath", "/s/codex.jsonl"}, {"socketPath", "/run/codex.sock"}}},
        {"zcode", {}},
    };
    EXPECT_EQ(*shared, expected);
}

TEST_F(SharedLocalConfiguration, FallsBackToTheStandardDefaultsWhenTheFileDoesNotServe) {
    ScopedAppEditionOverride local(AppEdition::local);
    Configuration expected;
    expected.stateDirectoryPath = home + "/.local/state/glimagents";
    // The third text has usable adapter settings next to a state directory of the wrong type. The
    // result is still the plain defaults, so the file is not taken over in part.
    for (const char* text :
         {"", "[]", R"({"stateDirectoryPath":1,"adapterSettings":{"pi":{"socketPath":"/x"}}})"}) {
        writeStandardFile(text);
        EXPECT_EQ(ConfigurationLoader::readSharedLocalConfiguration(), expected) << text;
    }
    std::filesystem::remove(home + "/.config/glimagents/config.json");
    EXPECT_EQ(ConfigurationLoader::readSharedLocalConfiguration(), expected);

    // A leading tilde is passed on as written and not expanded here.
    writeStandardFile(R"({"stateDirectoryPath":"~/installed-state"})");
    expected.stateDirectoryPath = "~/installed-state";
    EXPECT_EQ(ConfigurationLoader::readSharedLocalConfiguration(), expected);

    writeStandardFile(R"({"stateDirectoryPath":""})");
    expected.stateDirectoryPath = home + "/.local/state/glimagents";
    EXPECT_EQ(ConfigurationLoader::readSharedLocalConfiguration(), expected);
}

TEST_F(SharedLocalConfiguration, FollowsTheXdgRootsOfTheStandardEdition) {
    environment.set("XDG_CONFIG_HOME", directory.path("xdg-config"));
    environment.set("XDG_STATE_HOME", directory.path("xdg-state"));
    // The configuration and state roots are moved separately, so the file is read below one of
    // them and the default state directory comes from the other.
    std::filesystem::create_directories(directory.path("xdg-config/glimagents"));
    directory.write("xdg-config/glimagents/config.json", R"({"adapterSettings":{"pi":{"spoolPath":"/p"}}})");
    const std::optional<Configuration> shared = ConfigurationLoader::readSharedLocalConfiguration();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->stateDirectoryPath, directory.path("xdg-state/glimagents"));
    EXPECT_EQ(shared->settingsForAdapter(HarnessID{"pi"}),
              (std::map<std::string, std::string>{{"spoolPath", "/p"}}));
}

TEST_F(SharedLocalConfiguration, IsNoneWhenTheLocationsAreMovedExplicitly) {
    writeStandardFile(R"({"stateDirectoryPath":"/installed"})");
    for (const char* variable : {"GLIMAGENTS_STATE_DIR", "GLIMAGENTS_CONFIG"}) {
        // Declared inside the loop so that each variable is tried in a scope of its own.
        ScopedEnvironment moved;
        moved.set(variable, directory.path("elsewhere"));
        // Moving either location explicitly turns sharing off altogether, even though a readable
        // standard file exists.
        EXPECT_EQ(ConfigurationLoader::readSharedLocalConfiguration(), std::nullopt) << variable;
        moved.set(variable, "");
        EXPECT_NE(ConfigurationLoader::readSharedLocalConfiguration(), std::nullopt) << variable << " empty";
    }
}

}  // namespace
}  // namespace glim
