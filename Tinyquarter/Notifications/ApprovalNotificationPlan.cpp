/*
 * Works out which notifications should exist for a set of visible approvals, without posting any
 * or keeping state between calls. Plan::make gathers one Context per approval from the request,
 * its agent, its harness and the caller's assessment, then turns the contexts into single entries
 * or one summary. Identifiers are digests of approval ids, so the same approvals give the same
 * identifiers on each call, and the caller can compare sets of identifiers to learn what to add or
 * remove.
 */
#include "Tinyquarter/Notifications/ApprovalNotificationPlan.hpp"

#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Notifications/NotificationDigest.hpp"

#include <algorithm>
#include <filesystem>

namespace glim::app {
namespace {

using Plan = ApprovalNotificationPlan;

constexpr std::string_view allRepositories = "glimagents.all-repositories";

// The local path of a location, standardised; none when it is not a file URL.
std::optional<std::string> locationPath(const ApprovalRequest& request, const Agent* agent) {
    // A known agent decides alone: its repository root first, then its working directory. The
    // request's own location is used only when there is no agent.
    std::optional<sys::Url> location;
    if (agent != nullptr) {
        location = agent->info.repositoryRoot.value_or(agent->info.workingDirectory);
    } else if (request.whereToGo) {
        location = request.whereToGo->workingDirectory;
    }
    if (!location) return std::nullopt;
    const auto canonical = sys::canonicalFileURLText(location->text());
    if (!canonical) return std::nullopt;
    return sys::pathFromFileURL(*canonical);
}

// One finding that hides values is enough; an assessment without file findings hides nothing.
bool hidesValues(const RiskClassifier::Assessment& assessment) {
    if (!assessment.fileFindings) return false;
    return std::any_of(assessment.fileFindings->begin(), assessment.fileFindings->end(),
                       [](const RiskClassifier::Finding& finding) { return finding.hidesValues; });
}

const Agent* agentOf(const Snapshot& snapshot, const SessionID& session) {
    for (const auto& agent : snapshot.agents) {
        if (agent->id == session) return &*agent;
    }
    return nullptr;
}

}  // namespace

std::string_view categoryIdentifier(Plan::Category category) {
    switch (category) {
        case Plan::Category::actionable:
            return "glim.approval.actionable";
        case Plan::Category::viewOnly:
            return "glim.approval.view-only";
        case Plan::Category::summary:
            return "glim.approval.summary";
    }
    return {};
}

// Searches through categoryIdentifier instead of keeping a second table, so the two directions
// cannot drift apart. An unknown identifier gives none.
std::optional<Plan::Category> notificationCategory(std::string_view identifier) {
    for (const Plan::Category category :
         {Plan::Category::actionable, Plan::Category::viewOnly, Plan::Category::summary}) {
        if (categoryIdentifier(category) == identifier) return category;
    }
    return std::nullopt;
}

Plan::Context Plan::Context::make(const ApprovalRequest& request, const Agent* agent,
                                  const NotificationHarness* harness,
                                  const RiskClassifier::Assessment& assessment, double dwellSeconds) {
    const std::optional<std::string> path = locationPath(request, agent);
    // The name is the last part of the path: /work/glim gives glim, while / has no last part and
    // ends as "unknown repo" below.
    std::string name = path ? std::filesystem::path(*path).filename().string() : std::string{};
    // Deciding from the notification needs an answerable request, a known harness that resolves
    // approvals and a risk other than destructive; failing one of these, the entry is view-only.
    // When the assessment hides values, a fixed sentence replaces the operation text, so that text
    // does not appear in the notification. Without a path, the session's description groups the
    // entry.
    return Context{
        .request = request,
        .repositoryName = name.empty() ? "unknown repo" : std::move(name),
        .threadIdentifier = path.value_or(request.session.description()),
        .harnessName = harness != nullptr ? harness->displayName : request.session.harness.rawValue,
        .isActionable = request.answerable && harness != nullptr && harness->resolvesApprovals &&
                        assessment.risk != OperationRisk::destructive,
        .body = hidesValues(assessment) ? std::string(secretsBody) : request.operation,
        .deliverAt = request.requestedAt.advanced(dwellSeconds),
    };
}

// Only the approval's id enters the digest, so its identifier stays the same when the title, body
// or delivery time differ.
Plan::Entry Plan::Entry::make(const Context& context) {
    return Entry{
        .identifier =
            std::string(identifierPrefix) + "approval." + notificationDigest(context.request.id.rawValue),
        .title = context.harnessName + " \u00b7 " + context.repositoryName,
        .body = context.body,
        .threadIdentifier = context.threadIdentifier,
        .category = context.isActionable ? Category::actionable : Category::viewOnly,
        .approvalID = context.request.id,
        .deliverAt = context.deliverAt,
    };
}

Plan::Entry Plan::Entry::summary(const std::vector<Context>& contexts, Date now) {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    std::string thread = contexts.empty() ? std::string(allRepositories) : contexts.front().threadIdentifier;
    Date earliest = contexts.empty() ? now : contexts.front().deliverAt;
    for (const Context& context : contexts) {
        ids.push_back(context.request.id.rawValue);
        if (std::find(names.begin(), names.end(), context.repositoryName) == names.end()) {
            names.push_back(context.repositoryName);
        }
        // The summary keeps a repository's thread only while all contexts agree. Threads /a, /a,
        // /b end in the shared one, and it stays shared whatever follows.
        if (context.threadIdentifier != thread) thread = std::string(allRepositories);
        // The summary is due with its first approval: delivery times 30, 10 and 20 give 10.
        earliest = std::min(earliest, context.deliverAt);
    }
    // Sorting makes the digest independent of the order in which the approvals arrive: b, a, c and
    // c, b, a both join as a, b, c.
    std::sort(ids.begin(), ids.end());
    std::string joined;
    for (const std::string& id : ids) {
        // Comparing addresses finds the first element, which gets no separator before it. The
        // separator keeps the ids "ab" and "c" from joining to the same text as "a" and "bc".
        if (&id != &ids.front()) joined += '\x1f';
        joined += id;
    }
    std::string body = names.size() == 1 ? names.front() + " \u00b7 open the queue to review them."
                                         : "Across " + std::to_string(names.size()) +
                                               " repositories \u00b7 open the queue to review them.";
    return Entry{
        .identifier = std::string(identifierPrefix) + "summary." + notificationDigest(joined),
        .title = std::to_string(contexts.size()) + " approvals need you",
        .body = std::move(body),
        .threadIdentifier = std::move(thread),
        .category = Category::summary,
        .approvalID = std::nullopt,
        .deliverAt = earliest,
    };
}

Plan Plan::make(const Snapshot& visible, const NotificationHarnesses& harnesses,
                const NotificationAssessment& assess, double dwellSeconds) {
    // A negative dwell counts as zero, so no entry is due before its request was made.
    const double dwell = std::max(dwellSeconds, 0.0);
    std::vector<Context> contexts;
    for (const PendingRequest& pending : visible.pendingRequests()) {
        const ApprovalRequest* request = pending.approvalRequest();
        // Pending requests that are not approvals are left out here, so they do not count towards
        // the three that bring a summary.
        if (request == nullptr) continue;
        const Agent* agent = agentOf(visible, request->session);
        const auto found = harnesses.find(request->session.harness);
        const NotificationHarness* harness = found == harnesses.end() ? nullptr : &found->second;
        contexts.push_back(Context::make(*request, agent, harness, assess(*request, agent, harness), dwell));
    }
    Plan plan;
    // Two approvals give two entries, three give a single summary, and none gives an empty plan.
    if (contexts.size() >= 3) {
        plan.entries.push_back(Entry::summary(contexts, visible.generatedAt));
    } else {
        for (const Context& context : contexts) plan.entries.push_back(Entry::make(context));
    }
    return plan;
}

}  // namespace glim::app
