#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"

namespace glim {

// What a queue item knows of its request's files besides the request itself: the flags the
// queue takes from the adapter's capabilities and the per-file findings of the request's risk
// assessment.
struct QueueItemFiles {
    bool reportsFilePaths = false;     // the adapter reports the file paths of approvals
    bool reportsApprovalDiff = false;  // the adapter supplies proposed changes with approvals
    bool onlyReads = false;            // the request's tool only reads its files
    // Absent when the file paths were not checked.
    std::optional<std::vector<RiskClassifier::Finding>> fileRiskFindings{};

    bool operator==(const QueueItemFiles&) const = default;
};

inline constexpr std::string_view noDiffFromAdapterNote =
    "This adapter does not supply proposed changes with approvals.";
inline constexpr std::string_view noChangeForFileNote = "No proposed change was supplied for this file.";
inline constexpr std::string_view onlyReadNote = "This file is only read, not changed.";

// The changes the queue shows for a request: one per distinct file path of an approval, in
// first-seen order, whether or not the harness supplied a change for it. Empty for a question
// or when the adapter does not report file paths; a change for a path the approval does not
// name is never shown.
std::vector<ApprovalFileChange> fileChanges(const PendingRequest& request, const QueueItemFiles& files);

// The entry for one path: a note instead of a preview when the adapter supplies no changes or
// none was supplied for the path (that it is only read, for a tool that only reads), the first
// change for exactly that path otherwise, masked with SecretFilePreview when a finding for the
// path hides values.
ApprovalFileChange fileChange(const PendingRequest& request, const QueueItemFiles& files,
                              std::string_view path);

// Some file finding says its file may hold secrets.
bool hidesFileValues(const std::optional<std::vector<RiskClassifier::Finding>>& fileRiskFindings);

// What the queue shows as the operation: "Write 1 file" or "Write <n> files" (n distinct paths)
// when values are hidden, since the operation text may quote the content ("Read …" for a tool
// that only reads); else the approval's operation; empty for a question.
std::string displayOperation(const PendingRequest& request, const QueueItemFiles& files);

}  // namespace glim
