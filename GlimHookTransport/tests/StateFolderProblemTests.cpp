/*
 * Checks the diagnosis of a state folder that adapters could not use, and the sentence that
 * explains it to the user. The first test builds real files, folders and links in a temporary
 * directory and compares what find returns with the whole expected problem, or with none. The
 * second needs a folder that refuses writes and is skipped where none can be made. The third
 * builds problems by hand and compares their descriptions word for word, so it touches no files.
 */
#include "GlimHookTransport/Setup/StateFolderProblem.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/UnwritableFolder.hpp"

namespace glim::hooks {
namespace {

namespace fs = std::filesystem;
using Kind = StateFolderProblem::Kind;

// A socket path of exactly `bytes` bytes inside `folder`.
std::string socketOfLength(const std::string& folder, std::size_t bytes) {
    // For a folder path of 20 bytes and a wanted 103, the name gets 82 letters: 20 + 1 + 82 = 103.
    // `bytes` must be greater than the folder's length, or the unsigned subtraction wraps around
    // to a huge count.
    return folder + "/" + std::string(bytes - folder.size() - 1, 's');
}

TEST(StateFolderProblem, NamesWhatStopsTheAdaptersFromUsingTheFolder) {
    const glim::testing::TemporaryDirectory home("glim-state-folder");
    fs::create_directories(home.path("fine"));
    // Nothing creates "nowhere", which is what keeps this link dangling.
    fs::create_directory_symlink(home.path("nowhere"), home.path("dangling"));
    fs::create_directory_symlink(home.path("fine"), home.path("linked"));
    // The temporary stream closes at the end of the statement, so the file is complete before find
    // looks at it.
    std::ofstream(home.path("file")) << "x";
    const std::string fine = home.path("fine");
    struct Case {
        std::string name;
        std::string folder;
        std::vector<std::string> sockets;
        std::optional<StateFolderProblem> expected;
    };
    // A problem carries the folder as it was asked for, then the detail. For a dangling link the
    // detail is the missing target; for a folder below a file or a dangling link it is the
    // ancestor in the way, and the kind is notAFolder in both cases. A socket path of 103 bytes
    // fits and one of 104 does not; when both 104 and 110 are too long, the 110-byte one is named.
    // Sockets outside the folder do not count against it, however long.
    const std::vector<Case> cases = {
        {"an existing folder", fine, {fine + "/claude-code.sock"}, std::nullopt},
        {"a folder still to be made", home.path("new/state"), {}, std::nullopt},
        {"a link to a folder", home.path("linked"), {}, std::nullopt},
        {"a dangling link",
         home.path("dangling"),
         {},
         StateFolderProblem{Kind::danglingLink, home.path("dangling"), home.path("nowhere")}},
        {"a regular file",
         home.path("file"),
         {},
         StateFolderProblem{Kind::notAFolder, home.path("file"), home.path("file")}},
        {"a folder to be made under a regular file",
         home.path("file/state"),
         {},
         StateFolderProblem{Kind::notAFolder, home.path("file/state"), home.path("file")}},
        {"a folder to be made under a dangling link",
         home.path("dangling/state"),
         {},
         StateFolderProblem{Kind::notAFolder, home.path("dangling/state"), home.path("dangling")}},
        {"a socket of 103 bytes", fine, {socketOfLength(fine, 103)}, std::nullopt},
        {"sockets of 104 and 110 bytes",
         fine,
         {socketOfLength(fine, 104), socketOfLength(fine, 110)},
         StateFolderProblem{Kind::socketPathTooLong, fine, socketOfLength(fine, 110)}},
        {"a long socket configured elsewhere",
         fine,
         {socketOfLength(home.path("elsewhere"), 120)},
         std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(StateFolderProblem::find(test.folder, test.sockets), test.expected) << test.name;
}

TEST(StateFolderProblem, AFolderThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    const glim::testing::TemporaryDirectory home("glim-state-folder");
    const glim::testing::UnwritableFolder locked(home.path("locked"));
    // Not every system or user can be given a folder that refuses writes; the skip message carries
    // the reason.
    if (locked.failure()) GTEST_SKIP() << *locked.failure();
    // The second folder does not exist yet, so it is the unwritable parent that stops it. The
    // problem still has to name the folder that was asked for.
    for (const std::string& folder : {locked.path(), locked.path() + "/state"}) {
        const std::optional<StateFolderProblem> problem = StateFolderProblem::find(folder, {});
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(problem) << folder;
        EXPECT_EQ(problem->kind, Kind::notWritable) << folder;
        EXPECT_EQ(problem->folder, folder);
        // Root meets the immutable folder, anyone else the mode.
        EXPECT_TRUE(problem->detail == "Operation not permitted" || problem->detail == "Permission denied")
            << problem->detail;
    }
}

TEST(StateFolderProblem, TheSentenceNamesTheFolderAndWhatToChange) {
    // The advice that ends all four sentences, kept once so that they cannot drift apart.
    const std::string change =
        "set stateDirectoryPath in config.json (or GLIMAGENTS_STATE_DIR) to another folder.";
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        (StateFolderProblem{Kind::danglingLink, "/s", "/gone"}.description()),
        "The state folder /s is a symbolic link to /gone, which does not exist. Create that folder, or " +
            change);
    EXPECT_EQ((StateFolderProblem{Kind::notAFolder, "/f/s", "/f"}.description()),
              "The state folder /f/s cannot be made: /f is not a folder. Move it away, or " + change);
    EXPECT_EQ((StateFolderProblem{Kind::notWritable, "/s", "Permission denied"}.description()),
              "The state folder /s cannot be written (Permission denied). Make it writable, or " + change);
    // "/s/" is 3 bytes and the name 110, which gives the 113 bytes in the sentence. The count is
    // not passed in: description works it out from the path.
    const std::string socket = "/s/" + std::string(110, 'x');
    EXPECT_EQ(
        (StateFolderProblem{Kind::socketPathTooLong, "/s", socket}.description()),
        "The state folder /s is too long a path: its socket " + socket +
            " would be 113 bytes, and a socket path holds at most 103. Choose a shorter folder: " + change);
}

}  // namespace
}  // namespace glim::hooks
