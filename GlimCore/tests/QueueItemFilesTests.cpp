/*
 * Checks what is shown for the files of an approval. fileChanges gives each path its supplied
 * change or a note on why there is none, and displayOperation gives the text of the operation.
 * Both read a QueueItemFiles, which says what the adapter reports, whether the request only reads
 * and what the risk check found. A finding with hidesValues set makes fileChanges mask the preview
 * of its file and displayOperation fall back to a count of files. Findings are mostly built by
 * hand here; one test takes them from RiskClassifier.
 */
#include "GlimCore/Queue/QueueItemFiles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GlimTesting/Urls.hpp"

namespace glim {
namespace {

using Finding = RiskClassifier::Finding;
using Format = ApprovalFileChange::Format;

const std::string maskedNote = "Secret values are hidden on the card. Review the original in the harness.";
// Extends maskedNote, so it has to stay below it: strings in one file are initialised from top to
// bottom.
const std::string maskedDiffNote =
    maskedNote + " Keys are also hidden because an excerpt may begin inside a value.";

// The two numbers are the same for each change made here, and masked entries are expected to carry
// them through.
ApprovalFileChange change(std::string path, Format format, std::optional<std::string> preview,
                          std::optional<std::string> note = std::nullopt) {
    return ApprovalFileChange{std::move(path), format, std::move(preview), 3, 1, std::move(note)};
}

// The operation contains a value itself, so a test can tell whether displayOperation passes the
// original text on.
PendingRequest approval(std::vector<std::string> filePaths,
                        std::optional<std::vector<ApprovalFileChange>> proposedChanges) {
    return PendingRequest{ApprovalRequest{
        .id = {"a1"},
        .session = {{"claude-code"}, "s1"},
        .operation = "Write .env: TOKEN=s3cr3t",
        .filePaths = std::move(filePaths),
        .proposedChanges = std::move(proposedChanges),
        .requestedAt = Date{10},
        .answerable = true,
    }};
}

PendingRequest question() {
    return PendingRequest{
        InputRequest{.id = {"q1"}, .session = {{"claude-code"}, "s1"}, .requestedAt = Date{10}}};
}

// path is used three times and therefore copied, not moved.
Finding secretsFinding(std::string path) {
    return Finding{.matched = path,
                   .reason = "writes a secrets or credentials file",
                   .filePath = path,
                   .hidesValues = true};
}

// Leaves hidesValues at its default, so this finding reports a risk without asking for anything to
// be masked.
Finding outsideFinding(std::string path) {
    return Finding{.matched = path, .reason = "writes outside the repository", .filePath = path};
}

// The entry expected for a path that has no usable change: format diff, no preview, no numbers and
// just the note.
ApprovalFileChange withoutPreview(std::string path, std::string note) {
    return ApprovalFileChange{std::move(path), Format::diff, std::nullopt,
                              std::nullopt,    std::nullopt, std::move(note)};
}

TEST(QueueItemFiles, OneEntryPerDistinctPathInFirstSeenOrder) {
    const QueueItemFiles files{
        .reportsFilePaths = true, .reportsApprovalDiff = true, .fileRiskFindings = std::vector<Finding>{}};
    const ApprovalFileChange forB = change("b", Format::diff, "+x", "supplied");
    // The approval's paths decide the entries: "a", "b", "a" gives one for "a" and one for "b", in
    // that order. The change for "c" is dropped because no path names it.
    const PendingRequest request = approval(
        {"a", "b", "a"}, std::vector{forB, change("c", Format::contents, "not named by the approval")});
    EXPECT_EQ(fileChanges(request, files),
              (std::vector{withoutPreview("a", "No proposed change was supplied for this file."), forB}));

    // The request names a file, but without reportsFilePaths the list stays empty.
    EXPECT_EQ(fileChanges(request, {.reportsFilePaths = false, .reportsApprovalDiff = true}),
              std::vector<ApprovalFileChange>{});
    EXPECT_EQ(fileChanges(question(), files), std::vector<ApprovalFileChange>{});
    EXPECT_EQ(fileChanges(approval({}, std::nullopt), files), std::vector<ApprovalFileChange>{});
}

TEST(QueueItemFiles, EntriesWithoutAChangeSayWhy) {
    const std::string noDiff = "This adapter does not supply proposed changes with approvals.";
    const std::string noChange = "No proposed change was supplied for this file.";
    const std::string onlyRead = "This file is only read, not changed.";
    struct Case {
        std::string name;
        PendingRequest request;
        bool reportsApprovalDiff;
        bool onlyReads;
        std::string note;
    };
    // The cases also fix which reason wins. A supplied change is ignored when the adapter is said
    // to report none, ".env" and "./.env" count as different paths because spellings are compared
    // as they stand, and a read gets its own note even where the adapter supplies no changes.
    const std::vector<Case> cases = {
        {"adapter supplies no changes", approval({".env"}, std::vector{change(".env", Format::diff, "+A=1")}),
         false, false, noDiff},
        {"no changes at all", approval({".env"}, std::nullopt), true, false, noChange},
        {"an empty list", approval({".env"}, std::vector<ApprovalFileChange>{}), true, false, noChange},
        {"only for another spelling", approval({".env"}, std::vector{change("./.env", Format::diff, "+A=1")}),
         true, false, noChange},
        // A read misses no change.
        {"a read", approval({".env"}, std::nullopt), true, true, onlyRead},
        {"a read where the adapter supplies no changes", approval({".env"}, std::nullopt), false, true,
         onlyRead},
    };
    for (const Case& c : cases) {
        // Each case carries a finding that hides values, yet with no preview to mask the entry
        // keeps the note that says why.
        const QueueItemFiles files{.reportsFilePaths = true,
                                   .reportsApprovalDiff = c.reportsApprovalDiff,
                                   .onlyReads = c.onlyReads,
                                   .fileRiskFindings = {{secretsFinding(".env")}}};
        EXPECT_EQ(fileChanges(c.request, files), std::vector{withoutPreview(".env", c.note)}) << c.name;
    }
}

TEST(QueueItemFiles, AValueHidingFindingMasksThatFileOnly) {
    // The last two changes have no value-hiding finding and must come back untouched, even though
    // one preview mentions a token and the other file has a finding of a different kind.
    const std::vector<ApprovalFileChange> supplied = {
        change(".env", Format::contents, "TOKEN=s3cr3t\nexport HOST=s3cr3t.example", "the harness's note"),
        change("keys.diff", Format::diff, "@@ -1 +1 @@\n-A=s3cr3t\n+A=s3cr3t2", "the harness's note"),
        change("secrets.json", Format::contents, std::nullopt, "too large"),
        change("src/app.js", Format::diff, "+const token = 1;"),
        change("../outside.txt", Format::contents, "shown as supplied"),
    };
    // Taken in the order of supplied, so each expected entry lines up with the change at the same
    // index.
    std::vector<std::string> paths;
    for (const ApprovalFileChange& c : supplied) paths.push_back(c.path);
    const QueueItemFiles files{
        .reportsFilePaths = true,
        .reportsApprovalDiff = true,
        .fileRiskFindings = {{secretsFinding(".env"), secretsFinding("keys.diff"),
                              secretsFinding("secrets.json"), outsideFinding("../outside.txt")}},
    };
    // In contents the key survives: "export HOST=s3cr3t.example" becomes "HOST=value hidden". In a
    // diff only the leading sign does, and the "@@" line is hidden whole. "secrets.json" has no
    // preview to mask, but its own note is still replaced.
    EXPECT_EQ(fileChanges(approval(paths, supplied), files),
              (std::vector{
                  ApprovalFileChange{".env", Format::contents, "TOKEN=value hidden\nHOST=value hidden", 3, 1,
                                     maskedNote},
                  ApprovalFileChange{"keys.diff", Format::diff, "value hidden\n-value hidden\n+value hidden",
                                     3, 1, maskedDiffNote},
                  ApprovalFileChange{"secrets.json", Format::contents, std::nullopt, 3, 1, maskedNote},
                  supplied[3],
                  supplied[4],
              }));

    // Without findings, or when the paths were not checked, nothing says to hide.
    for (const auto& findings :
         {std::optional<std::vector<Finding>>{}, std::optional(std::vector<Finding>{})}) {
        // An absent list means the paths were not checked and an empty one that nothing was found;
        // both leave the preview and the harness's note as supplied.
        const QueueItemFiles unchecked{
            .reportsFilePaths = true, .reportsApprovalDiff = true, .fileRiskFindings = findings};
        EXPECT_EQ(fileChange(approval(paths, supplied), unchecked, ".env"), supplied[0]);
    }
}

TEST(QueueItemFiles, TheClassifiersSecretsFindingKeepsAnEnvironmentFileOffTheCard) {
    // The quoted value runs over a line break, so its second line has no key and has to be hidden
    // whole.
    const PendingRequest request =
        approval({".env", "README.md"},
                 std::vector{change(".env", Format::contents, "API_KEY=\"s3cr3t\nmore s3cr3t\"")});
    // Uses the classifier's own findings, so the test also fails if the classifier stops marking
    // ".env" as a file whose values are hidden.
    const RiskClassifier::Assessment assessment =
        RiskClassifier().assess(*request.approvalRequest(), AdapterCapabilities{.reportsFilePaths = true},
                                testing::url("file:///home/dev/app"), testing::url("file:///home/dev/app"));
    const QueueItemFiles files{
        .reportsFilePaths = true, .reportsApprovalDiff = true, .fileRiskFindings = assessment.fileFindings};
    const std::vector<ApprovalFileChange> shown = fileChanges(request, files);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].preview, "API_KEY=value hidden\nvalue hidden");
    // "README.md" counts although no change was supplied for it.
    EXPECT_EQ(displayOperation(request, files), "Write 2 files");
}

TEST(QueueItemFiles, DisplayOperationCountsDistinctFilesWhenValuesAreHidden) {
    const std::vector<Finding> hiding = {secretsFinding(".env")};
    struct Case {
        PendingRequest request;
        std::optional<std::vector<Finding>> findings;
        std::string operation;
        bool onlyReads = false;
    };
    // Three paths with ".env" twice make 2 files, and the count covers all distinct files, not
    // just the one with the finding. Without a value-hiding finding the operation is shown as it
    // came, and a question has none, so its text is empty.
    const std::vector<Case> cases = {
        {approval({".env", "config.js", ".env"}, std::nullopt), hiding, "Write 2 files"},
        {approval({".env", ".env"}, std::nullopt), hiding, "Write 1 file"},
        {approval({".env"}, std::nullopt), {{outsideFinding(".env")}}, "Write .env: TOKEN=s3cr3t"},
        {approval({".env"}, std::nullopt), std::nullopt, "Write .env: TOKEN=s3cr3t"},
        {question(), hiding, ""},
        // A read changes nothing, yet its operation may still name what it looks for.
        {approval({".env"}, std::nullopt), hiding, "Read 1 file", true},
        {approval({".env", "a", "b"}, std::nullopt), hiding, "Read 3 files", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayOperation(c.request,
                                   QueueItemFiles{.onlyReads = c.onlyReads, .fileRiskFindings = c.findings}),
                  c.operation)
            << c.operation;
    }

    EXPECT_FALSE(hidesFileValues(std::nullopt));
    EXPECT_FALSE(hidesFileValues(std::vector<Finding>{}));
    EXPECT_FALSE(hidesFileValues(std::vector{outsideFinding("a")}));
    // One value-hiding finding is enough, wherever it stands in the list.
    EXPECT_TRUE(hidesFileValues(std::vector{outsideFinding("a"), secretsFinding("b")}));
}

}  // namespace
}  // namespace glim
