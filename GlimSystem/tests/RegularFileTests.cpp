/*
 * Checks how files are opened by path and read, using a temporary folder of regular files, links,
 * a FIFO and an unreadable file. RegularFile accepts regular files only and can refuse a final
 * link, while openLinkFree walks down from a root folder and refuses links along the way. Other
 * tests cover the warnings logged for unsuitable entries. Several tests swap the entry behind a
 * path after opening it, to show that reads stay with the file that was opened.
 */
#include "GlimSystem/Files/LinkFreeOpen.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

// A folder holding one of each kind of entry that a path from outside may name.
class OddEntries : public ::testing::Test {
protected:
    // Link targets are relative, so they resolve inside the temporary folder. A fatal failure here
    // keeps the test body from running on a half-built folder.
    void SetUp() override {
        directory_.write("file", "contents\n");
        std::filesystem::create_directory(directory_.path("folder"));
        directory_.write("folder/inner", "inner\n");
        ASSERT_EQ(::symlink("file", directory_.path("link").c_str()), 0);
        ASSERT_EQ(::symlink("folder", directory_.path("folder-link").c_str()), 0);
        ASSERT_EQ(::symlink("missing", directory_.path("dangling").c_str()), 0);
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait
        // forever. A test that hangs points to such an open.
        ASSERT_EQ(::mkfifo(directory_.path("fifo").c_str(), 0600), 0);
        directory_.write("unreadable", "secret\n");
        // The mode is dropped only after the contents are written, since mode 0 would also keep an
        // ordinary user from writing them.
        ASSERT_EQ(::chmod(directory_.path("unreadable").c_str(), 0), 0);
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own folder and may
    // replace or remove entries freely.
    testing::TemporaryDirectory directory_{"glim-regular"};
};

TEST_F(OddEntries, RegularFileOpensOnlyARegularFileAndRefusesAFinalLinkWhenAsked) {
    struct Case {
        const char* name;
        RegularFile::FinalLink finalLink;
        bool opens;
    };
    // The "link" pair differs only in the final link setting, so it isolates that choice.
    // Following does not widen what is accepted: a link to nothing still gives no file.
    const std::vector<Case> cases = {
        {"file", RegularFile::FinalLink::refuse, true},
        {"file", RegularFile::FinalLink::follow, true},
        {"link", RegularFile::FinalLink::follow, true},
        {"link", RegularFile::FinalLink::refuse, false},
        {"dangling", RegularFile::FinalLink::follow, false},
        {"folder", RegularFile::FinalLink::follow, false},
        {"fifo", RegularFile::FinalLink::follow, false},
        {"missing", RegularFile::FinalLink::follow, false},
        {"unreadable", RegularFile::FinalLink::follow, false},
    };
    // Mode 0 does not stop root from reading, so the "unreadable" case means something only where
    // permissions apply.
    const testing::PermissionsEnforced enforced;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::optional<RegularFile> file =
            RegularFile::open(directory_.path(testCase.name), testCase.finalLink);
        EXPECT_EQ(file.has_value(), testCase.opens);
        if (file) {
            // One text serves all cases that open, because "link" leads to "file".
            EXPECT_EQ(file->readAll(100), "contents\n");
        }
    }
    // An empty path gives no file, just like a missing one.
    EXPECT_FALSE(RegularFile::open("", RegularFile::FinalLink::follow));
}

// An entry that is there and never serves is said once however often it is opened; a missing or
// unreadable file, which may yet serve, is the caller's to tell.
TEST_F(OddEntries, RegularFileSaysOnceWhatIsThereAndNeverServes) {
    // Must exist before the first open, or the warnings of the early cases would be lost.
    const testing::CapturedLog log("files");
    struct Case {
        const char* name;
        RegularFile::FinalLink finalLink;
        std::optional<std::string> said;
    };
    const std::vector<Case> cases = {
        {"file", RegularFile::FinalLink::refuse, std::nullopt},
        {"fifo", RegularFile::FinalLink::follow, "is a named pipe, where a file is wanted"},
        {"folder", RegularFile::FinalLink::follow, "is a folder, where a file is wanted"},
        {"link", RegularFile::FinalLink::refuse, "is a symbolic link, which is not followed"},
        {"missing", RegularFile::FinalLink::follow, std::nullopt},
        {"dangling", RegularFile::FinalLink::follow, std::nullopt},
    };
    const testing::PermissionsEnforced enforced;
    std::vector<std::string> expected;
    for (const Case& testCase : cases) {
        // Two attempts against one expected message: a second warning for the same path would make
        // the counts below differ.
        for (int attempt = 0; attempt < 2; ++attempt)
            RegularFile::open(directory_.path(testCase.name), testCase.finalLink);
        if (testCase.said) expected.push_back(directory_.path(testCase.name) + " " + *testCase.said);
    }
    // A path of its own, since a path is said once in the whole process.
    ASSERT_EQ(::symlink("/dev/null", directory_.path("device").c_str()), 0);
    // The link is followed to /dev/null, so the message gives the kind of the target but the path
    // that was asked for.
    RegularFile::open(directory_.path("device"), RegularFile::FinalLink::follow);
    expected.push_back(directory_.path("device") + " is a device, where a file is wanted");
    const std::vector<std::string> said = log.messages(LogLevel::warning);
    // Fatal, because the loop below indexes both lists by the same position. The order matters
    // too: warnings must come in the order of the opens.
    ASSERT_EQ(said.size(), expected.size());
    // Only the start is compared, which leaves room for more text after the expected words.
    for (std::size_t index = 0; index < said.size(); ++index)
        EXPECT_TRUE(said[index].starts_with(expected[index])) << said[index];
}

TEST_F(OddEntries, RegularFileReadsWithinItsBoundsFromTheFileItOpened) {
    std::optional<RegularFile> file =
        RegularFile::open(directory_.path("file"), RegularFile::FinalLink::refuse);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->stamp().size, 9u);
    EXPECT_EQ(file->owner(), ::geteuid());
    // The bound is inclusive: the 9 bytes fit a limit of 9. With a limit of 8 the answer is
    // nullopt and not the first 8 bytes, so a caller can't mistake a cut file for a full one.
    EXPECT_EQ(file->readAll(9), "contents\n");
    EXPECT_EQ(file->readAll(8), std::nullopt);
    // Takes an offset and then a length: bytes 3 to 6 of "contents" are "tent". A range that runs
    // past the end is cut short, and one that starts past it gives an empty string, not nullopt.
    EXPECT_EQ(file->readAt(3, 4), "tent");
    EXPECT_EQ(file->readAt(7, 100), "s\n");
    EXPECT_EQ(file->readAt(100, 4), "");

    // A file put in its place is not the one read.
    ASSERT_EQ(::unlink(directory_.path("file").c_str()), 0);
    directory_.write("file", "replaced\n");
    // Unlinking removes the name only; the open file keeps the old contents alive. Opening the
    // path again would read "replaced".
    EXPECT_EQ(file->readAll(100), "contents\n");
}

TEST_F(OddEntries, OpenLinkFreeFollowsNoLinkOnTheWayNorAtTheEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        bool opens;
    };
    // The parts are names below the root, one for each level, and an empty list stands for the
    // root itself. A link is refused in the middle as well as at the end, even though
    // "folder-link" leads to a real folder holding "inner".
    const std::vector<Case> cases = {
        {"a file below the root", {"file"}, true},
        {"a file in a folder", {"folder", "inner"}, true},
        {"the root itself", {}, true},
        {"a final link", {"link"}, false},
        {"a link to a folder on the way", {"folder-link", "inner"}, false},
        {"a file where a folder belongs", {"file", "inner"}, false},
        {"a missing entry", {"missing"}, false},
        {"a dangling link", {"dangling"}, false},
        {"a FIFO opens at once for the caller to refuse", {"fifo"}, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(openLinkFree(directory_.path(), testCase.parts).isOpen(), testCase.opens);
    }
    const std::string rootLink = directory_.path("root-link");
    ASSERT_EQ(::symlink(directory_.path().c_str(), rootLink.c_str()), 0);
    // The root may not be a link either. The target exists and holds "file", so the link is the
    // only reason for the refusal.
    EXPECT_FALSE(openLinkFree(rootLink, {"file"}).isOpen());
}

TEST_F(OddEntries, RegularFileOpenedLinkFreeIsARegularFileReachedWithoutLinks) {
    const std::optional<RegularFile> inner =
        RegularFile::openLinkFree(directory_.path(), {"folder", "inner"});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->readAll(100), "inner\n");
    // The free openLinkFree does open this FIFO, so the refusal here comes from the added demand
    // for a regular file. The same demand rules out "folder".
    EXPECT_FALSE(RegularFile::openLinkFree(directory_.path(), {"fifo"}));
    EXPECT_FALSE(RegularFile::openLinkFree(directory_.path(), {"folder"}));
    EXPECT_FALSE(RegularFile::openLinkFree(directory_.path(), {"link"}));
    EXPECT_FALSE(RegularFile::openLinkFree(directory_.path(), {"folder-link", "inner"}));
}

TEST_F(OddEntries, NewestLineIsReadFromTheOpenFileEvenWhenThePathChanges) {
    directory_.write("lines", "one\ntwo\nthree\n");
    const std::optional<RegularFile> file =
        RegularFile::open(directory_.path("lines"), RegularFile::FinalLink::refuse);
    ASSERT_TRUE(file);
    ASSERT_EQ(::unlink(directory_.path("lines").c_str()), 0);
    // The path now leads to "file", whose only line starts with 'c'. Reading through the path
    // again could not produce the expected line.
    ASSERT_EQ(::symlink("file", directory_.path("lines").c_str()), 0);
    const auto startsWithT = [](std::string_view line) { return line.starts_with('t'); };
    // Both "two" and "three" pass the test, and the later one in the file wins.
    EXPECT_EQ(file->newestLine(1024, 4, startsWithT), "three");
}

}  // namespace
}  // namespace glim::sys
