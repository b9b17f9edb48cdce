/*
 * Checks the file helpers against a real file system: capped reads, atomic writes, renames that
 * refuse to overwrite, directory creation and removal, link handling and path text. The fixture
 * gives each test an empty directory, and many tests end by comparing its complete list of names,
 * which exposes a leftover temporary file. Umask and environment are state of the whole process,
 * so scoped objects change them and put them back. The path tests at the end work mostly on tables
 * of input and expected output.
 */
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RenameNoReplace.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

class FilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temporary_.path(name); }

    // Replaces the contents of an existing file but keeps its inode and mode. The unnamed stream
    // closes at the end of the statement, so the data can be read back at once.
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(path(name), std::ios::binary) << contents;
    }

    // Lists the top level only, hidden names included, so a temporary file left inside a subfolder
    // does not show up here.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    testing::TemporaryDirectory temporary_{"glim-files"};
    // Refers to the path held by temporary_, which therefore has to be declared first.
    const std::string& directory_ = temporary_.path();
};

// Sets the process umask for one test and restores it afterwards.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the old one in the same call, so no separate read is
    // needed.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// Does not follow links. A missing path yields 07777, which no test expects, so absence fails the
// comparison instead of passing for a real mode.
mode_t permissionsOf(const std::string& path) {
    const auto info = lstat(path);
    return info ? info->permissions : 07777;
}

// Returns 0 when the call throws nothing, so a comparison with an errno value also fails on
// unexpected success. Exceptions other than SystemError pass through to the test.
template <typename Call>
int errorCodeOf(Call call) {
    try {
        call();
    } catch (const SystemError& error) {
        return error.code();
    }
    return 0;
}

TEST_F(FilesTest, ReadFileReturnsContentsUpToTheCapAndRefusesMore) {
    write("five", "12345");
    // The cap is inclusive: five bytes pass with a cap of 5 and are refused with a cap of 4.
    EXPECT_EQ(readFile(path("five"), 5), "12345");
    EXPECT_EQ(readFile(path("five"), 100), "12345");
    try {
        readFile(path("five"), 4);
        FAIL() << "no error past the cap";
    } catch (const FileTooLargeError& error) {
        EXPECT_EQ(error.path(), path("five"));
        EXPECT_EQ(error.limit(), 4u);
        EXPECT_NE(error.description().find(path("five")), std::string::npos);
    }
    write("empty", "");
    // A cap of 0 is still enough for an empty file.
    EXPECT_EQ(readFile(path("empty"), 0), "");
    const std::string large(200'000, 'x');
    write("large", large);
    EXPECT_EQ(readFile(path("large"), large.size()), large);
}

TEST_F(FilesTest, ReadFileReadsFilesThatReportSizeZero) {
    struct stat st {};
    // Files under /proc report size 0 though they have contents, so a reader that sized its buffer
    // from st_size would return nothing.
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0) << "this test needs a file whose reported size is 0";
    const std::string status = readFile("/proc/self/status", 1 << 20);
    EXPECT_TRUE(status.starts_with("Name:")) << status.substr(0, 40);
    // The cap has to count the bytes actually read, because the reported size of 0 would fit under
    // 8.
    EXPECT_THROW(readFile("/proc/self/status", 8), FileTooLargeError);
}

TEST_F(FilesTest, ReadFileReportsSystemErrors) {
    EXPECT_EQ(errorCodeOf([&] { readFile(path("missing"), 10); }), ENOENT);
}

// A named pipe whose writer stays would keep a read waiting for ever; every entry that is no
// regular file is refused at once, through a link too, and said once however often it is read.
TEST_F(FilesTest, ReadFileRefusesWhatIsNoRegularFileAtOnceAndSaysItOnce) {
    const testing::HeldFifo fifo(path("settings.json"));
    std::filesystem::create_symlink(fifo.path(), path("linked.json"));
    std::filesystem::create_directories(path("folder.json"));
    // This device never reaches an end of file, so reading it would run until the cap.
    std::filesystem::create_symlink("/dev/zero", path("device.json"));
    const testing::CapturedLog log("files");
    struct Case {
        std::string path;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {fifo.path(), "a named pipe"},
        {path("linked.json"), "a named pipe"},
        {path("folder.json"), "a folder"},
        {path("device.json"), "a device"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path);
        // The second attempt must throw like the first but add no further warning.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                readFile(entry.path, 1 << 20);
                FAIL() << "read " << entry.path;
            } catch (const NotRegularFileError& error) {
                // The error names the path that was asked for, so for linked.json it is the link
                // and not the pipe behind it.
                EXPECT_EQ(error.path(), entry.path);
                EXPECT_NE(error.description().find(entry.path + " is " + entry.kind), std::string::npos)
                    << error.description();
            }
        }
    }
    const std::vector<std::string> said = log.messages(LogLevel::warning);
    // Four cases read twice give eight exceptions but four warnings. The link and the pipe it
    // leads to are counted separately. The size is asserted because the loop below indexes both
    // lists.
    ASSERT_EQ(said.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_TRUE(said[index].starts_with(cases[index].path + " is ")) << said[index];
}

TEST_F(FilesTest, AtomicWriteSetsTheModeWhateverTheUmask) {
    // A mode passed to open is cut by the umask: 0644 under 077 becomes 0600, and 0600 under 0777
    // becomes 0. The requested mode must therefore be set explicitly. From the second round on the
    // files already exist, so replacing is covered as well.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0777}}) {
        ScopedUmask umask(mask);
        writeFileAtomically(path("default"), "secret");
        EXPECT_EQ(permissionsOf(path("default")), 0600u) << "umask " << std::oct << mask;
        writeFileAtomically(path("shared"), "open", {.mode = 0644});
        EXPECT_EQ(permissionsOf(path("shared")), 0644u) << "umask " << std::oct << mask;
    }
    EXPECT_EQ(readFile(path("default"), 100), "secret");
    // Exactly the two targets remain after eight writes, so no temporary file outlived its rename.
    EXPECT_EQ(entries(), (std::set<std::string>{"default", "shared"}));
}

// Flushed or not, the file is replaced whole by a rename: another file takes the path.
TEST_F(FilesTest, AtomicWriteReplacesAnExistingFileAndItsMode) {
    for (const FlushToDisk flush : {FlushToDisk::yes, FlushToDisk::no}) {
        SCOPED_TRACE(flush == FlushToDisk::yes ? "flushed" : "not flushed");
        // The old text is longer than the new one, so an overwrite without truncation would leave
        // a visible tail.
        write("target", "old contents that are longer");
        // The loose 0666 shows that the new file gets the default 0600 and does not inherit the
        // mode it replaces.
        ASSERT_EQ(::chmod(path("target").c_str(), 0666), 0);
        const auto before = lstat(path("target"));
        writeFileAtomically(path("target"), "new", {.flush = flush});
        EXPECT_EQ(readFile(path("target"), 100), "new");
        EXPECT_EQ(permissionsOf(path("target")), 0600u);
        // Old and new file exist side by side until the rename, so their inode numbers must
        // differ. Rewriting in place would keep the number.
        EXPECT_NE(lstat(path("target"))->inode, before->inode);
        // Empty contents must produce an empty file and not be taken as nothing to write.
        writeFileAtomically(path("target"), "", {.flush = flush});
        EXPECT_EQ(readFile(path("target"), 100), "");
        EXPECT_EQ(entries(), std::set<std::string>{"target"});
    }
}

TEST_F(FilesTest, AtomicWriteFailureLeavesNothingBehind) {
    EXPECT_EQ(errorCodeOf([&] { writeFileAtomically(path("missing/target"), "x"); }), ENOENT);
    EXPECT_EQ(entries(), std::set<std::string>{});

    // A directory at the target makes rename fail after the temporary file was written.
    ASSERT_EQ(::mkdir(path("occupied").c_str(), 0700), 0);
    // A non-empty folder also shows that the failed write does not clear the target out of the
    // way.
    write("occupied/inside", "kept");
    // Any system error will do here; the exact code is left open.
    EXPECT_NE(errorCodeOf([&] { writeFileAtomically(path("occupied"), "x"); }), 0);
    EXPECT_EQ(entries(), std::set<std::string>{"occupied"});
    EXPECT_EQ(readFile(path("occupied/inside"), 10), "kept");

    try {
        writeFileAtomically(path("missing/target"), "x");
        FAIL() << "no error for a missing directory";
    } catch (const SystemError& error) {
        // The message must name the target the caller gave, not just the name of a temporary file.
        EXPECT_NE(error.description().find(path("missing/target")), std::string::npos) << error.what();
    }
}

TEST_F(FilesTest, AtomicWriteReplacesOrFollowsASymlinkAsAsked) {
    ASSERT_EQ(::mkdir(path("real").c_str(), 0700), 0);
    write("real/config", "original");
    // A relative target is resolved from the folder holding the link. The chain is link-to-link,
    // then link, then real/config.
    ASSERT_EQ(::symlink("real/config", path("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", path("link-to-link").c_str()), 0);

    // Following goes through the whole chain, so both links survive and only the file at the end
    // changes.
    writeFileAtomically(path("link-to-link"), "through", {.followSymlink = FollowSymlink::yes});
    EXPECT_EQ(lstat(path("link-to-link"))->type, FileType::symlink);
    EXPECT_EQ(lstat(path("link"))->type, FileType::symlink);
    EXPECT_EQ(readFile(path("real/config"), 100), "through");
    EXPECT_EQ(entries(), (std::set<std::string>{"real", "link", "link-to-link"}));

    // Without the option the link itself is replaced by a regular file, and the file it pointed to
    // keeps the text from the previous write.
    writeFileAtomically(path("link"), "replaced");
    EXPECT_EQ(lstat(path("link"))->type, FileType::regular);
    EXPECT_EQ(readFile(path("link"), 100), "replaced");
    EXPECT_EQ(readFile(path("real/config"), 100), "through");

    // A dangling link is followed to the file it names, which is then created.
    ASSERT_EQ(::symlink(path("real/new").c_str(), path("dangling").c_str()), 0);
    writeFileAtomically(path("dangling"), "created", {.followSymlink = FollowSymlink::yes});
    EXPECT_EQ(readFile(path("real/new"), 100), "created");

    // A link to itself has no end to follow, so the write must give up with ELOOP rather than keep
    // resolving.
    ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
    EXPECT_EQ(
        errorCodeOf([&] { writeFileAtomically(path("loop"), "x", {.followSymlink = FollowSymlink::yes}); }),
        ELOOP);
}

// What is at the new name stays there: a file, a link (even a dangling one) or a folder.
TEST_F(FilesTest, RenameNoReplaceMovesOnlyToAFreeName) {
    write("from", "moved");
    write("taken", "kept");
    ASSERT_EQ(::symlink("nowhere", path("link").c_str()), 0);
    std::filesystem::create_directory(path("folder"));
    for (const char* taken : {"taken", "link", "folder"}) {
        // The function reports like a system call, with -1 and errno. Clearing errno first keeps a
        // value from an earlier call from satisfying the check.
        errno = 0;
        EXPECT_EQ(renameNoReplace(path("from"), path(taken)), -1) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    std::string kept;
    std::getline(std::ifstream(path("taken")), kept);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(lstat(path("link"))->type, FileType::symlink);

    EXPECT_EQ(renameNoReplace(path("from"), path("free")), 0);
    EXPECT_EQ(entries(), (std::set<std::string>{"free", "folder", "link", "taken"}));
    errno = 0;
    // The source was moved to "free" above, so this failure comes from a missing source and not
    // from a taken name.
    EXPECT_EQ(renameNoReplace(path("from"), path("again")), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesTest, RenameFileNoReplaceLeavesBothFilesWhenTheTargetExists) {
    write("from", "one");
    write("to", "two");
    const auto contents = [&](const std::string& name) { return readFile(path(name), 100); };
    // A taken name is an ordinary outcome and returns false, while other failures, such as the
    // missing source below, throw.
    EXPECT_FALSE(renameFileNoReplace(path("from"), path("to")));
    EXPECT_EQ(contents("from"), "one");
    EXPECT_EQ(contents("to"), "two");

    EXPECT_TRUE(renameFileNoReplace(path("from"), path("free")));
    EXPECT_EQ(contents("free"), "one");
    EXPECT_EQ(errorCodeOf([&] { renameFileNoReplace(path("from"), path("again")); }), ENOENT);
}

TEST_F(FilesTest, CreateDirectoriesMakesMissingOnesWithTheModeAndLeavesOthers) {
    // Under this umask a plain mkdir with 0750 would give 0700, so the modes below hold only if
    // they are set explicitly.
    ScopedUmask umask(077);
    ASSERT_EQ(::mkdir(path("existing").c_str(), 0755), 0);
    // The umask cut the mkdir above to 0700, so chmod is needed to get the 0755 that must survive.
    ASSERT_EQ(::chmod(path("existing").c_str(), 0755), 0);

    // The doubled and the trailing slash must not count as empty components. Only a and b are
    // created.
    createDirectories(path("existing/a//b/"), 0750);
    EXPECT_EQ(permissionsOf(path("existing")), 0755u);
    EXPECT_EQ(permissionsOf(path("existing/a")), 0750u);
    EXPECT_EQ(permissionsOf(path("existing/a/b")), 0750u);

    createDirectories(path("fresh/c"));
    EXPECT_EQ(permissionsOf(path("fresh")), 0700u);
    EXPECT_EQ(permissionsOf(path("fresh/c")), 0700u);

    // The mode applies to folders made by the call, so asking for 0777 leaves an existing 0750
    // alone.
    createDirectories(path("existing/a/b"), 0777);
    EXPECT_EQ(permissionsOf(path("existing/a/b")), 0750u);

    ASSERT_EQ(::symlink("existing", path("via-link").c_str()), 0);
    // A link to a folder is accepted as a parent, and the new folder appears in the folder it
    // points to.
    createDirectories(path("via-link/d"));
    EXPECT_EQ(lstat(path("existing/d"))->type, FileType::directory);
}

TEST_F(FilesTest, CreateDirectoriesRefusesAFileInTheWay) {
    write("file", "");
    EXPECT_EQ(errorCodeOf([&] { createDirectories(path("file")); }), ENOTDIR);
    // The obstacle is reported the same way whether it is the last component or one in the middle.
    EXPECT_EQ(errorCodeOf([&] { createDirectories(path("file/below")); }), ENOTDIR);
    EXPECT_EQ(errorCodeOf([&] { createDirectories(""); }), ENOENT);
}

TEST_F(FilesTest, LstatDescribesWithoutFollowingAndReportsMissingAsNothing) {
    write("file", "12345");
    // The mode is set by chmod because the one given at creation depends on the umask.
    ASSERT_EQ(::chmod(path("file").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("file", path("link").c_str()), 0);

    const auto file = lstat(path("file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->type, FileType::regular);
    EXPECT_EQ(file->permissions, 0640u);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(file->uid, ::getuid());
    EXPECT_EQ(file->linkCount, 1u);
    EXPECT_NE(file->inode, 0u);
    const auto age = std::chrono::system_clock::now() - file->modificationTime;
    // The absolute difference tolerates a file time slightly ahead of the clock, while a wrong
    // unit or epoch would miss by far more than an hour.
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));

    const auto link = lstat(path("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, FileType::symlink);
    // The link has an inode of its own; equal numbers would mean that it had been followed.
    EXPECT_NE(link->inode, file->inode);
    EXPECT_EQ(link->device, file->device);
    EXPECT_EQ(lstat(directory_)->type, FileType::directory);
    EXPECT_EQ(lstat("/dev/null")->type, FileType::other);

    EXPECT_EQ(lstat(path("missing")), std::nullopt);
    // A path that runs through a regular file fails with ENOTDIR rather than ENOENT, and it too
    // counts as nothing there.
    EXPECT_EQ(lstat(path("file/below")), std::nullopt);
}

TEST_F(FilesTest, ReadlinkAndRealpathResolveLinks) {
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0700), 0);
    write("dir/file", "");
    // The target is 308 characters long, so a small fixed buffer would cut it. It need not exist,
    // since readlink returns the stored text without resolving or tidying it.
    const std::string longTarget = std::string(300, 'n') + "/../file";
    ASSERT_EQ(::symlink(longTarget.c_str(), path("dir/long").c_str()), 0);
    ASSERT_EQ(::symlink("dir/file", path("link").c_str()), 0);

    EXPECT_EQ(readlink(path("dir/long")), longTarget);
    EXPECT_EQ(readlink(path("link")), "dir/file");
    // EINVAL is the system's answer for a path that exists but is no link.
    EXPECT_EQ(errorCodeOf([&] { readlink(path("dir/file")); }), EINVAL);

    // The temporary directory may itself lie behind a link, so expected results are built on its
    // resolved form.
    const std::string resolvedDirectory = realpath(directory_);
    EXPECT_EQ(realpath(path("link")), resolvedDirectory + "/dir/file");
    EXPECT_EQ(realpath(path("dir/./../link")), resolvedDirectory + "/dir/file");
    EXPECT_EQ(errorCodeOf([&] { realpath(path("missing")); }), ENOENT);
}

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
public:
    // A null value unsets the variable. The old value is copied before the change, because the
    // pointer from getenv may not survive setenv. The name is kept as a pointer and must outlive
    // the object, as the literals used here do.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name)) previous_ = previous;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    // Empty means the variable was not set, which is restored differently from a variable set to
    // an empty string.
    std::optional<std::string> previous_;
};

TEST_F(FilesTest, UserTemporaryDirectoryTakesOnlyAnAbsoluteDirectoryFromTMPDIR) {
    write("file", "x");
    const struct {
        const char* name;
        // nullopt stands for an unset variable, separate from the case that sets it to an empty
        // string.
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {"an absolute directory", directory_, directory_},
        {"unset", std::nullopt, P_tmpdir},
        {"empty", "", P_tmpdir},
        {"relative", "relative/dir", P_tmpdir},
        {"missing", path("missing"), P_tmpdir},
        {"a file", path("file"), P_tmpdir},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The qualified name selects the shared helper, which is set up by calls, instead of the
        // class above, which takes its value in the constructor.
        testing::ScopedEnvironment environment;
        if (test.tmpdir) {
            environment.set("TMPDIR", *test.tmpdir);
        } else {
            environment.unset("TMPDIR");
        }
        EXPECT_EQ(userTemporaryDirectory(), test.expected);
    }
}

TEST_F(FilesTest, PrivateDirectoryIsFreshOwnerOnlyAndGoesWithItsContents) {
    // This mask takes away the owner's write bit too: 0700 becomes 0500, and nothing could be
    // created inside. The 0700 must therefore be set after the folder is made.
    ScopedUmask umask(0277);
    std::string made;
    {
        PrivateDirectory directory = PrivateDirectory::create(directory_, "glim-probe-");
        made = directory.path();
        const std::string name = std::filesystem::path(made).filename();
        // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
        ASSERT_EQ(name.size(), std::string("glim-probe-").size() + 36);
        EXPECT_TRUE(name.starts_with("glim-probe-"));
        // The prefix is 11 characters long, so the UUID starts at index 11.
        EXPECT_TRUE(UUID::parse(name.substr(11)));
        EXPECT_EQ(name.substr(11), UUID::parse(name.substr(11))->uuidString()) << "upper case";
        EXPECT_EQ(permissionsOf(made), 0700u);

        createDirectories(made + "/.hidden/deeper");
        // The umask leaves this file with mode 0400, yet the stream that creates it can still
        // write. Removing it depends on the permissions of its folder, not on its own.
        std::ofstream(made + "/.hidden/deeper/file") << "x";
        PrivateDirectory moved = std::move(directory);
        EXPECT_EQ(moved.path(), made);
        // The source gives up its path, so just one of the two objects has a folder to remove when
        // the block ends.
        EXPECT_TRUE(directory.path().empty());
    }
    EXPECT_EQ(lstat(made), std::nullopt);
    EXPECT_EQ(entries(), std::set<std::string>{});
}

TEST_F(FilesTest, PrivateDirectoryNeedsAnExistingParentAndNeverAdoptsAName) {
    // The parent is not created on demand, and the listing that follows confirms that nothing was
    // made.
    EXPECT_EQ(errorCodeOf([&] { PrivateDirectory::create(path("missing/below"), "x-"); }), ENOENT);
    EXPECT_EQ(entries(), std::set<std::string>{});
    testing::ScopedEnvironment environment;
    environment.set("TMPDIR", directory_);
    {
        // With TMPDIR pointing at the fixture's directory, the new folder appears there and its
        // removal can be checked by listing.
        PrivateDirectory temporary = PrivateDirectory::createTemporary("glim-t-");
        EXPECT_EQ(parentDirectory(temporary.path()), directory_);
    }
    EXPECT_EQ(entries(), std::set<std::string>{});
}

TEST_F(FilesTest, RemoveTreeNeverFollowsASymbolicLink) {
    createDirectories(path("outside/kept"));
    write("outside/kept/file", "keep me");
    createDirectories(path("tree/inner"));
    // Links are placed in all three positions: to a folder inside the tree, to a file inside the
    // tree, and as the argument itself. In each case the link goes and its target stays.
    std::filesystem::create_directory_symlink(path("outside"), path("tree/inner/to-directory"));
    std::filesystem::create_symlink(path("outside/kept/file"), path("tree/to-file"));
    std::filesystem::create_directory_symlink(path("outside"), path("link-at-top"));

    removeTree(path("tree"));
    removeTree(path("link-at-top"));
    // Removing a path that does not exist is no error.
    removeTree(path("never-was"));
    EXPECT_EQ(entries(), std::set<std::string>{"outside"});
    EXPECT_EQ(readFile(path("outside/kept/file"), 100), "keep me");
}

TEST(ExpandTilde, UsesHomeForTheCurrentUserAndThePasswordDatabaseForOthers) {
    const passwd* root = ::getpwnam("root");
    ASSERT_NE(root, nullptr);
    // Copied because getpwnam returns storage that later password lookups may overwrite.
    const std::string rootHome = root->pw_dir;
    {
        ScopedEnvironment home("HOME", "/home/someone");
        // A tilde is expanded only as the first character. With a user name after it the password
        // database decides, HOME is not consulted, and an unknown user leaves the text unchanged.
        const std::pair<const char*, std::string> cases[] = {
            {"~", "/home/someone"},
            {"~/", "/home/someone/"},
            {"~/notes/a.txt", "/home/someone/notes/a.txt"},
            {"~root", rootHome},
            {"~root/x", rootHome + "/x"},
            {"~no-such-user-glim", "~no-such-user-glim"},
            {"~no-such-user-glim/x", "~no-such-user-glim/x"},
            {"/abs/~/x", "/abs/~/x"},
            {"rel~", "rel~"},
            {"", ""},
        };
        for (const auto& [input, expected] : cases) EXPECT_EQ(expandTilde(input), expected) << input;
    }
    {
        ScopedEnvironment home("HOME", "/");
        // Plain joining of "/" and "/x" would give "//x".
        EXPECT_EQ(expandTilde("~/x"), "/x");
    }
    // A HOME that is no absolute path counts as unset: the password database's home, never a
    // folder relative to wherever the process runs.
    const passwd* self = ::getpwuid(::getuid());
    ASSERT_NE(self, nullptr);
    // The cast gives the list one element type, since a bare nullptr beside string literals would
    // stop the deduction.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relhome", "./home"}) {
        SCOPED_TRACE(unusable ? unusable : "unset");
        ScopedEnvironment home("HOME", unusable);
        EXPECT_EQ(expandTilde("~/x"), std::string(self->pw_dir) + "/x");
        EXPECT_EQ(accountHomeDirectory(), std::string(self->pw_dir));
    }
}

TEST(StandardizePath, CleansUpLexically) {
    // The result comes from the text alone. A ".." cancels the component before it, is dropped at
    // the root, and is kept at the front of a relative path: in "../a/../../b" the a is cancelled
    // and "../../b" remains. A relative path that cancels out becomes ".", but empty input stays
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/a//b///c", "/a/b/c"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/../..", "/"},
        {"/../a", "/a"},
        {"/..hidden/.x", "/..hidden/.x"},
        {"a/b/", "a/b"},
        {"./a", "a"},
        {"a/..", "."},
        {".", "."},
        {"../a/../../b", "../../b"},
        {"a/../../b", "../b"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(standardizePath(input), expected) << input;
}

TEST(ParentDirectory, MatchesDirname) {
    // A trailing slash does not count as a component, so "/a/b/" gives "/a". The root is its own
    // parent, and a bare name or empty text gives ".".
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"a", "."}, {"a//b", "a"}, {"", "."},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(parentDirectory(input), expected) << input;
}

}  // namespace
}  // namespace glim::sys

namespace glim::sys {
namespace {

TEST(Paths, InsideComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* root;
        bool inside;
    };
    // "/repo-other/x" starts with the characters of "/repo" but differs in its first component, so
    // it lies outside. A root counts as inside itself, and extra slashes change nothing.
    const Case cases[] = {
        {"/repo/src/a.c", "/repo", true}, {"/repo", "/repo", true}, {"/repo-other/x", "/repo", false},
        {"/re", "/repo", false},          {"/anything", "/", true}, {"/repo//src", "/repo/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPathInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
    EXPECT_EQ(pathComponents("//a/b/"), (std::vector<std::string_view>{"a", "b"}));
}

}  // namespace
}  // namespace glim::sys
