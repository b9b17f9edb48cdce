#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/ApprovalFileViews/FileChangeCountsView.hpp"
#include "Tinyquarter/QueuePopover/RequestRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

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
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        addRequestBody(*column, {.item = testCase.item}, {});
        const auto* path = host.findChild<TextLabel*>("queue-request-path");
        EXPECT_EQ(path ? std::optional(path->text().toStdString()) : std::nullopt, testCase.path);
        const auto* counts = host.findChild<FileChangeCountsView*>("queue-request-counts");
        ASSERT_NE(counts, nullptr);
        std::vector<std::string> shown;
        for (const TextLabel* label : counts->labels()) shown.push_back(label->text().toStdString());
        EXPECT_EQ(shown, testCase.counts);
        EXPECT_EQ(column->indexOf(const_cast<FileChangeCountsView*>(counts)), column->count() - 1)
            << "counts come last";
    }
}

TEST(RequestRowFilesTest, AnApprovalWithoutFilesHasNoCounts) {
    glim::testing::qtApplication();
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    addRequestBody(*column, {.item = writing("ls", {}, {})}, {});
    EXPECT_EQ(host.findChild<FileChangeCountsView*>("queue-request-counts"), nullptr);
}

}  // namespace
}  // namespace glim::app
