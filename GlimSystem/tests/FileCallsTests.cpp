/*
 * Exercises thin wrappers over Linux file calls, and the helpers built on them, against a fresh
 * folder of files and links for each test. Throwing forms must raise a SystemError that names the
 * system call and its errno; the others report failure in their result and leave the reason in
 * errno. Links run through most cases, since following a link or acting on the link itself gives
 * different answers. Tests that rely on a permission refusal hold a PermissionsEnforced while they
 * run, because root passes such checks.
 */
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/DirectoryListing.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/PrivateFolder.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using ::testing::UnorderedElementsAre;

// Runs the call and gives the name and errno of the SystemError it threw, or an empty name and 0
// when it threw nothing. Other exception types pass through and fail the test.
template <typename Call>
std::pair<std::string, int> failureOf(Call call) {
    try {
        call();
    } catch (const SystemError& error) {
        return {error.call(), error.code()};
    }
    return {"", 0};
}

// A folder holding one of each kind of entry that a path from outside may name.
class FileCalls : public ::testing::Test {
protected:
    // Calls with a leading :: go to the system itself, because the plain names inside glim::sys
    // are the wrappers under test. Link targets are relative, so they resolve from the folder that
    // holds the link, and a link may be made to a name that does not exist.
    void SetUp() override {
        directory_.write("file", "contents");
        std::filesystem::create_directory(directory_.path("folder"));
        ASSERT_EQ(::symlink("file", directory_.path("link").c_str()), 0);
        ASSERT_EQ(::symlink("missing", directory_.path("dangling").c_str()), 0);
        directory_.write("unreadable", "secret");
        // With no permission bits even the owner cannot open it, though its entry can still be
        // listed and described.
        ASSERT_EQ(::chmod(directory_.path("unreadable").c_str(), 0), 0);
    }

    std::string path(const std::string& name) const { return directory_.path(name); }

    testing::TemporaryDirectory directory_{"glim-calls"};
};

TEST_F(FileCalls, OpenGivesADescriptorOrTheCallAndErrno) {
    struct Case {
        const char* name;
        int flags;
        int error;
    };
    // The same link opens when followed and gives ELOOP under O_NOFOLLOW. In the last case the
    // file already exists, so O_EXCL refuses and nothing is created.
    const std::vector<Case> cases = {
        {"file", O_RDONLY | O_NOFOLLOW, 0},
        {"link", O_RDONLY, 0},
        {"link", O_RDONLY | O_NOFOLLOW, ELOOP},
        {"dangling", O_RDONLY, ENOENT},
        {"missing", O_RDONLY, ENOENT},
        {"folder", O_RDONLY | O_DIRECTORY, 0},
        {"file", O_RDONLY | O_DIRECTORY, ENOTDIR},
        {"unreadable", O_RDONLY, EACCES},
        {"file", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
    };
    const testing::PermissionsEnforced enforced;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string at = path(testCase.name);
        EXPECT_EQ(failureOf([&] { open(at, testCase.flags | O_CLOEXEC); }),
                  (testCase.error == 0 ? std::pair<std::string, int>{"", 0}
                                       : std::pair<std::string, int>{"open", testCase.error}));
        // Cleared first so that an errno left by the throwing call above cannot pass for this
        // one's.
        errno = 0;
        const FileDescriptor tried = tryOpen(at, testCase.flags | O_CLOEXEC);
        EXPECT_EQ(tried.isOpen(), testCase.error == 0);
        if (!tried.isOpen()) {
            EXPECT_EQ(errno, testCase.error);
        }
    }
}

TEST_F(FileCalls, OpenatReachesNamesBelowAnOpenFolderOnly) {
    const FileDescriptor folder = open(directory_.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_TRUE(openat(folder, "file", O_RDONLY | O_NOFOLLOW | O_CLOEXEC).isOpen());
    EXPECT_EQ(failureOf([&] { openat(folder, "link", O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }),
              (std::pair<std::string, int>{"openat", ELOOP}));
    // Opened for writing alone, so the contents are read back through the path.
    const FileDescriptor made = openat(folder, "made", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    writeAll(made.get(), "new", "made");
    EXPECT_EQ(readFile(path("made"), 10), "new");
    // Removes the name while the file is still open; the name is free at once, which lets mkdirat
    // reuse it below.
    unlinkat(folder, "made");
    EXPECT_FALSE(entryExists(path("made")));
    EXPECT_EQ(failureOf([&] { unlinkat(folder, "made"); }),
              (std::pair<std::string, int>{"unlinkat", ENOENT}));

    mkdirat(folder, "made", 0700);
    EXPECT_EQ(lstatAt(folder, "made")->type, FileType::directory);
    EXPECT_EQ(failureOf([&] { mkdirat(folder, "made", 0700); }),
              (std::pair<std::string, int>{"mkdirat", EEXIST}));
    EXPECT_EQ(lstatAt(folder, "link")->type, FileType::symlink);
    // A missing name is an ordinary answer and gives nullopt, whereas a bad folder descriptor
    // throws.
    EXPECT_EQ(lstatAt(folder, "missing"), std::nullopt);
    EXPECT_EQ(failureOf([&] { lstatAt(FileDescriptor(), "file"); }),
              (std::pair<std::string, int>{"fstatat", EBADF}));
}

TEST_F(FileCalls, ReadsComeWholeOrShortOnlyAtTheEnd) {
    const FileDescriptor file = open(path("file"), O_RDONLY | O_CLOEXEC);
    std::string buffer(20, '\0');
    // The file holds the 8 bytes "contents". Three are taken here, so the next request for 20
    // comes back short with the remaining 5, and a read at the end gives 0.
    EXPECT_EQ(readUntilFilled(file, buffer.data(), 3, "file"), 3u);
    EXPECT_EQ(buffer.substr(0, 3), "con");
    EXPECT_EQ(readUntilFilled(file, buffer.data(), buffer.size(), "file"), 5u);
    EXPECT_EQ(buffer.substr(0, 5), "tents");
    EXPECT_EQ(read(file, buffer.data(), buffer.size(), "file"), 0u);
    // Positioned reads take their own offset, so it does not matter that the descriptor already
    // stands at the end. From 4 comes "ents", from 5 the 3 bytes "nts".
    EXPECT_EQ(pread(file, buffer.data(), 4, 4, "file"), 4u);
    EXPECT_EQ(buffer.substr(0, 4), "ents");
    EXPECT_EQ(tryPread(file, buffer.data(), buffer.size(), 5), 3u);
    EXPECT_EQ(buffer.substr(0, 3), "nts");
    // 0 means the end of the file; a failure gives nullopt, as the folder shows below.
    EXPECT_EQ(tryPread(file, buffer.data(), buffer.size(), 8), 0u);

    const FileDescriptor folder = open(directory_.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(failureOf([&] { read(folder, buffer.data(), buffer.size(), "folder"); }),
              (std::pair<std::string, int>{"read", EISDIR}));
    errno = 0;
    EXPECT_EQ(tryPread(folder, buffer.data(), buffer.size(), 0), std::nullopt);
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(FileCalls, WriteAllWritesEveryByteOrSaysWhyNot) {
    // Not const, because close() takes the descriptor by move.
    FileDescriptor file = open(path("written"), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string large(1 << 20, 'x');
    writeAll(file.get(), large, "written");
    EXPECT_TRUE(tryWriteAll(file.get(), "tail"));
    fsync(file, "written");
    close(std::move(file), "written");
    // The size argument, 2097152, leaves room for the 1048580 bytes written.
    EXPECT_EQ(readFile(path("written"), 2 << 20), large + "tail");

    const FileDescriptor readOnly = open(path("file"), O_RDONLY | O_CLOEXEC);
    errno = 0;
    EXPECT_FALSE(tryWriteAll(readOnly.get(), "x"));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(failureOf([&] { writeAll(readOnly.get(), "x", "file"); }),
              (std::pair<std::string, int>{"write", EBADF}));
    // Linux refuses even a zero-byte write on a read-only descriptor, so empty text must succeed
    // without a write call.
    EXPECT_TRUE(tryWriteAll(readOnly.get(), ""));
}

TEST_F(FileCalls, FstatDescribesWhatTheDescriptorNames) {
    // The open follows the link, so the descriptor names the target: a regular file of 8 bytes
    // with the inode of "file".
    const FileDescriptor file = open(path("link"), O_RDONLY | O_CLOEXEC);
    const PathInfo info = fstat(file, "link");
    EXPECT_EQ(info.type, FileType::regular);
    EXPECT_EQ(info.size, 8u);
    EXPECT_EQ(info.uid, ::geteuid());
    EXPECT_EQ(info.inode, lstat(path("file"))->inode);
    // The temporary descriptor lives to the end of the full expression, so it is still open during
    // the call.
    EXPECT_EQ(fstat(open(directory_.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "folder").type,
              FileType::directory);
    EXPECT_EQ(failureOf([&] { fstat(FileDescriptor(), "closed"); }),
              (std::pair<std::string, int>{"fstat", EBADF}));
    EXPECT_EQ(fstatIfAny(file), info);
    errno = 0;
    EXPECT_EQ(fstatIfAny(FileDescriptor()), std::nullopt);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(FileCalls, StatIfAnyGivesNothingWhereTheThrowingOnesWouldThrowOrFindNothing) {
    struct Case {
        const char* name;
        std::optional<FileType> throughLinks;
        std::optional<FileType> itself;
    };
    const std::vector<Case> cases = {
        {"file", FileType::regular, FileType::regular}, {"link", FileType::regular, FileType::symlink},
        {"dangling", std::nullopt, FileType::symlink},  {"folder", FileType::directory, FileType::directory},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::optional<PathInfo> followed = statIfAny(path(testCase.name));
        const std::optional<PathInfo> itself = lstatIfAny(path(testCase.name));
        // Reduces each result to its type, keeping nullopt, so that the table can hold types
        // alone.
        EXPECT_EQ(followed ? std::optional(followed->type) : std::nullopt, testCase.throughLinks);
        EXPECT_EQ(itself ? std::optional(itself->type) : std::nullopt, testCase.itself);
        // For present, dangling and missing names the throwing forms agree, nullopt included. They
        // differ when the answer cannot be found out, as in the closed folder below.
        EXPECT_EQ(followed, stat(path(testCase.name)));
        EXPECT_EQ(itself, lstat(path(testCase.name)));
    }
    EXPECT_EQ(statIfAny(path("file"))->size, 8u);

    const std::string closed = path("closed");
    std::filesystem::create_directory(closed);
    // The entry must be made before the folder loses its bits, since afterwards nothing inside can
    // be reached.
    directory_.write("closed/inside", "");
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    const testing::PermissionsEnforced enforced;
    errno = 0;
    EXPECT_EQ(statIfAny(closed + "/inside"), std::nullopt);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(lstatIfAny(closed + "/inside"), std::nullopt);
    // Being barred from looking is not the same as finding nothing, so the throwing form raises
    // EACCES here.
    EXPECT_EQ(failureOf([&] { stat(closed + "/inside"); }), (std::pair<std::string, int>{"stat", EACCES}));
}

TEST_F(FileCalls, NamedCallsMakeAndRemoveEntries) {
    mkdir(path("made"), 0700);
    EXPECT_EQ(lstat(path("made"))->type, FileType::directory);
    EXPECT_EQ(failureOf([&] { mkdir(path("made"), 0700); }), (std::pair<std::string, int>{"mkdir", EEXIST}));
    // The umask can trim the mode given to mkdir but not the one given to chmod, so the exact bits
    // are checked after this call.
    chmod(path("made"), 0750);
    EXPECT_EQ(lstat(path("made"))->permissions, 0750u);
    EXPECT_EQ(failureOf([&] { chmod(path("missing"), 0700); }),
              (std::pair<std::string, int>{"chmod", ENOENT}));

    symlink("file", path("second-link"));
    // The link's text comes back as it was stored, not resolved to a full path.
    EXPECT_EQ(readlink(path("second-link")), "file");
    EXPECT_EQ(failureOf([&] { symlink("file", path("second-link")); }),
              (std::pair<std::string, int>{"symlink", EEXIST}));

    rename(path("second-link"), path("moved-link"));
    EXPECT_EQ(lstat(path("moved-link"))->type, FileType::symlink);
    EXPECT_EQ(failureOf([&] { rename(path("second-link"), path("again")); }),
              (std::pair<std::string, int>{"rename", ENOENT}));

    // Removes the link itself, and the next check sees that its target is still there.
    unlink(path("moved-link"));
    EXPECT_EQ(lstat(path("file"))->type, FileType::regular);
    EXPECT_EQ(failureOf([&] { unlink(path("moved-link")); }),
              (std::pair<std::string, int>{"unlink", ENOENT}));
    // Linux answers EISDIR when asked to unlink a directory.
    EXPECT_EQ(failureOf([&] { unlink(path("folder")); }), (std::pair<std::string, int>{"unlink", EISDIR}));
}

// The result tells whether the name is free afterwards, so a missing entry counts as success. A
// folder is refused, stays in place and leaves EISDIR in errno. The cases share one folder, so
// what one removes is gone for the next.
TEST_F(FileCalls, RemoveIfPresentTakesALinkItselfAndCountsNothingAsRemoved) {
    struct Case {
        const char* name;
        bool removed;
        bool entryLeft;
    };
    const std::vector<Case> cases = {
        {"link", true, false},   {"dangling", true, false}, {"missing", true, false},
        {"folder", false, true}, {"file", true, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(removeIfPresent(path(testCase.name)), testCase.removed);
        EXPECT_EQ(entryExists(path(testCase.name)), testCase.entryLeft);
    }
    errno = 0;
    EXPECT_FALSE(removeIfPresent(path("folder")));
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(FileCalls, ListingNamesEveryEntryButTheDots) {
    // The matcher is exact, so a "." or ".." in the result would fail it.
    EXPECT_THAT(listDirectory(directory_.path()),
                UnorderedElementsAre("file", "folder", "link", "dangling", "unreadable"));
    // A nullopt becomes an empty list here, which fails the match instead of being dereferenced.
    EXPECT_THAT(listDirectoryIfAny(directory_.path()).value_or(std::vector<std::string>{}),
                UnorderedElementsAre("file", "folder", "link", "dangling", "unreadable"));
    // An empty folder gives an empty list, which stays distinct from the nullopt of a folder that
    // cannot be opened.
    EXPECT_THAT(listDirectory(path("folder")), ::testing::IsEmpty());
    EXPECT_EQ(failureOf([&] { listDirectory(path("missing")); }),
              (std::pair<std::string, int>{"opendir", ENOENT}));
    EXPECT_EQ(failureOf([&] { listDirectory(path("file")); }),
              (std::pair<std::string, int>{"opendir", ENOTDIR}));
    errno = 0;
    EXPECT_EQ(listDirectoryIfAny(path("missing")), std::nullopt);
    EXPECT_EQ(errno, ENOENT);

    const std::string folderLink = path("folder-link");
    ASSERT_EQ(::symlink("folder", folderLink.c_str()), 0);
    directory_.write("folder/inner", "");
    // The listing follows a link to a folder and names what is inside the target.
    EXPECT_THAT(listDirectory(folderLink), ::testing::ElementsAre("inner"));
}

TEST_F(FileCalls, AFolderThatCannotBeReadIsNotListed) {
    const std::string closed = path("closed");
    std::filesystem::create_directory(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    const testing::PermissionsEnforced enforced;
    EXPECT_EQ(failureOf([&] { listDirectory(closed); }), (std::pair<std::string, int>{"opendir", EACCES}));
    EXPECT_EQ(listDirectoryIfAny(closed), std::nullopt);
}

TEST_F(FileCalls, ExistsHasTwoMeaningsNamedApart) {
    struct Case {
        const char* name;
        bool entry;
        bool throughLinks;
        bool executable;
    };
    // The execute bit is set on the target, and "link" counts as executable through it. A folder
    // has search bits of the same kind but is no executable file.
    ASSERT_EQ(::chmod(path("file").c_str(), 0700), 0);
    directory_.write("plain", "");
    // "dangling" tells the two meanings apart: the entry is there, but nothing is at the end of
    // it. "file/below" runs through a regular file and counts as absent rather than as an error.
    const std::vector<Case> cases = {
        {"file", true, true, true},          {"link", true, true, true},   {"dangling", true, false, false},
        {"folder", true, true, false},       {"plain", true, true, false}, {"missing", false, false, false},
        {"file/below", false, false, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(entryExists(path(testCase.name)), testCase.entry);
        EXPECT_EQ(existsThroughLinks(path(testCase.name)), testCase.throughLinks);
        EXPECT_EQ(isExecutableFile(path(testCase.name)), testCase.executable);
    }
    EXPECT_FALSE(entryExists(""));
    EXPECT_FALSE(existsThroughLinks(""));
}

TEST_F(FileCalls, WhatCannotBeSearchedExistsForNeitherMeaning) {
    const std::string closed = path("closed");
    std::filesystem::create_directory(closed);
    directory_.write("closed/inside", "");
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    const testing::PermissionsEnforced enforced;
    EXPECT_FALSE(entryExists(closed + "/inside"));
    EXPECT_FALSE(existsThroughLinks(closed + "/inside"));
    // Looking up the folder's own entry needs search permission on its parent, not on the folder
    // itself.
    EXPECT_TRUE(entryExists(closed));
}

TEST_F(FileCalls, TheChangeTimeMovesWhereTheModificationTimeIsSetBack) {
    // The first time is for access, the second for modification. They differ by 5 nanoseconds, so
    // the exact count below catches both a swapped field and lost precision.
    const timespec longAgo[2] = {{.tv_sec = 1'000'000'000, .tv_nsec = 0},
                                 {.tv_sec = 1'000'000'000, .tv_nsec = 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("file").c_str(), longAgo, 0), 0);
    const PathInfo info = *lstat(path("file"));
    const auto since = [](std::chrono::system_clock::time_point time) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    };
    EXPECT_EQ(since(info.modificationTime), 1'000'000'000'000'000'005);
    // The kernel sets the change time to the present on this call and offers no way to choose it,
    // so it stays years ahead of the 2001 modification time.
    EXPECT_GT(info.changeTime, info.modificationTime + std::chrono::hours(24 * 365));
}

TEST_F(FileCalls, AccessIsJudgedAsAnOpenWouldBe) {
    struct Case {
        const char* name;
        int mode;
        bool allowed;
        int error;
    };
    ASSERT_EQ(::chmod(path("file").c_str(), 0600), 0);
    const std::vector<Case> cases = {
        {"file", R_OK | W_OK, true, 0},       {"link", R_OK, true, 0},
        {"file", X_OK, false, EACCES},        {"folder", W_OK | X_OK, true, 0},
        {"unreadable", R_OK, false, EACCES},  {"dangling", R_OK, false, ENOENT},
        {"file/below", R_OK, false, ENOTDIR},
    };
    const testing::PermissionsEnforced enforced;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Success must leave errno at 0 as well, which the table states for the allowed cases.
        errno = 0;
        EXPECT_EQ(access(path(testCase.name), testCase.mode), testCase.allowed);
        EXPECT_EQ(errno, testCase.error);
    }
}

TEST_F(FileCalls, RealpathIfAnyResolvesOrSaysWhyNot) {
    // The expected value is resolved too, because the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(realpathIfAny(path("folder/../link")), realpath(path("file")));
    errno = 0;
    EXPECT_EQ(realpathIfAny(path("dangling")), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(failureOf([&] { realpath(path("dangling")); }),
              (std::pair<std::string, int>{"realpath", ENOENT}));
}

TEST_F(FileCalls, APrivateFolderIsOursWithNoBitsForOthers) {
    struct Case {
        const char* name;
        mode_t mode;
        bool isPrivate;
    };
    // The owner's bits may vary, as 0500 shows, but one bit for the group (0710) or for others
    // (0701) is enough to fail. A regular file fails whatever its mode.
    const std::vector<Case> cases = {
        {"folder", 0700, true},  {"folder", 0500, true}, {"folder", 0710, false},
        {"folder", 0701, false}, {"file", 0600, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << testCase.name << " " << std::oct << testCase.mode);
        ASSERT_EQ(::chmod(path(testCase.name).c_str(), testCase.mode), 0);
        EXPECT_EQ(isOwnPrivateFolder(*lstat(path(testCase.name))), testCase.isPrivate);
    }
    // The loop left the folder at 0701, so it is made private again before the link is tried.
    ASSERT_EQ(::chmod(path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("folder", path("folder link").c_str()), 0);
    // The verdict depends on which entry was described: lstat gives the link, which is no folder,
    // while stat gives the private folder behind it.
    EXPECT_FALSE(isOwnPrivateFolder(*lstat(path("folder link"))));
    EXPECT_TRUE(isOwnPrivateFolder(*stat(path("folder link"))));
}

}  // namespace
}  // namespace glim::sys
