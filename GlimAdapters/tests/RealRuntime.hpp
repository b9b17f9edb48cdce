#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"

namespace glim::adapters::testing {

// The runtime as the application runs it, on the catalogue's registry after our installer wrote
// Claude Code's hooks, with the approval queue and the owner-status controller from its own
// factories. The controller goes first and the runtime stops when it ends.
class RealRuntime {
public:
    explicit RealRuntime(const Configuration& configuration, bool watchEnabled = false)
        : runtime({.configuration = configuration, .watchEnabled = watchEnabled}),
          snapshots(runtime.store()->subscribe()) {
        const auto hooked = claude::ClaudeCodeAdapter::make(configuration, {});
        glim::testing::installHooks(*hooked);
        std::filesystem::create_directories(std::filesystem::path(hooked->settings().spoolPath).parent_path());
        std::ofstream(hooked->settings().spoolPath).flush();
        runtime.start(*AdapterCatalogue::registry());
        queue = runtime.makeApprovalQueue();
        owner = runtime.makeOwnerStatusController(queue);
        owner->restore();
    }
    RealRuntime(const RealRuntime&) = delete;
    RealRuntime& operator=(const RealRuntime&) = delete;

    // The runtime's own Claude Code adapter.
    std::shared_ptr<claude::ClaudeCodeAdapter> claudeCode() const {
        for (const auto& adapter : runtime.adapters())
            if (auto found = std::dynamic_pointer_cast<claude::ClaudeCodeAdapter>(adapter)) return found;
        return nullptr;
    }

    Runtime runtime;
    AsyncStream<Snapshot>::Stream snapshots;
    std::shared_ptr<ApprovalQueue> queue;
    std::shared_ptr<OwnerStatusController> owner;
};

}  // namespace glim::adapters::testing
