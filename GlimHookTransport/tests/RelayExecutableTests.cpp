/*
 * Checks how the path of a running executable leads to a bundle and a relay, and when a helper
 * file is accepted or refused. The table tests hand a made-up site to RelayExecutable::current and
 * compare the launch kind, bundle and relay that come back. The fixture tests start from a helper
 * that passes, change a mode, an owner or a link, and read the answer from isTrustedHelper or the
 * reason from helperDistrust, which is empty on acceptance. Where a temporary directory is passed
 * as the file system root, the walk over parent folders ends there, so the machine's own folders
 * do not affect the result. The tests that need a second owner run only as root.
 */
#include "GlimHookTransport/Relay/RelayExecutable.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

namespace fs = std::filesystem;
using Kind = RelayExecutable::LaunchKind;
using Role = RelayExecutable::Role;
using Site = RelayExecutable::LaunchSite;

std::optional<sys::Url> location(const char* path) {
    // A null table entry becomes an absent location, so a row for a bare executable compares equal
    // to a launch without a bundle or helper.
    if (path == nullptr) return std::nullopt;
    return fileLocation(path);
}

// The default prefix names a folder that should not exist, so a test that wants an installed
// helper to be found has to pass its own prefix. A test that checks folder modes likewise passes
// its own root.
Site site(std::string executable, AppEdition edition = AppEdition::standard,
          std::string prefix = "/nonexistent", std::string root = "/") {
    return Site{std::move(executable), std::move(prefix), edition, std::move(root)};
}

// A file with `mode`, its folders created 0755 whatever the umask.
std::string makeFile(const std::string& path, mode_t mode) {
    const fs::path folder = fs::path(path).parent_path();
    // The umask cuts the modes of folders made here, so tests that depend on folder modes call
    // makeFoldersClosed afterwards. The file gets its exact mode from chmod, because the mode a
    // stream creates it with is also cut by the umask.
    fs::create_directories(folder);
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
    return path;
}

// Sets 0755 on `from` and on each parent up to and including `top`: from "/t/a/b" with top "/t" it
// changes b, a and then t. Under a umask of 002 new folders would be 0775, and the helper would be
// refused for its folders instead of for what the test changes. The length test ends the walk if
// `top` is not a parent; the parent of "/" is "/" again, so equality alone could loop forever.
void makeFoldersClosed(const std::string& from, const std::string& top) {
    for (fs::path folder = fs::path(from); folder.string().size() >= top.size();
         folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
        if (folder == top) break;
    }
}

TEST(RelayExecutable, LaunchesAreRecognisedFromTheExecutablePath) {
    struct Case {
        const char* executable;
        Kind kind;
        const char* bundle;
        const char* helper;
        const char* description;
    };
    // None of these paths has to exist, as the kind follows from the path's shape. A bundle needs
    // bin/glimagents or libexec/glimagents/glim at the end, so /usr/local/glimagents/glim without
    // libexec stays bare. A development bundle has a whole folder named "build" in its path:
    // /home/u/build counts, /home/u/builds does not. Doubled slashes, "." and ".." are resolved
    // before the bundle is named.
    const std::vector<Case> cases = {
        {"/usr/local/bin/glimagents", Kind::installedBundle, "/usr/local",
         "/usr/local/libexec/glimagents/glim", "installed bundle /usr/local"},
        {"/usr/local/libexec/glimagents/glim", Kind::installedBundle, "/usr/local",
         "/usr/local/libexec/glimagents/glim", "installed bundle /usr/local"},
        {"/usr/bin/glimagents", Kind::installedBundle, "/usr", "/usr/libexec/glimagents/glim",
         "installed bundle /usr"},
        {"/opt//glim/./bin/glimagents", Kind::installedBundle, "/opt/glim",
         "/opt/glim/libexec/glimagents/glim", "installed bundle /opt/glim"},
        {"/usr/local/bin/../libexec/glimagents/glim", Kind::installedBundle, "/usr/local",
         "/usr/local/libexec/glimagents/glim", "installed bundle /usr/local"},
        {"/home/u/src/glim/build/run/bin/glimagents", Kind::developmentBundle, "/home/u/src/glim/build/run",
         "/home/u/src/glim/build/run/libexec/glimagents/glim",
         "development bundle /home/u/src/glim/build/run"},
        {"/home/u/build/libexec/glimagents/glim", Kind::developmentBundle, "/home/u/build",
         "/home/u/build/libexec/glimagents/glim", "development bundle /home/u/build"},
        {"/home/u/builds/bin/glimagents", Kind::installedBundle, "/home/u/builds",
         "/home/u/builds/libexec/glimagents/glim", "installed bundle /home/u/builds"},
        {"/home/u/build/tests/GlimTests", Kind::bareExecutable, nullptr, nullptr,
         "bare executable /home/u/build/tests/GlimTests"},
        {"/opt/tools/glim", Kind::bareExecutable, nullptr, nullptr, "bare executable /opt/tools/glim"},
        {"/usr/local/glimagents/glim", Kind::bareExecutable, nullptr, nullptr,
         "bare executable /usr/local/glimagents/glim"},
        {"/glim", Kind::bareExecutable, nullptr, nullptr, "bare executable /glim"},
    };
    for (const Case& c : cases) {
        const RelayExecutable launch = RelayExecutable::current(Role::relay, site(c.executable));
        EXPECT_EQ(launch.launchKind, c.kind) << c.executable;
        EXPECT_EQ(launch.bundle, location(c.bundle)) << c.executable;
        EXPECT_EQ(launch.expectedHelper(), location(c.helper)) << c.executable;
        EXPECT_EQ(launch.launchDescription(), c.description) << c.executable;
        // In the relay role the executable is its own relay, even when it is bare and has no
        // bundle to look in.
        EXPECT_EQ(launch.relay, launch.executable) << c.executable;
    }
}

TEST(RelayExecutable, TheApplicationTakesTheHelperOfItsBundleWhenItIsExecutable) {
    struct Case {
        const char* label;
        std::optional<mode_t> helperMode;  // none: no helper; 0: a directory in its place
        bool found;
    };
    // 0700 passes because the user running the test owns the file. The directory row is there
    // because directories usually carry execute bits too, so looking at those bits alone would
    // accept it.
    const std::vector<Case> cases = {
        {"executable helper", 0755, true},
        {"helper that only its owner may run", 0700, true},
        {"helper that is not executable", 0644, false},
        {"no helper", std::nullopt, false},
        {"a directory in the helper's place", 0, false},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        const std::string bundle = directory.path("src/build/run");
        const std::string application = makeFile(bundle + "/bin/glimagents", 0755);
        const std::string helper = bundle + "/libexec/glimagents/glim";
        // An empty optional does not equal mode 0, so the "no helper" row fails this test and the
        // next one and nothing is created for it.
        if (c.helperMode == mode_t{0}) {
            fs::create_directories(helper);
        } else if (c.helperMode) {
            makeFile(helper, *c.helperMode);
        }

        // The site keeps the standard edition and the default prefix, so the relay can come only
        // from the application's own bundle.
        const RelayExecutable launch = RelayExecutable::current(Role::application, site(application));

        EXPECT_EQ(launch.executable, fileLocation(application)) << c.label;
        EXPECT_EQ(launch.launchKind, Kind::developmentBundle) << c.label;
        EXPECT_EQ(launch.relay, c.found ? std::optional(fileLocation(helper)) : std::nullopt) << c.label;
    }
}

TEST(RelayExecutable, ALocalBuildHandsOnTheInstalledHelperOnlyWhenItIsTrusted) {
    struct Case {
        const char* label;
        AppEdition edition;
        Role role;
        bool ownHelper;
        mode_t installedMode;
        bool expectInstalled;
    };
    // Each refusing row differs from the first in one respect: the edition, the missing own helper
    // or the installed file's mode. The installed helper replaces an own helper but does not make
    // up for a missing one, so the fourth row ends with no relay. With mode 0775 the launch falls
    // back to its own helper.
    const std::vector<Case> cases = {
        {"local application", AppEdition::local, Role::application, true, 0755, true},
        {"local helper itself", AppEdition::local, Role::relay, true, 0755, true},
        {"standard application", AppEdition::standard, Role::application, true, 0755, false},
        {"local application without a helper of its own", AppEdition::local, Role::application, false, 0755,
         false},
        {"installed helper writable by its group", AppEdition::local, Role::application, true, 0775, false},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        const std::string bundle = directory.path("src/build/run");
        const std::string application = makeFile(bundle + "/bin/glimagents", 0755);
        const std::string ownHelper = bundle + "/libexec/glimagents/glim";
        if (c.ownHelper) makeFile(ownHelper, 0755);
        const std::string prefix = directory.path("usr/local");
        const std::string installed = makeFile(prefix + "/libexec/glimagents/glim", c.installedMode);
        // Closes the folders above the installed helper up to the directory used as root, so that
        // in the last row only the file's mode can cause the refusal.
        makeFoldersClosed(fs::path(installed).parent_path(), directory.path());
        // A launch in the relay role is the helper itself, so its own path is the executable here.
        const std::string executable = c.role == Role::relay ? ownHelper : application;

        const RelayExecutable launch =
            RelayExecutable::current(c.role, site(executable, c.edition, prefix, directory.path()));

        std::optional<sys::Url> expected;
        if (c.expectInstalled) {
            expected = fileLocation(installed);
        } else if (c.ownHelper) {
            expected = fileLocation(ownHelper);
        }
        EXPECT_EQ(launch.relay, expected) << c.label;
        // The bundle stays that of the launching executable, even when the relay comes from the
        // install prefix.
        EXPECT_EQ(launch.bundle, fileLocation(bundle)) << c.label;
    }
}

// Starts each test with a 0755 helper in 0755 folders below a fresh temporary directory, which
// also serves as the root of the check. GoogleTest builds a new fixture for each test, so modes,
// links and owners left changed by one do not reach the next.
class TrustedHelper : public ::testing::Test {
protected:
    void SetUp() override {
        helper = makeFile(directory.path("prefix/libexec/glimagents/glim"), 0755);
        makeFoldersClosed(fs::path(helper).parent_path(), directory.path());
    }

    bool trusted(const std::string& path) const {
        return RelayExecutable::isTrustedHelper(path, directory.path());
    }

    testing::TemporaryDirectory directory;
    std::string helper;
};

TEST_F(TrustedHelper, AClosedExecutableInClosedFoldersIsTrusted) {
    EXPECT_TRUE(trusted(helper));
    // A doubled slash and a "." part lead to the same entries without passing a link, so this
    // spelling is accepted as well.
    EXPECT_TRUE(trusted(directory.path("prefix//libexec/./glimagents/glim")));
}

TEST_F(TrustedHelper, WritableFilesAndFoldersAreRefused) {
    struct Case {
        std::string path;
        mode_t mode;
        const char* kind;
    };
    // 0775 adds the group's write bit and 0757 that of others; either one is enough for a refusal.
    // The sticky bit in 01757 does not help a file, though it does help a folder. The last row
    // shows that the root folder itself is checked too.
    const std::vector<Case> cases = {
        {helper, 0775, "file"},
        {helper, 0757, "file"},
        {directory.path("prefix/libexec/glimagents"), 0775, "folder"},
        {directory.path("prefix/libexec"), 0757, "folder"},
        {helper, 01757, "file"},
        {directory.path("prefix"), 0777, "folder"},
        {directory.path("prefix"), 0757, "folder"},
        {directory.path(), 0770, "folder"},
    };
    for (const Case& c : cases) {
        // The old mode is put back at the end of each round. The check after that shows that the
        // helper passes again, so the refusal came from this row's mode and the next row starts
        // from an accepted state.
        const mode_t before = sys::lstat(c.path)->permissions;
        ::chmod(c.path.c_str(), c.mode);
        EXPECT_FALSE(trusted(helper)) << c.path << " " << std::oct << c.mode;
        EXPECT_EQ(RelayExecutable::helperDistrust(helper, directory.path()),
                  std::string("the ") + c.kind + " " + c.path + " can be written by group or others");
        ::chmod(c.path.c_str(), before);
        EXPECT_TRUE(trusted(helper)) << c.path;
        EXPECT_EQ(RelayExecutable::helperDistrust(helper, directory.path()), std::nullopt);
    }
}

TEST_F(TrustedHelper, SymbolicLinksOnTheWayAreRefused) {
    // One link is the last part of its path and the other is a folder on the way. Both lead to the
    // accepted helper, so only the link itself can cause the refusal.
    fs::create_symlink(helper, directory.path("prefix/libexec/glimagents/link"));
    fs::create_directory_symlink(directory.path("prefix/libexec"), directory.path("prefix/lib"));
    EXPECT_FALSE(trusted(directory.path("prefix/libexec/glimagents/link")));
    EXPECT_FALSE(trusted(directory.path("prefix/lib/glimagents/glim")));
    EXPECT_EQ(RelayExecutable::helperDistrust(directory.path("prefix/lib/glimagents/glim"), directory.path()),
              "the path " + directory.path("prefix/lib/glimagents/glim") +
                  " leads through a symbolic link to " + helper);

    // Lexically the path below names a trusted file beside "up"; the system follows "up" first and
    // runs the group-writable one.
    const std::string lexical = makeFile(directory.path("prefix/other/glimagents/glim"), 0755);
    makeFoldersClosed(fs::path(lexical).parent_path(), directory.path());
    const std::string physical = makeFile(directory.path("prefix/libexec/shared/glimagents/glim"), 0775);
    fs::create_directories(directory.path("prefix/libexec/shared/inner"));
    // Closes the folders on the physical side, which leaves the file's mode 0775 as the only thing
    // open to the group there.
    makeFoldersClosed(directory.path("prefix/libexec/shared/inner"), directory.path());
    makeFoldersClosed(fs::path(physical).parent_path(), directory.path());
    // "up" leads to prefix/libexec/shared/inner, so "up/.." is prefix/libexec/shared and not
    // prefix/other. The path checked last therefore runs shared/glimagents/glim with mode 0775,
    // while removing "up/.." as text would give other/glimagents/glim with mode 0755.
    fs::create_directory_symlink(directory.path("prefix/libexec/shared/inner"),
                                 directory.path("prefix/other/up"));
    // Stops the test unless the lexical file passes by itself; otherwise the refusal below could
    // come from that file and would prove nothing about "up".
    ASSERT_TRUE(trusted(lexical));
    EXPECT_FALSE(trusted(directory.path("prefix/other/up/../glimagents/glim")));
}

TEST_F(TrustedHelper, OnlyExecutableRegularFilesInsideTheRootAreTrusted) {
    const std::string plain = makeFile(directory.path("prefix/libexec/glimagents/plain"), 0644);
    // In order: a file without execute bits, a folder, a missing entry, a relative path and an
    // empty one. The relative path spells the accepted helper's location below the root, so it is
    // refused for not being absolute.
    const std::vector<std::string> refused = {
        plain,
        directory.path("prefix/libexec/glimagents"),
        directory.path("prefix/libexec/glimagents/absent"),
        "prefix/libexec/glimagents/glim",
        "",
    };
    for (const std::string& path : refused) EXPECT_FALSE(trusted(path)) << path;
    EXPECT_EQ(RelayExecutable::helperDistrust(plain, directory.path()),
              "the file " + plain + " is not executable");
    EXPECT_EQ(
        RelayExecutable::helperDistrust(directory.path("prefix/libexec/glimagents/absent"), directory.path()),
        "the file " + directory.path("prefix/libexec/glimagents/absent") + " is not there");

    // The helper has not changed and passes under its own root. It is refused here because it lies
    // outside the given root, and then because that root is relative.
    testing::TemporaryDirectory elsewhere;
    EXPECT_FALSE(RelayExecutable::isTrustedHelper(helper, elsewhere.path()));
    EXPECT_FALSE(RelayExecutable::isTrustedHelper(helper, "relative"));
}

// Others may write into a sticky folder, but only the owner of an entry (or root) can rename or
// replace it there, as in the system temporary folder.
TEST_F(TrustedHelper, AStickyFolderOthersWriteIntoKeepsOurEntryTrusted) {
    struct Case {
        std::string folder;
        mode_t mode;
    };
    // The entries below these folders belong to the user running the test, which is what the
    // sticky bit protects. Without that bit, mode 0777 on the same prefix folder is refused. 01770
    // covers a folder open to the group alone.
    const std::vector<Case> cases = {
        {directory.path(), 01777},
        {directory.path("prefix"), 01777},
        {directory.path("prefix"), 01770},
        {directory.path("prefix/libexec/glimagents"), 01777},
    };
    for (const Case& c : cases) {
        const mode_t before = sys::lstat(c.folder)->permissions;
        ::chmod(c.folder.c_str(), c.mode);
        EXPECT_EQ(RelayExecutable::helperDistrust(helper, directory.path()), std::nullopt)
            << c.folder << " " << std::oct << c.mode;
        ::chmod(c.folder.c_str(), before);
    }

    ::chmod(directory.path("prefix").c_str(), 01777);
    // The sticky folder passes, but a link inside it is still refused, so the exception covers
    // write permission and not links.
    fs::create_directory_symlink(directory.path("prefix/libexec"), directory.path("prefix/lib"));
    EXPECT_EQ(RelayExecutable::helperDistrust(directory.path("prefix/lib/glimagents/glim"), directory.path()),
              "the path " + directory.path("prefix/lib/glimagents/glim") +
                  " leads through a symbolic link to " + helper);
}

// A clone inside the system temporary folder, checked up to the real root.
TEST_F(TrustedHelper, AHelperUnderTheSystemTemporaryFolderIsTrusted) {
    ASSERT_NE(sys::lstat("/tmp")->permissions & S_ISVTX, 0u) << "/tmp has no sticky bit here";
    EXPECT_EQ(RelayExecutable::helperDistrust(helper), std::nullopt);
}

TEST_F(TrustedHelper, AnEntryOfAnotherUserInAStickyFolderIsRefused) {
    // Only root may switch to another user's ids, so other users skip the test instead of failing
    // it.
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder as another user takes root";
    constexpr uid_t nobody = 65534;
    ::chmod(directory.path("prefix").c_str(), 01777);
    const std::string entry = directory.path("prefix/theirs");
    // Another user makes the entry in the sticky folder, as anyone may in the temporary folder.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group has to change first, because after giving up user id 0 the child may no longer
        // change its group. The child leaves through _exit, so it runs no exit handlers and does
        // not flush output buffers copied from the test process.
        const bool made = ::setresgid(nobody, nobody, nobody) == 0 &&
                          ::setresuid(nobody, nobody, nobody) == 0 && ::mkdir(entry.c_str(), 0755) == 0;
        ::_exit(made ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure that the folder exists, or that its creation failed, before the parent
    // looks at it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not make " << entry;
    ASSERT_EQ(sys::lstat(entry)->uid, nobody);

    // Root makes this file and the glimagents folder, so only "theirs" has the other owner and the
    // reason must name that folder. The modes are closed from there down, which leaves the prefix
    // folder at 01777.
    const std::string theirs = makeFile(entry + "/glimagents/glim", 0755);
    makeFoldersClosed(fs::path(theirs).parent_path(), entry);
    EXPECT_EQ(RelayExecutable::helperDistrust(theirs, directory.path()),
              "the folder " + entry + " belongs to neither root nor you");
    // The first helper lies under the same sticky folder and still passes, because its own entry
    // there belongs to root.
    EXPECT_EQ(RelayExecutable::helperDistrust(helper, directory.path()), std::nullopt);
}

TEST_F(TrustedHelper, OwnersOtherThanRootAndUsAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    constexpr uid_t nobody = 65534;
    // Covers the file and a folder above it in turn, since the owner is checked on both and the
    // reason names the kind of entry.
    for (const std::string& path : {helper, directory.path("prefix/libexec")}) {
        // A group of -1 leaves the group as it is, so the owner is the only thing that changes.
        ASSERT_EQ(::lchown(path.c_str(), nobody, static_cast<gid_t>(-1)), 0) << path;
        EXPECT_FALSE(trusted(helper)) << path;
        EXPECT_EQ(RelayExecutable::helperDistrust(helper, directory.path()),
                  std::string(path == helper ? "the file " : "the folder ") + path +
                      " belongs to neither root nor you");
        // Gives the entry back to root, who runs this test, so the next round again has a single
        // foreign owner.
        ASSERT_EQ(::lchown(path.c_str(), 0, static_cast<gid_t>(-1)), 0) << path;
        EXPECT_TRUE(trusted(helper)) << path;
    }
}

TEST(RelayExecutable, ThisProcessIsReadFromProc) {
    const Site here = Site::thisProcess();
    EXPECT_EQ(here.executablePath, sys::realpath("/proc/self/exe"));
    EXPECT_EQ(here.installPrefix, RelayExecutable::defaultInstallPrefix());
    EXPECT_EQ(here.edition, currentAppEdition());
    EXPECT_EQ(here.fileSystemRoot, "/");

    // Without a site argument the launch describes the running process, so its executable must
    // match the path read through /proc above.
    const RelayExecutable launch = RelayExecutable::current(Role::relay);
    EXPECT_EQ(launch.executable, fileLocation(here.executablePath));
    EXPECT_EQ(launch.relay, launch.executable);
}

}  // namespace
}  // namespace glim::hooks
