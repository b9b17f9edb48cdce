/*
 * Builds ready-made approval, question and history values for tests, so that a test spells out
 * just the fields it cares about. The defaults line up: an identifier made by historyID and a
 * pending request made by approvalRequest share harness "pi" and session "s1", so equal request
 * texts refer to the same approval. The functions hold no state, and times come from the caller.
 */
#pragma once

#include <optional>
#include <string>

#include "GlimCore/History/CompletedRequest.hpp"
#include "GlimCore/History/RequestRecord.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::testing {

inline RequestRecord::ID historyID(std::string request, std::string native = "s1") {
    return {{{"pi"}, std::move(native)}, {ApprovalID{std::move(request)}}};
}

// Without firstObservedAt the record counts as observed at the moment it blocked, so the two times
// are equal unless a test separates them.
inline RequestRecord historyRecord(const RequestRecord::ID& id, Date blockedAt,
                                   std::optional<Date> firstObservedAt = std::nullopt) {
    return RequestRecord{.id = id,
                         .harnessName = "pi",
                         .repository = std::nullopt,
                         .headline = "Approval request",
                         .risk = std::nullopt,
                         .blockedAt = blockedAt,
                         .firstObservedAt = firstObservedAt.value_or(blockedAt)};
}

inline CompletedRequest completedRecord(const RequestRecord::ID& id, Date completedAt,
                                        RequestOutcome outcome = RequestOutcome::approved,
                                        ResolutionRoute route = ResolutionRoute::owner) {
    // The request is dated 5 before its completion, so completedAt 100 gives blockedAt and
    // firstObservedAt 95.
    return CompletedRequest{.request = historyRecord(id, completedAt.advanced(-5)),
                            .completedAt = completedAt,
                            .outcome = outcome,
                            .route = route};
}

inline PendingRequest approvalRequest(const std::string& id, Date requestedAt, std::string operation = "ls",
                                      std::optional<std::string> summary = std::nullopt,
                                      std::vector<std::string> filePaths = {}) {
    return {ApprovalRequest{.id = {id},
                            .session = {{"pi"}, "s1"},
                            .operation = std::move(operation),
                            .summary = std::move(summary),
                            .filePaths = std::move(filePaths),
                            .requestedAt = requestedAt}};
}

// No questions are filled in, which suits tests that need just identity and time.
inline PendingRequest questionRequest(const std::string& id, Date requestedAt) {
    return {InputRequest{.id = {id}, .session = {{"pi"}, "s1"}, .requestedAt = requestedAt}};
}

}  // namespace glim::testing
