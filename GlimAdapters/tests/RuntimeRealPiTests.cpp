/*
 * Starts a runtime with only pi enabled and then launches the real command line against it, so
 * that the runtime is up before pi has anything to report. Each test waits for the state it needs,
 * through the store or through the recorded events, acts through the runtime, and looks for the
 * effect in pi's output or in later events. The loops that wait on pi give up after 60 seconds and
 * leave a flag that the test asserts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GlimAdapterPi/tests/RealPi.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"

// The pinned pi CLI against the runtime the catalogue builds: the queue answers its gate and the
// runtime's interrupt route stops its turn.
namespace glim::adapters {
namespace {

using namespace std::chrono_literals;

class RuntimeWithRealPi : public pi::testing::RealPiRpcTest {
protected:
    // The runtime's event observer appends to `seen` while the test body reads it, so both sides
    // take this lock.
    std::mutex mutex;
    std::vector<AgentEvent> seen;

    // The observer captures this fixture, so the runtime must not outlive it; the tests keep it in
    // a local, which goes first.
    std::unique_ptr<Runtime> startRuntime() {
        Configuration configuration = this->configuration();
        configuration.enabledAdapters = {"pi"};
        auto runtime = std::make_unique<Runtime>(Runtime::Options{
            .configuration = configuration, .eventObserver = [this](const AgentEvent& event) {
                std::lock_guard lock(mutex);
                seen.push_back(event);
            }});
        EXPECT_TRUE(runtime->start(*AdapterCatalogue::registry()).empty());
        EXPECT_EQ(runtime->adapters().size(), 1u);
        // With pi the only adapter enabled, front() is the pi adapter. The extension is installed
        // from that running instance, not from a second one.
        pi::testing::installExtension(*std::dynamic_pointer_cast<pi::PiAdapter>(runtime->adapters().front()));
        return runtime;
    }
    std::vector<AgentEvent> events() {
        // Hands out a copy, so callers can walk the events without holding up the observer.
        std::lock_guard lock(mutex);
        return seen;
    }
};

TEST_F(RuntimeWithRealPi, TheQueueDeniesTheGatedCommand) {
    const auto runtime = startRuntime();
    auto snapshots = runtime->store()->subscribe();
    sys::Process pi = startPi({"-p", "RUN: rm -rf scratch"});
    const glim::testing::GiveUp giveUp(60s);
    bool pending = false;
    while (std::optional<Snapshot> snapshot = snapshots.next(giveUp.token())) {
        // The assignment keeps the last answer: if the wait is given up, `pending` stays false and
        // the assertion below fails.
        if ((pending = !snapshot->approvals.empty())) break;
    }
    ASSERT_TRUE(pending) << "no approval reached the store";
    const auto queue = runtime->makeApprovalQueue();
    const std::vector<QueueItem> items = queue->refresh();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().harness.id, HarnessID{"pi"});
    const ResolutionOutcome outcome = queue->denySelected(items.front().request, "Not here");
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));
    const sys::ProcessResult result = pi.wait();
    // The reason given to the queue comes back in pi's own output, and the folder that still
    // exists shows the command did not run.
    EXPECT_EQ(result.standardOutput, "done: Not here\n");
    EXPECT_TRUE(std::filesystem::exists(work + "/scratch"));
    runtime->stop();
}

TEST_F(RuntimeWithRealPi, TheInterruptRouteStopsARunningTurn) {
    const auto runtime = startRuntime();
    startRpc();
    prompt("SLOW");
    std::optional<SessionInterruptTarget> target;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!target && std::chrono::steady_clock::now() < deadline) {
        const std::vector<AgentEvent> now = events();
        try {
            // An AdapterError here means that no interrupt is offered yet, so it is swallowed and
            // asked again 50 ms later until the deadline.
            if (!now.empty()) target = runtime->interruptTarget(now.front().session, {});
        } catch (const AdapterError&) {
        }
        if (!target) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(target) << "Interrupt was never offered";
    runtime->interrupt(*target, {});
    bool aborted = false;
    const auto ends = std::chrono::steady_clock::now() + 60s;
    while (!aborted && std::chrono::steady_clock::now() < ends) {
        // Rereads the whole list on each pass, and the last ended turn decides: completed then
        // aborted gives true, aborted then completed gives false.
        for (const AgentEvent& event : events())
            if (const auto* ended = std::get_if<AgentEventKind::TurnEnded>(&event.kind.value))
                aborted = std::holds_alternative<TurnOutcome::Aborted>(ended->outcome.value);
        if (!aborted) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(aborted);
    runtime->stop();
}

}  // namespace
}  // namespace glim::adapters
