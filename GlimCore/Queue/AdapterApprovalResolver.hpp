#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Queue/ApprovalResolver.hpp"

namespace glim {

// The resolver of the running application: routes each call to the adapter of the request's
// harness. It holds nothing but the adapters and reads their capabilities at every call. A
// harness without an adapter, or whose adapter cannot take the call, gets
// AdapterError::resolutionUnavailable naming it, and nothing is sent; what an adapter throws
// passes through unchanged.
class AdapterApprovalResolver final : public ApprovalResolver {
public:
    // Keyed by each adapter's identity; of two with the same id the first is kept. Adapter calls
    // give up when `stopToken` fires.
    explicit AdapterApprovalResolver(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                                     std::stop_token stopToken = {});

    std::optional<AdapterCapabilities> capabilities(const HarnessID& harness) override;
    void resolve(const ApprovalDecision& decision, const ApprovalRequest& request) override;
    void answer(const InputRequest& request, const InputAnswer& answer) override;
    void decline(const InputRequest& request, const std::string& reason) override;
    bool canAnswer(const PendingRequest& request) override;
    // Needs only that the adapter can answer the request: passesThroughRequests governs whether
    // a session may be switched to pass-through, not a single hand-back.
    void passThrough(const PendingRequest& request) override;

private:
    HarnessAdapter* adapter(const HarnessID& harness) const;

    std::map<HarnessID, std::shared_ptr<HarnessAdapter>> adapters_;
    std::stop_token stopToken_;
};

}  // namespace glim
