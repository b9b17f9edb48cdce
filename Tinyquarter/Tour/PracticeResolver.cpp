/*
 * Takes the place of live harnesses for the practice queue. Approval decisions end in a resolve
 * that does nothing, while answering, declining or passing through throws an error naming the
 * request's harness.
 */
#include "Tinyquarter/Tour/PracticeResolver.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim::app {

// Approvals are switched on to match resolve, which accepts them; the capabilities set to false
// have nothing behind them in this class.
AdapterCapabilities PracticeResolver::practiceCapabilities() {
    AdapterCapabilities capabilities;
    capabilities.resolvesApprovals = true;
    capabilities.reportsApprovalRequests = true;
    capabilities.reportsShellApprovalCommands = true;
    capabilities.timingFidelity = TimingFidelity::lossy;
    capabilities.reportsToolOutcomes = false;
    capabilities.explainsScripts = false;
    capabilities.interruptsTurns = false;
    capabilities.supervisable = false;
    return capabilities;
}

// The id is ignored, so every harness gets the set given at construction.
std::optional<AdapterCapabilities> PracticeResolver::capabilities(const HarnessID&) {
    return supported_;
}

void PracticeResolver::resolve(const ApprovalDecision&, const ApprovalRequest&) {}

void PracticeResolver::answer(const InputRequest& request, const InputAnswer&) {
    throw AdapterError::resolutionUnavailable(request.session.harness);
}

void PracticeResolver::decline(const InputRequest& request, const std::string&) {
    throw AdapterError::resolutionUnavailable(request.session.harness);
}

// Agrees with answer, which throws for every input request.
bool PracticeResolver::canAnswer(const PendingRequest&) {
    return false;
}

void PracticeResolver::passThrough(const PendingRequest& request) {
    throw AdapterError::resolutionUnavailable(request.session().harness);
}

}  // namespace glim::app
