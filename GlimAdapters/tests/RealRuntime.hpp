#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/StreamWait.hpp"

namespace glim::adapters::testing {

// The runtime as the application runs it, on the catalogue's registry after our installer wrote
// Claude Code's hooks (or after `prepare` set up another harness), with the approval queue and
// the owner-status controller from its own factories. The controller goes first and the runtime
// stops when it ends.
class RealRuntime {
public:
    explicit RealRuntime(const Configuration& configuration, bool watchEnabled = false)
        : RealRuntime({.configuration = configuration, .watchEnabled = watchEnabled},
                      [&configuration] { installClaudeCodeHooks(configuration); }) {}
    RealRuntime(Runtime::Options options, const std::function<void()>& prepare)
        : runtime(std::move(options)), snapshots(runtime.store()->subscribe()) {
        prepare();
        runtime.start(*AdapterCatalogue::registry());
        queue = runtime.makeApprovalQueue();
        owner = runtime.makeOwnerStatusController(queue);
        owner->restore();
    }
    RealRuntime(const RealRuntime&) = delete;
    RealRuntime& operator=(const RealRuntime&) = delete;

    // The runtime's own adapter of that type.
    template <class Adapter>
    std::shared_ptr<Adapter> adapter() const {
        for (const auto& started : runtime.adapters())
            if (auto found = std::dynamic_pointer_cast<Adapter>(started)) return found;
        return nullptr;
    }
    std::shared_ptr<claude::ClaudeCodeAdapter> claudeCode() const {
        return adapter<claude::ClaudeCodeAdapter>();
    }

    // The first snapshot for which `done` holds, within `patience`.
    std::optional<Snapshot> snapshotWhere(const std::function<bool(const Snapshot&)>& done,
                                          std::chrono::milliseconds patience) {
        while (std::optional<Snapshot> snapshot = glim::testing::nextWithin(snapshots, patience))
            if (done(*snapshot)) return snapshot;
        return std::nullopt;
    }

    // What a harness blocked on one shell command shows: the one answerable approval, of the one
    // blocked session.
    static void expectOneShellApproval(const Snapshot& blocked, const std::string& command) {
        ASSERT_EQ(blocked.approvals.size(), 1u);
        const ApprovalRequest& approval = blocked.approvals.front();
        EXPECT_EQ(approval.toolName, "Bash");
        EXPECT_EQ(approval.shellCommand, command);
        EXPECT_TRUE(approval.answerable);
        EXPECT_EQ(blocked.blockedSessions(), std::set<SessionID>{approval.session});
    }

    Runtime runtime;
    AsyncStream<Snapshot>::Stream snapshots;
    std::shared_ptr<ApprovalQueue> queue;
    std::shared_ptr<OwnerStatusController> owner;

private:
    static void installClaudeCodeHooks(const Configuration& configuration) {
        const auto hooked = claude::ClaudeCodeAdapter::make(configuration, {});
        glim::testing::installHooks(*hooked);
        std::filesystem::create_directories(
            std::filesystem::path(hooked->settings().spoolPath).parent_path());
        std::ofstream(hooked->settings().spoolPath).flush();
    }
};

}  // namespace glim::adapters::testing
