/*
 * Builds the file entries and operation text shown for a request from its approval and the flags
 * and findings stored with the row. The list form reduces the approval's paths to distinct ones
 * and builds one entry for each, which ends as a bare note, the proposed change as supplied, or a
 * masked copy. The operation text uses the same distinct paths, so its count agrees with the
 * entries listed when paths are reported.
 */
#include "GlimCore/Queue/QueueItemFiles.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "GlimCore/Secrets/SecretFilePreview.hpp"

namespace glim {
namespace {

// The views point into the approval's own strings, so the result must not outlive the approval.
std::vector<std::string_view> distinctPaths(const ApprovalRequest& approval) {
    std::vector<std::string_view> paths;
    std::set<std::string_view> seen;
    for (const std::string& path : approval.filePaths) {
        // insert reports false for a path already seen, so a, b, a yields a, b.
        if (seen.insert(path).second) paths.push_back(path);
    }
    return paths;
}

ApprovalFileChange withoutPreview(std::string_view path, std::string_view note) {
    return ApprovalFileChange{
        .path = std::string(path),
        .format = ApprovalFileChange::Format::diff,
        .preview = std::nullopt,
        .additions = std::nullopt,
        .deletions = std::nullopt,
        .note = std::string(note),
    };
}

// Only a finding for exactly this path counts, so one file's finding does not mask another's
// change; absent findings hide nothing.
bool hidesValuesOf(const std::optional<std::vector<RiskClassifier::Finding>>& findings,
                   std::string_view path) {
    return findings &&
           std::any_of(findings->begin(), findings->end(), [&](const RiskClassifier::Finding& finding) {
               return finding.hidesValues && finding.filePath == path;
           });
}

// Keeps the path, format and line counts; the change's own note is replaced by the masking note,
// which is longer for a diff. An absent preview stays absent.
ApprovalFileChange masked(const ApprovalFileChange& change) {
    std::string note = SecretFilePreview::note();
    if (change.format == ApprovalFileChange::Format::diff) note += SecretFilePreview::diffNoteContinuation;
    return ApprovalFileChange{
        .path = change.path,
        .format = change.format,
        .preview = change.preview ? std::optional(SecretFilePreview::mask(*change.preview, change.format))
                                  : std::nullopt,
        .additions = change.additions,
        .deletions = change.deletions,
        .note = std::move(note),
    };
}

}  // namespace

std::vector<ApprovalFileChange> fileChanges(const PendingRequest& request, const QueueItemFiles& files) {
    const ApprovalRequest* approval = request.approvalRequest();
    if (!approval || !files.reportsFilePaths) return {};
    std::vector<ApprovalFileChange> changes;
    for (std::string_view path : distinctPaths(*approval))
        changes.push_back(fileChange(request, files, path));
    return changes;
}

ApprovalFileChange fileChange(const PendingRequest& request, const QueueItemFiles& files,
                              std::string_view path) {
    // A read proposes no change, so no change is missing: the row says the file is only read.
    const std::string_view unsupplied = files.onlyReads ? onlyReadNote : noChangeForFileNote;
    // Tested before the proposed changes, so any that are present are ignored when the flag is
    // off.
    if (!files.reportsApprovalDiff)
        return withoutPreview(path, files.onlyReads ? onlyReadNote : noDiffFromAdapterNote);
    const ApprovalRequest* approval = request.approvalRequest();
    if (!approval || !approval->proposedChanges) return withoutPreview(path, unsupplied);
    const std::vector<ApprovalFileChange>& proposed = *approval->proposedChanges;
    // Paths are compared as plain text without normalising, so ./a does not match a.
    const auto change =
        std::find_if(proposed.begin(), proposed.end(),
                     [&](const ApprovalFileChange& candidate) { return candidate.path == path; });
    if (change == proposed.end()) return withoutPreview(path, unsupplied);
    if (!hidesValuesOf(files.fileRiskFindings, path)) return *change;
    return masked(*change);
}

bool hidesFileValues(const std::optional<std::vector<RiskClassifier::Finding>>& fileRiskFindings) {
    return fileRiskFindings &&
           std::any_of(fileRiskFindings->begin(), fileRiskFindings->end(),
                       [](const RiskClassifier::Finding& finding) { return finding.hidesValues; });
}

std::string displayOperation(const PendingRequest& request, const QueueItemFiles& files) {
    const ApprovalRequest* approval = request.approvalRequest();
    if (!approval) return {};
    // One hiding finding replaces the whole text: paths a, a, b with a finding on b give "Write 2
    // files".
    if (!hidesFileValues(files.fileRiskFindings)) return approval->operation;
    const std::size_t count = distinctPaths(*approval).size();
    return fmt::format("{} {} {}", files.onlyReads ? "Read" : "Write", count, count == 1 ? "file" : "files");
}

}  // namespace glim
