/*
 * Checks what a request row says about the files of an approval: an optional path line followed by
 * a line of counts. The helpers build a queue item for an edit or a read, lay out its body in a
 * temporary widget and collect the label texts by object name. Edits are summed from their
 * proposed changes, while reads are measured on disk, so the read test creates real files under a
 * temporary home and repository.
 */
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/ApprovalFileViews/FileChangeCountsView.hpp"
#include "Tinyquarter/ApprovalFileViews/ReadFilesSize.hpp"
#include "Tinyquarter/QueuePopover/RequestRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

ApprovalFileChange counted(const std::string& path, std::int64_t additions, std::int64_t deletions) {
    return {.path = path,
            .format = ApprovalFileChange::Format::diff,
            .preview = "+x",
            .additions = additions,
            .deletions = deletions,
            .note = {}};
}

// Paths and changes are passed separately, so a request can name a file for which no change is
// known.
QueueItem writing(const std::string& operation, const std::vector<std::string>& paths,
                  const std::vector<ApprovalFileChange>& changes) {
    ApprovalRequest request{
        .id = {"a1"},
        .session = {HarnessID{"claude-code"}, "s1"},
        .operation = operation,
        .toolName = "Edit",
        .filePaths = paths,
        .proposedChanges = changes,
        .requestedAt = Date{100},
        .whereToGo = SessionLocation{.workingDirectory = *sys::parseUrl("file:///work/app")}};
    return QueueItem{.request = PendingRequest{request},
                     .risk = OperationRisk::unclassified,
                     .files = {.reportsFilePaths = true, .reportsApprovalDiff = true},
                     .canResolveHere = true};
}

// What a request row's body says of its files: the path line, when there is one, and the counts.
struct FileLines {
    std::optional<std::string> path;
    std::vector<std::string> counts;
    // Stays false when the counts are missing, so the early return below fails this check as well.
    bool countsLast = false;
};

// The host owns the layout and the labels and destroys them on return, so the result holds copies
// of the texts and no widget pointers.
FileLines fileLines(const QueueItem& item) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    addRequestBody(*column, {.item = item}, {});
    FileLines lines;
    if (const auto* path = host.findChild<TextLabel*>("queue-request-path"))
        lines.path = path->text().toStdString();
    auto* counts = host.findChild<FileChangeCountsView*>("queue-request-counts");
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the next line leaves before the null pointer is used.
    EXPECT_NE(counts, nullptr);
    if (!counts) return lines;
    for (const TextLabel* label : counts->labels()) lines.counts.push_back(label->text().toStdString());
    lines.countsLast = column->indexOf(counts) == column->count() - 1;
    return lines;
}

// The request row's file lines: the path unless the operation names it, then the counts of
// every file.
TEST(RequestRowFilesTest, TheCountsOfEveryFileFollowThePathOrTheOperation) {
    glim::testing::qtApplication();
    struct Case {
        const char* name;
        QueueItem item;
        std::optional<std::string> path;
        std::vector<std::string> counts;
    };
    // Counts are added over the files: 3 + 5 additions and 1 + 0 deletions give +8 and −1, written
    // with a real minus sign. Only the first path is shown, relative to the working directory.
    // When one of two files has no change, a sum would look complete without being so, and the
    // size is called unavailable instead of +3.
    const std::vector<Case> cases = {
        {"two files",
         writing("Edit 2 files", {"/work/app/a.txt", "/work/app/b.txt"},
                 {counted("/work/app/a.txt", 3, 1), counted("/work/app/b.txt", 5, 0)}),
         "a.txt",
         {"2 files", "+8", "−1"}},
        {"the operation names the path",
         writing("Edit a.txt", {"/work/app/a.txt"}, {counted("/work/app/a.txt", 2, 2)}),
         std::nullopt,
         {"1 file", "+2", "−2"}},
        {"a file without a change",
         writing("Edit 2 files", {"/work/app/a.txt", "/work/app/b.txt"}, {counted("/work/app/a.txt", 3, 1)}),
         "a.txt",
         {"2 files", "size unavailable"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const FileLines shown = fileLines(testCase.item);
        EXPECT_EQ(shown.path, testCase.path);
        EXPECT_EQ(shown.counts, testCase.counts);
        EXPECT_TRUE(shown.countsLast) << "counts come last";
    }
}

// The operation is the path itself, as given. A path line therefore appears only when the row
// would write the path differently from the request.
QueueItem reading(const std::string& path, const std::string& workingDirectory, const std::string& root) {
    ApprovalRequest request{.id = {"r1"},
                            .session = {HarnessID{"claude-code"}, "s1"},
                            .operation = path,
                            .toolName = "Read",
                            .filePaths = {path},
                            .requestedAt = Date{100},
                            .whereToGo = SessionLocation{.workingDirectory = fileLocation(workingDirectory),
                                                         .repositoryRoot = fileLocation(root)}};
    return QueueItem{.request = PendingRequest{request},
                     .risk = OperationRisk::unclassified,
                     .files = {.reportsFilePaths = true, .reportsApprovalDiff = true, .onlyReads = true},
                     .canResolveHere = true};
}

void writeBytes(const std::string& path, std::size_t count) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the whole file is on
    // disk before anything measures it.
    std::ofstream(path) << std::string(count, 'x');
}

// A read names the size of what it would read, and a file in the home outside the repository is
// written from the home.
TEST(RequestRowFilesTest, AReadShowsTheSizeOfItsFileAndAPathInTheHomeFromTheHome) {
    glim::testing::qtApplication();
    const glim::testing::TemporaryDirectory folder;
    const std::string repo = folder.path("repo");
    const std::string home = folder.path("home");
    glim::testing::ScopedEnvironment environment;
    // Paths that start with ~ and the shortening to ~ now refer to the temporary home, which keeps
    // the machine's real home out of the test.
    environment.set("HOME", home);
    writeBytes(repo + "/notes.txt", 1536);
    writeBytes(home + "/.ssh/id_rsa", 411);
    writeBytes(repo + "/empty.txt", 0);
    std::filesystem::create_directories(repo + "/folder");
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> shownPath;  // none where the operation names it
        std::vector<std::string> counts;
    };
    // The absolute path into the home is shown as ~/.ssh/id_rsa, which the operation does not
    // contain, so it gets a line; asked for with the ~ already there, it does not. A relative path
    // is resolved against the repository. An empty file has a known size of 0 bytes, unlike a
    // missing file or a folder, which have none to report.
    const std::vector<Case> cases = {
        {"a file in the repository", repo + "/notes.txt", std::nullopt, {"1 file", "1.5 KB"}},
        {"a relative path", "notes.txt", std::nullopt, {"1 file", "1.5 KB"}},
        {"an empty file", repo + "/empty.txt", std::nullopt, {"1 file", "0 bytes"}},
        {"a key in the home", home + "/.ssh/id_rsa", "~/.ssh/id_rsa", {"1 file", "411 bytes"}},
        {"a key named from the home", "~/.ssh/id_rsa", std::nullopt, {"1 file", "411 bytes"}},
        {"a missing file", repo + "/gone.txt", std::nullopt, {"1 file", "size unavailable"}},
        {"a folder", repo + "/folder", std::nullopt, {"1 file", "size unavailable"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const FileLines shown = fileLines(reading(testCase.path, repo, repo));
        EXPECT_EQ(shown.path, testCase.shownPath);
        EXPECT_EQ(shown.counts, testCase.counts);
    }
    // A write's files are what it changes, not what they hold now.
    const std::vector<ApprovalFileChange> written = {{.path = repo + "/notes.txt",
                                                      .format = ApprovalFileChange::Format::diff,
                                                      .preview = std::nullopt,
                                                      .additions = std::nullopt,
                                                      .deletions = std::nullopt,
                                                      .note = "changed"}};
    // The file exists and holds 1536 bytes, so the missing size cannot come from a failed lookup.
    EXPECT_EQ(readFilesSize(written, fileLocation(repo)), std::nullopt);
}

TEST(RequestRowFilesTest, FileSizesReadInTheLargestUnitThatFits) {
    // The unit is chosen after rounding is taken into account: one byte less than a megabyte is
    // 1023.999 KB, which would read 1024.0 KB, so it becomes 1.0 MB. Terabytes are the largest
    // unit, so 5 << 50 bytes read 5120.0 TB. The LL suffix matters, since these shifts do not fit
    // a 32-bit int.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 bytes"},           {1, "1 byte"},         {1023, "1023 bytes"},
        {1024, "1.0 KB"},         {1536, "1.5 KB"},      {1024 * 1024 - 1, "1.0 MB"},
        {1024 * 1024, "1.0 MB"},  {5LL << 30, "5.0 GB"}, {3LL << 40, "3.0 TB"},
        {5LL << 50, "5120.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(fileSizeText(bytes), text) << bytes;
}

TEST(RequestRowFilesTest, AnApprovalWithoutFilesHasNoCounts) {
    glim::testing::qtApplication();
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    addRequestBody(*column, {.item = writing("ls", {}, {})}, {});
    // With neither paths nor changes the counts view is not created at all, rather than shown with
    // zero files.
    EXPECT_EQ(host.findChild<FileChangeCountsView*>("queue-request-counts"), nullptr);
}

}  // namespace
}  // namespace glim::app
