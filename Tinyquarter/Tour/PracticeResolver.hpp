#pragma once

#include "GlimCore/Queue/ApprovalResolver.hpp"

namespace glim::app {

// Stands where the harnesses would in the tour's practice queue: a decision is taken and goes
// nowhere, and everything that would hand something to a harness is refused.
class PracticeResolver final : public ApprovalResolver {
public:
    explicit PracticeResolver(AdapterCapabilities supported) : supported_(supported) {}

    // What every practice harness can do, as the practice store registers them.
    static AdapterCapabilities practiceCapabilities();

    std::optional<AdapterCapabilities> capabilities(const HarnessID& harness) override;
    void resolve(const ApprovalDecision& decision, const ApprovalRequest& request) override;
    void answer(const InputRequest& request, const InputAnswer& answer) override;
    void decline(const InputRequest& request, const std::string& reason) override;
    bool canAnswer(const PendingRequest& request) override;
    void passThrough(const PendingRequest& request) override;

private:
    AdapterCapabilities supported_;
};

}  // namespace glim::app
