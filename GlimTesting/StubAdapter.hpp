#pragma once

#include <stop_token>
#include <utility>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"

namespace glim::testing {

// A harness that is available, has no sessions and an event stream that has already finished; a
// test's adapter adds its capabilities and whatever else it answers.
class StubAdapter : public HarnessAdapter {
public:
    explicit StubAdapter(HarnessIdentity identity) : identity_(std::move(identity)) {}

    HarnessIdentity identity() const override { return identity_; }
    AdapterAvailability availability(std::stop_token) override {
        return AdapterAvailability::available("ready");
    }
    std::vector<SessionInfo> existingSessions(std::stop_token) override { return {}; }
    AsyncStream<AgentEvent>::Stream start(std::stop_token) override {
        auto [stream, continuation] = AsyncStream<AgentEvent>::make();
        continuation.finish();
        return std::move(stream);
    }
    void stop(std::stop_token) override {}

private:
    const HarnessIdentity identity_;
};

}  // namespace glim::testing
