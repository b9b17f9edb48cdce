#include "GlimCore/Rules/ApprovalRuleContext.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Risk/ResolvedPath.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

// The path of a file URL with symbolic links, "." and ".." resolved.
std::optional<std::string> resolvedLocalPath(const sys::Url& url) {
    if (url.scheme != "file") return std::nullopt;
    const std::optional<std::string> path = sys::pathFromFileURL(url.text());
    if (!path) return std::nullopt;
    std::optional<ResolvedPath> resolved = resolvePath(*path);
    if (!resolved) return std::nullopt;
    return std::move(resolved->path);
}

bool resolvesAndReportsShellCommands(const std::optional<AdapterCapabilities>& capabilities) {
    return capabilities && capabilities->resolvesApprovals &&
           capabilities->reportsShellApprovalCommands == true;
}

}  // namespace

std::optional<ApprovalRuleContext> ApprovalRuleContext::forRequest(
    const ApprovalRequest& request, const Agent* agent,
    const std::optional<AdapterCapabilities>& capabilities, const RiskClassifier& classifier) {
    if (!request.answerable || !resolvesAndReportsShellCommands(capabilities)) return std::nullopt;
    if (!request.shellCommand || *request.shellCommand != request.operation) return std::nullopt;
    // A shortened operation stands for a longer command than the one a rule would name, and a
    // withheld one-tap approval makes the request destructive.
    if (request.classifiedOperation && *request.classifiedOperation != *request.shellCommand)
        return std::nullopt;
    if (request.oneTapWithheld) return std::nullopt;

    std::optional<RuleCommand> command = RuleCommand::normalized(*request.shellCommand);
    if (!command) return std::nullopt;
    if (!request.filePaths.empty() || (request.proposedChanges && !request.proposedChanges->empty()))
        return std::nullopt;
    if (!agent || !agent->info.repositoryRoot || !request.whereToGo) return std::nullopt;
    // Judged from the request's own directory and from the session's, as the queue may judge it:
    // a relative name can lead to a secret through a link from either.
    for (const sys::Url& directory : {request.whereToGo->workingDirectory, agent->info.workingDirectory}) {
        if (classifier.risk(request, capabilities, directory, agent->info.repositoryRoot) ==
            OperationRisk::destructive)
            return std::nullopt;
    }

    const std::optional<std::string> root = resolvedLocalPath(*agent->info.repositoryRoot);
    if (!root) return std::nullopt;
    const std::optional<std::string> workingDirectory =
        resolvedLocalPath(request.whereToGo->workingDirectory);
    if (!workingDirectory || !sys::isPathInside(*workingDirectory, *root)) return std::nullopt;
    std::optional<std::string> repository = sys::canonicalFileURLText(*root);
    if (!repository) return std::nullopt;

    return ApprovalRuleContext{
        .repository = std::move(*repository),
        .harness = request.session.harness,
        .command = std::move(*command),
    };
}

}  // namespace glim
