/*
 * Installs plugins into temporary folders and checks what ends up on disk after success, failure
 * and concurrent calls. An install takes the lock in the backups folder, stages the new files
 * beside the plugin, moves the previous copy into the backups folder and then moves the staged
 * copy into place. The fixture supplies the paths, a manual clock that fixes the backup names, and
 * two file sets that differ in their relay. Tests swap the rename step to force a failure or a
 * copy across file systems at a chosen move.
 */
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimTesting/FileInspection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim::hooks {
namespace {

using glim::testing::contents;
using glim::testing::namesIn;

namespace fs = std::filesystem;
using Status = GeneratedIntegrationStatus;

// Whole seconds used in the backup names; the fixture's clock starts a fraction later.
constexpr std::int64_t stamp = 1700000000;

mode_t permissions(const std::string& path) {
    struct stat info {};
    // Uses lstat, so a symbolic link reports its own mode and not that of its target.
    if (::lstat(path.c_str(), &info) != 0) throw sys::SystemError("lstat", errno, path);
    return info.st_mode & 07777;
}

// The relay appears in the manifest and in the script, while hooks.json is the same for any relay.
// Two sets made with different relays thus share one identical file, and the set has both plain
// and executable files.
std::vector<PluginFile> pluginFor(const std::string& relay) {
    return {
        PluginInstaller::manifestFile(fileLocation(relay), 1),
        PluginFile{"hooks.json",
                   R"({"hooks":{"PreToolUse":"bin/shim.sh"}})"
                   "\n",
                   false},
        PluginFile{"bin/shim.sh", "#!/bin/sh\nexec '" + relay + "' hook-relay\n", true},
    };
}

std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    // Returned when nothing was thrown, so a missing error shows up as an ordinary text mismatch
    // in the caller.
    return "no error";
}

// A plugins folder, the plugin directory inside it and a backups folder in a state directory.
class PluginFixture : public ::testing::Test {
public:
    std::string plugins() const { return root.path("harness/plugins"); }
    std::string plugin() const { return root.path("harness/plugins/glimagents"); }
    std::string backups() const { return root.path("state/backups"); }
    sys::Url pluginURL() const { return fileLocation(plugin()); }
    sys::Url backupsURL() const { return fileLocation(backups()); }

    InstalledPlugin install(const std::vector<PluginFile>& files, const PluginInstaller::Steps& steps) {
        return PluginInstaller::install(files, pluginURL(), backupsURL(), steps);
    }
    InstalledPlugin install(const std::vector<PluginFile>& files) { return install(files, steps()); }

    // Replaces the clock in whatever steps are passed, including those with a failing rename, so
    // backup names stay predictable in each test that goes through here.
    PluginInstaller::Steps steps(PluginInstaller::Steps base = {}) const {
        base.clock = clock;
        return base;
    }

    std::vector<std::string> backupNames() const {
        std::vector<std::string> names = namesIn(backups());
        // The lock file lies in the same folder as the backups and stays there after an install,
        // so it is left out of the count.
        std::erase(names, "glimagents.lock");
        return names;
    }

    // Takes the folder as an argument because a backup must match its file set just as an
    // installed plugin does. Extra files in the folder are not noticed; tests that care check for
    // them separately.
    void expectInstalled(const std::vector<PluginFile>& files, const std::string& at) const {
        for (const PluginFile& file : files) {
            EXPECT_EQ(contents(at + "/" + file.path), file.contents) << file.path;
            EXPECT_EQ(permissions(at + "/" + file.path), file.executable ? 0755u : 0644u) << file.path;
        }
    }

    testing::TemporaryDirectory root{"glim-plugin"};
    // The extra 0.9 seconds shows that names use whole seconds cut off, not rounded: 1700000000.9
    // gives 1700000000.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(stamp + 0.9));
    const std::vector<PluginFile> first = pluginFor("/opt/glim/first/glim");
    const std::vector<PluginFile> second = pluginFor("/opt/glim/second/glim");
};

TEST(PluginInstaller, ManifestIsCompactWithSortedKeysAndPlainSlashes) {
    // The path is normalised before it is written: /opt/glim/./libexec//glim becomes
    // /opt/glim/libexec/glim. A location that is not a file URL is refused below.
    EXPECT_EQ(PluginInstaller::manifestFile(testing::url("file:///opt/glim/./libexec//glim"), 1),
              (PluginFile{"glimagents-manifest.json",
                          "{\"generator\":1,\"relay\":\"/opt/glim/libexec/glim\"}\n", false}));
    EXPECT_THROW(PluginInstaller::manifestFile(testing::url("https://example.invalid/glim"), 1),
                 AdapterError);
}

TEST(PluginInstaller, InstalledRelayIsTheManifestsNonEmptyRelayText) {
    struct Case {
        const char* manifest;  // nullptr: no manifest
        std::optional<std::string> relay;
    };
    // Only a non-empty string under relay in a JSON object counts, and other members are ignored.
    // Each broken manifest gives nullopt rather than an error, so callers need no handling for
    // damaged files.
    const std::vector<Case> cases = {
        {R"({"generator":1,"relay":"/opt/glim"})", "/opt/glim"},
        {R"({"relay":"/a/b","other":[1]})", "/a/b"},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {R"(["/opt/glim"])", std::nullopt},
        {R"({"relay":""})", std::nullopt},
        {R"({"relay":7})", std::nullopt},
        {R"({"generator":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        if (c.manifest != nullptr) directory.write("glimagents-manifest.json", c.manifest);
        EXPECT_EQ(PluginInstaller::installedRelay(fileLocation(directory.path())), c.relay)
            << (c.manifest ? c.manifest : "no manifest");
    }
    EXPECT_EQ(PluginInstaller::installedRelay(fileLocation("/nonexistent/glim-plugin")), std::nullopt);
}

TEST_F(PluginFixture, FreshInstallWritesExactModesWhateverTheUmask) {
    EXPECT_EQ(PluginInstaller::status(first, pluginURL()), Status::missing);
    // A umask of 077 would turn a requested 0755 into 0700, so exact modes can only come from
    // setting them explicitly. The umask belongs to the whole process and is put back before the
    // checks.
    const mode_t previous = ::umask(077);
    const InstalledPlugin installed = install(first);
    ::umask(previous);

    EXPECT_EQ(installed, (InstalledPlugin{std::nullopt, fileLocation(plugin())}));
    expectInstalled(first, plugin());
    EXPECT_EQ(permissions(plugin()), 0755u);
    EXPECT_EQ(permissions(plugin() + "/bin"), 0755u);
    // The plugin is the sole name left, so the staging folder was moved into place and not copied
    // and forgotten.
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
    EXPECT_TRUE(backupNames().empty());
    EXPECT_EQ(PluginInstaller::status(first, pluginURL()), Status::current);
    EXPECT_EQ(PluginInstaller::installedRelay(pluginURL()), "/opt/glim/first/glim");
}

TEST_F(PluginFixture, ReinstallMovesThePreviousCopyIntoTheBackupsFolder) {
    install(first);
    fs::create_directories(plugin() + "/user");
    // A file that is in no file set. It shows that the backup takes the whole directory, and that
    // the new copy starts without it.
    root.write("harness/plugins/glimagents/user/notes", "kept");
    EXPECT_EQ(PluginInstaller::status(first, pluginURL()), Status::current)
        << "extra files are not looked at";
    EXPECT_EQ(install(first).backup, std::nullopt) << "a current plugin is not rewritten";

    const InstalledPlugin replaced = install(second);
    const std::string backup = backups() + "/glimagents-1700000000";
    EXPECT_EQ(replaced, (InstalledPlugin{fileLocation(backup), fileLocation(plugin())}));
    expectInstalled(first, backup);
    EXPECT_EQ(contents(backup + "/user/notes"), "kept");
    expectInstalled(second, plugin());
    EXPECT_FALSE(fs::exists(plugin() + "/user"));

    // Same second again: the name is taken, so "-2" follows the seconds.
    EXPECT_EQ(install(first).backup, fileLocation(backups() + "/glimagents-1700000000-2"));
    // From 1700000000.9 to 1700000005.9, so the name 1700000005 is free and needs no suffix.
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(install(second).backup, fileLocation(backups() + "/glimagents-1700000005"));
    EXPECT_EQ(backupNames(), (std::vector<std::string>{"glimagents-1700000000", "glimagents-1700000000-2",
                                                       "glimagents-1700000005"}));
    // The second set is in the -2 backup because it was the installed one when the first set was
    // put back.
    expectInstalled(second, backups() + "/glimagents-1700000000-2");
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
}

// Each row changes one thing in a fresh install of the first set. The comparison covers the listed
// files only, and links are never followed, neither for a file nor for the directory.
TEST_F(PluginFixture, StatusComparesTypeSizeModeAndBytes) {
    struct Case {
        const char* name;
        std::function<void(const PluginFixture&)> change;
        Status expected;
    };
    const std::vector<Case> cases = {
        {"as installed", [](const PluginFixture&) {}, Status::current},
        {"extra file", [](const PluginFixture& f) { f.root.write("harness/plugins/glimagents/extra", "x"); },
         Status::current},
        {"file missing", [](const PluginFixture& f) { fs::remove(f.plugin() + "/hooks.json"); },
         Status::outdated},
        {"executable with 0775",
         [](const PluginFixture& f) { ::chmod((f.plugin() + "/bin/shim.sh").c_str(), 0775); },
         Status::outdated},
        {"plain file with 0600",
         [](const PluginFixture& f) { ::chmod((f.plugin() + "/hooks.json").c_str(), 0600); },
         Status::outdated},
        {"same size, other bytes",
         [](const PluginFixture& f) {
             // Keeps size and mode as they were, since rewriting an existing file does not change
             // its mode. Only a comparison of the bytes can find the difference.
             std::string text = contents(f.plugin() + "/hooks.json");
             text[3] = 'X';
             std::ofstream(f.plugin() + "/hooks.json", std::ios::binary) << text;
         },
         Status::outdated},
        {"file is a link to the same bytes",
         [](const PluginFixture& f) {
             // Through the link, type, size, mode and bytes would all match, so this is outdated
             // only because the link itself is looked at.
             fs::rename(f.plugin() + "/hooks.json", f.root.path("hooks.json"));
             fs::create_symlink(f.root.path("hooks.json"), f.plugin() + "/hooks.json");
         },
         Status::outdated},
        {"a folder in place of a file",
         [](const PluginFixture& f) {
             fs::remove(f.plugin() + "/hooks.json");
             fs::create_directory(f.plugin() + "/hooks.json");
         },
         Status::outdated},
        {"directory is a link to a current copy",
         [](const PluginFixture& f) {
             // The linked copy is complete and current, yet the status is outdated because the
             // plugin directory has to be a real directory.
             fs::rename(f.plugin(), f.root.path("elsewhere"));
             fs::create_directory_symlink(f.root.path("elsewhere"), f.plugin());
         },
         Status::outdated},
        {"a regular file in place of the directory",
         [](const PluginFixture& f) {
             fs::remove_all(f.plugin());
             f.root.write("harness/plugins/glimagents", "x");
         },
         Status::outdated},
        {"nothing there", [](const PluginFixture& f) { fs::remove_all(f.plugin()); }, Status::missing},
    };
    for (const Case& c : cases) {
        // Removes what the link rows moved out of the plugin. After that the plugin path may hold
        // a directory, a file, a link whose target is gone or nothing; remove_all handles each and
        // deletes a link without following it.
        fs::remove_all(root.path("elsewhere"));
        fs::remove(root.path("hooks.json"));
        std::error_code ignored;
        fs::remove_all(plugin(), ignored);
        install(first);
        c.change(*this);
        EXPECT_EQ(PluginInstaller::status(first, pluginURL()), c.expected) << c.name;
    }
    // The last row removed the plugin, so it is installed again for the two checks below.
    install(first);
    // Asking for the status of a path that leaves the directory gives outdated, whereas installing
    // the same path throws. An empty file list has nothing that could differ, so an existing
    // directory is current.
    EXPECT_EQ(PluginInstaller::status({{"../escape", "x", false}}, pluginURL()), Status::outdated);
    EXPECT_EQ(PluginInstaller::status({}, pluginURL()), Status::current);
}

TEST_F(PluginFixture, PathsLeavingThePluginDirectoryAreRefusedBeforeAnyWrite) {
    // Both real escapes and paths that name the directory itself are refused: a/.. comes down to
    // the same place as a single dot.
    for (const char* path : {"../x", "a/../../x", "/etc/x", "", "a/..", "."}) {
        std::vector<PluginFile> files = first;
        // The bad path comes after three good ones, so the absence of any folder below proves that
        // the whole list is checked before the first write.
        files.push_back(PluginFile{path, "x", false});
        EXPECT_EQ(errorText([&] { install(files); }),
                  "plugin file path " + std::string(path) + " leaves the plugin directory");
    }
    EXPECT_FALSE(fs::exists(root.path("harness")));
    EXPECT_FALSE(fs::exists(root.path("state")));
}

TEST_F(PluginFixture, ABackupsFolderInsideThePluginsFolderIsRefused) {
    fs::create_directories(plugins() + "/inner");
    // The link lies outside the plugins folder but leads into it, so comparing path texts is not
    // enough; links have to be resolved. The not/yet/there entry shows that the folder need not
    // exist to be refused.
    fs::create_directory_symlink(plugins() + "/inner", root.path("linked"));
    const std::vector<std::string> refused = {plugins(), plugins() + "/", plugins() + "/backups",
                                              plugins() + "/not/yet/there", root.path("linked/backups")};
    for (const std::string& folder : refused) {
        EXPECT_EQ(errorText([&] { PluginInstaller::install(first, pluginURL(), fileLocation(folder)); }),
                  "the backup folder " + folder + " is inside the plugin folder " + plugins() +
                      "; a backup there would load as a second plugin");
    }
    // Only the folder made by this test is there, so no refused call created its backups folder or
    // staged anything.
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"inner"});
    // A sibling whose name merely starts like the plugins folder is fine.
    EXPECT_NO_THROW(PluginInstaller::install(first, pluginURL(), fileLocation(plugins() + "-backups")));
}

TEST_F(PluginFixture, APluginDirectoryThatIsALinkIsMovedAsTheLinkItself) {
    fs::create_directories(plugins());
    fs::create_directory(root.path("target"));
    // Foreign content behind the link, which the install must neither move nor overwrite.
    root.write("target/hooks.json", "theirs");
    fs::create_directory_symlink(root.path("target"), plugin());

    const InstalledPlugin installed = install(first);
    const std::string backup = backups() + "/glimagents-1700000000";
    EXPECT_EQ(installed.backup, fileLocation(backup));
    // The link was moved under its own name, so the backup still points at the untouched target,
    // while the plugin path now holds a real directory.
    EXPECT_TRUE(fs::is_symlink(backup));
    EXPECT_EQ(contents(root.path("target/hooks.json")), "theirs");
    EXPECT_FALSE(fs::is_symlink(plugin()));
    expectInstalled(first, plugin());
}

// Fails every rename whose source satisfies `failing` with `error`; others go through.
PluginInstaller::Steps failRenames(std::function<bool(const std::string& from)> failing, int error) {
    // The clock is not set here; the fixture's steps() adds it.
    PluginInstaller::Steps steps;
    steps.rename = [failing = std::move(failing), error](const std::string& from, const std::string& to) {
        if (failing(from)) {
            // Fails the way the system call does, with -1 and errno, because the installer builds
            // its message or chooses the copy route from that error.
            errno = error;
            return -1;
        }
        // Moves that are not meant to fail really happen, and refuse to overwrite an existing
        // target.
        return sys::renameNoReplace(from, to);
    };
    return steps;
}

// Matches only the move of the staged copy into place. Moving the old plugin to the backups folder
// and back have other sources and go through.
bool isStaging(const std::string& path) {
    return path.find(".glim-tmp-") != std::string::npos;
}

// The old copy goes to the backups folder, the final move fails, and the old copy is moved back.
// Afterwards no backup and no staging folder may remain, and the error of the failed move is the
// one reported.
TEST_F(PluginFixture, AFailedFinalMovePutsThePreviousCopyBack) {
    install(first);
    const std::string text = errorText([&] { install(second, steps(failRenames(isStaging, EACCES))); });
    EXPECT_TRUE(text.starts_with("rename " + plugins() + "/.glimagents.glim-tmp-")) << text;
    EXPECT_TRUE(text.ends_with(": Permission denied")) << text;
    expectInstalled(first, plugin());
    EXPECT_EQ(PluginInstaller::status(first, pluginURL()), Status::current);
    EXPECT_TRUE(backupNames().empty());
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
}

TEST_F(PluginFixture, WhenThePreviousCopyCannotBePutBackTheMessageSaysWhereItIs) {
    install(first);
    const std::string backup = backups() + "/glimagents-1700000000";
    // Fails the final move and also the way back, whose source is the backup. The first move, from
    // the plugin path, still succeeds, so the previous copy is stranded in the backups folder.
    const auto failing = [backup](const std::string& from) { return isStaging(from) || from == backup; };
    const std::string text = errorText([&] { install(second, steps(failRenames(failing, EROFS))); });
    EXPECT_TRUE(text.starts_with("could not install the plugin at " + plugin() + " (rename " + plugins() +
                                 "/.glimagents.glim-tmp-"))
        << text;
    EXPECT_TRUE(text.ends_with(": Read-only file system) or put the previous one back; it is at " + backup))
        << text;
    // The previous copy is complete where the message says it is, and the staging folder is gone
    // although both moves failed.
    expectInstalled(first, backup);
    EXPECT_FALSE(fs::exists(plugin()));
    EXPECT_TRUE(namesIn(plugins()).empty());
}

TEST_F(PluginFixture, AFailureWhileStagingLeavesTheInstalledPluginAlone) {
    install(first);
    std::vector<PluginFile> clashing = second;
    // Passes the check for paths that leave the directory, but hooks.json is already a file and
    // cannot also be a folder. The failure thus comes during staging, before the installed plugin
    // is moved.
    clashing.push_back(PluginFile{"hooks.json/inner", "x", false});
    EXPECT_THROW(install(clashing), sys::SystemError);
    expectInstalled(first, plugin());
    EXPECT_TRUE(backupNames().empty());
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
}

// An old copy with a nested folder, a symbolic link and unusual modes, to see them survive a copy.
void addOddities(const std::string& plugin) {
    fs::create_directories(plugin + "/deep/er");
    std::ofstream(plugin + "/deep/er/data", std::ios::binary) << std::string(200 * 1024, 'd');
    ::chmod((plugin + "/deep/er/data").c_str(), 0640);
    ::chmod((plugin + "/deep").c_str(), 0750);
    // One link is relative and one points nowhere. A copy has to recreate the link text, since
    // following the first would give a plain file and following the second would fail.
    fs::create_symlink("../hooks.json", plugin + "/deep/link");
    fs::create_symlink("/nonexistent/target", plugin + "/dangling");
}

void expectOddities(const std::string& copy) {
    EXPECT_EQ(contents(copy + "/deep/er/data"), std::string(200 * 1024, 'd'));
    EXPECT_EQ(permissions(copy + "/deep/er/data"), 0640u);
    EXPECT_EQ(permissions(copy + "/deep"), 0750u);
    EXPECT_TRUE(fs::is_symlink(copy + "/deep/link"));
    // Reads the text of the link and not its target, so a link rewritten to an absolute path would
    // fail here.
    EXPECT_EQ(fs::read_symlink(copy + "/deep/link"), "../hooks.json");
    EXPECT_EQ(fs::read_symlink(copy + "/dangling"), "/nonexistent/target");
}

// Gives each rename the error the system reports between two file systems. This forces the copy
// route for every move inside one temporary folder, so no second disk is needed.
PluginInstaller::Steps acrossFileSystems() {
    return failRenames([](const std::string&) { return true; }, EXDEV);
}

TEST_F(PluginFixture, MovesAcrossFileSystemsCopyKeepingModesAndLinks) {
    install(first);
    addOddities(plugin());
    // Both moves are copies here: the old plugin into the backups folder and the staged one into
    // place.
    const InstalledPlugin installed = install(second, steps(acrossFileSystems()));
    const std::string backup = backups() + "/glimagents-1700000000";
    EXPECT_EQ(installed.backup, fileLocation(backup));
    expectInstalled(first, backup);
    expectOddities(backup);
    expectInstalled(second, plugin());
    EXPECT_EQ(permissions(plugin()), 0755u);
    // The oddities went with the old copy; leftovers here would mean the source was not removed
    // after copying.
    EXPECT_FALSE(fs::exists(plugin() + "/deep"));
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
}

TEST_F(PluginFixture, APartialCopyIsRemovedAndThePreviousCopyStays) {
    install(first);
    addOddities(plugin());
    // Something no copy can take along.
    ASSERT_EQ(::mkfifo((plugin() + "/deep/er/zz-pipe").c_str(), 0600), 0);
    // The named pipe stops the copy into the backups folder partway. The source may be removed
    // only once its copy is complete, so the old plugin must still be whole, and the partial
    // backup must be gone.
    const std::string text = errorText([&] { install(second, steps(acrossFileSystems())); });
    EXPECT_EQ(text,
              "cannot copy " + plugin() +
                  "/deep/er/zz-pipe: only files, folders and symbolic links can be moved to another disk");
    EXPECT_TRUE(backupNames().empty());
    expectInstalled(first, plugin());
    expectOddities(plugin());
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
}

// A folder on another file system than /tmp, when the machine has one.
class OtherFileSystemFolder {
public:
    OtherFileSystemFolder() {
        struct stat tmp {
        }, shm{};
        // Differing device numbers tell that the two are separate file systems. In the other cases
        // path_ stays empty, which the test takes as its sign to skip.
        if (::stat("/tmp", &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev) return;
        std::string pattern = "/dev/shm/glim-test-XXXXXX";
        // mkdtemp fills in the pattern in place, and path_ is set only on success, so the
        // destructor removes nothing that was not created here.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // A copy would own the same folder, and the first one destroyed would delete it for the other.
    OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
    OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;
    ~OtherFileSystemFolder() {
        // Removal errors are collected here instead of being thrown out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST_F(PluginFixture, BackupsOnAnotherFileSystemAreCopiesThatRestoreToo) {
    const OtherFileSystemFolder other;
    if (other.path().empty()) GTEST_SKIP() << "/dev/shm is not a separate writable file system here";
    const sys::Url backupsElsewhere = fileLocation(other.path() + "/backups");
    PluginInstaller::install(first, pluginURL(), backupsElsewhere, steps());
    addOddities(plugin());

    // Here the renames are real and the system itself reports the crossing, unlike the tests that
    // inject the error.
    const InstalledPlugin installed =
        PluginInstaller::install(second, pluginURL(), backupsElsewhere, steps());
    const std::string backup = other.path() + "/backups/glimagents-1700000000";
    EXPECT_EQ(installed.backup, fileLocation(backup));
    expectInstalled(first, backup);
    expectOddities(backup);
    expectInstalled(second, plugin());

    // The restore crosses back the same way when the final move fails.
    EXPECT_THROW(
        PluginInstaller::install(first, pluginURL(), backupsElsewhere, steps(failRenames(isStaging, EACCES))),
        sys::SystemError);
    expectInstalled(second, plugin());
    // The failed attempt made a second backup and brought it back, so only the earlier backup and
    // the lock file remain.
    EXPECT_EQ(namesIn(other.path() + "/backups"),
              (std::vector<std::string>{"glimagents-1700000000", "glimagents.lock"}));
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"});
}

// Whether some process waits in flock for the file at `path`, as /proc/locks lists it.
bool someoneWaitsForLock(const std::string& path) {
    struct stat info {};
    // Without a lock file nobody can be waiting for it yet, so the caller simply asks again.
    if (::stat(path.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    // The inode ends the device:inode field, so the colon before and the space after stop inode 12
    // from matching 412 or 123.
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        // An arrow marks a request that is still blocked; a line without it is a lock already
        // held, such as the test's own.
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(PluginFixture, ConcurrentInstallsWaitForTheLockInTheBackupsFolder) {
    if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "/proc/locks cannot be read here";
    install(first);
    const std::string lockPath = backups() + "/glimagents.lock";
    // An flock belongs to the open file and not to the process, so the installer thread must wait
    // even though the test holds the lock in the same process.
    std::optional<sys::FileLock> held = sys::FileLock::tryOnce(lockPath);

    std::optional<InstalledPlugin> result;
    std::jthread installer([&] { result = install(second); });
    bool waiting = false;
    // Polls up to 2000 times with 5 milliseconds between tries, so it gives up after roughly ten
    // seconds.
    for (int attempt = 0; attempt < 2000 && !waiting; ++attempt) {
        waiting = someoneWaitsForLock(lockPath);
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting) << "the install never waited for the lock";
    // Seen while the installer is known to be blocked: the old plugin is still in place, so the
    // lock is taken before any change.
    expectInstalled(first, plugin());
    EXPECT_EQ(namesIn(plugins()), std::vector<std::string>{"glimagents"})
        << "nothing is staged while waiting";

    held.reset();
    // Joining comes before reading result, which the other thread writes without any lock of its
    // own.
    installer.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->backup, fileLocation(backups() + "/glimagents-1700000000"));
    expectInstalled(second, plugin());
}

TEST_F(PluginFixture, AnInstallThatWaitedFindsThePluginCurrent) {
    install(first);
    std::vector<std::jthread> installers;
    // Sized in advance, so each thread writes to its own element and the vector never reallocates
    // under them.
    std::vector<std::optional<InstalledPlugin>> results(4);
    for (std::size_t index = 0; index < results.size(); ++index) {
        // The index is captured by value because the loop changes its variable while the threads
        // run.
        installers.emplace_back([&, index] { results[index] = install(second); });
    }
    // Destroying a jthread joins it, so all four installs are finished before the results are
    // read.
    installers.clear();
    const auto madeBackup = std::count_if(results.begin(), results.end(),
                                          [](const auto& result) { return result && result->backup; });
    // The first to get the lock replaces the plugin and makes the backup. The other three must
    // compare again once they hold the lock; they find the plugin current and report no backup.
    EXPECT_EQ(madeBackup, 1);
    EXPECT_EQ(backupNames(), std::vector<std::string>{"glimagents-1700000000"});
    expectInstalled(second, plugin());
}

}  // namespace
}  // namespace glim::hooks
