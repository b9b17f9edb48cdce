/*
 * Checks what Antigravity reads back from its hooks when a tool call is held for the owner, when
 * no runtime is there to answer, and when a turn stops while the owner is away. A fired hook
 * blocks until its reply is printed, so a held call runs on a second thread while the test watches
 * snapshots and answers through the queue. The constructor installs the plugin but starts nothing;
 * startRuntime must run before a test uses the snapshots or the queue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterAntigravity/tests/FakeAntigravity.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimAdapters/tests/EndToEndSteps.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

// Sent in each payload as the conversation and expected back as the native part of the session's
// ID, which is how the tests find their own session in a snapshot.
const std::string conversation = "3e7a9c1d-2b4f-4d68-8a0e-5f1c2d3b4a69";

// Antigravity, stood in for by a program that runs the plugin's hooks.json as written, with the
// plugin written by `glim hooks install antigravity` and the real relay talking to the runtime's
// Antigravity adapter, which feeds the store and the queue.
class AntigravityEndToEndTest : public ::testing::Test {
protected:
    AntigravityEndToEndTest() {
        // The home directory is redirected before anything is installed, so that what the
        // installation looks up there lands in the temporary directory.
        environment_.isolateHome(home_.path());
        std::filesystem::create_directories(home_.path(".gemini/config/plugins"));
        std::filesystem::create_directories(home_.path(".gemini/antigravity"));
        std::filesystem::create_directories(project_);
        configuration_.stateDirectoryPath = home_.path("state");
        configuration_.enabledAdapters = {"antigravity"};
        configuration_.adapterSettings["antigravity"] = {
            {"approvals", "on"},
            {"pluginPath", plugin_},
            {"configPath", home_.path(".gemini/config/config.json")},
            {"dataRoots", home_.path(".gemini/antigravity")},
            {"agyPath", home_.path("no-agy")}};
        // Comes last because it takes the finished configuration, plugin path included, and writes
        // the hooks that fire runs later.
        testing::installWithRealRelay("antigravity", configuration_);
    }
    ~AntigravityEndToEndTest() override {
        if (runtime_) runtime_->stop();
    }

    void startRuntime() {
        runtime_ = std::make_unique<Runtime>(Runtime::Options{.configuration = configuration_});
        // Subscribes before the start, so that changes made while the adapters come up are not
        // missed by a later wait.
        snapshots_.emplace(runtime_->store()->subscribe());
        ASSERT_TRUE(runtime_->start(*AdapterCatalogue::registry()).empty());
        ASSERT_EQ(runtime_->adapters().size(), 1u);
        queue_ = runtime_->makeApprovalQueue();
    }

    // The extra text is pasted in just before the closing brace, so it must begin with a comma.
    // With ,"terminationReason":"NO_TOOL_CALL" the payload ends in
    // "modelName":"gemini-3-pro","terminationReason":"NO_TOOL_CALL"}. Nothing is escaped, so
    // values have to be valid inside a JSON string as they are.
    std::string payload(const std::string& event, const std::string& extra = "") const {
        return R"({"hookEventName":")" + event + R"(","conversationId":")" + conversation + R"(","cwd":")" +
               project_ + R"(","modelName":"gemini-3-pro")" + extra + "}";
    }
    // What Antigravity is told by the one hook its event runs.
    std::string fire(const std::string& event, const std::string& toolName, const std::string& body) const {
        const std::vector<std::string> printed = agy::testing::runPluginHooks(plugin_, event, toolName, body);
        // None printed would mean the event or tool name matched no hook, and several would leave
        // it open which reply counts. The exception also works from gateAsync, where the future
        // keeps it and throws it again in get.
        if (printed.size() != 1)
            throw std::runtime_error(event + " ran " + std::to_string(printed.size()) + " hooks");
        return printed[0];
    }
    // What Antigravity's gate is told for a command it is about to run.
    std::string gate(const std::string& command) const {
        return fire("PreToolUse", "run_command",
                    payload("PreToolUse", R"(,"toolCall":{"name":"run_command","args":{"CommandLine":")" +
                                              command + R"("},"id":"t1"})"));
    }
    std::future<std::string> gateAsync(std::string command) const {
        // The async policy is needed: a deferred call would not start until get, and the test
        // would wait for a request that was never sent.
        return std::async(std::launch::async, [this, command = std::move(command)] { return gate(command); });
    }

    // Ends the runtime, and with it every relay still parked on its socket, when a test leaves
    // early: a held call would otherwise keep its future waiting out the hook's time-out.
    struct ReleaseOnExit {
        AntigravityEndToEndTest& test;
        bool armed = true;
        ~ReleaseOnExit() {
            if (armed && test.runtime_) {
                // Resetting after the stop leaves the pointer null, which keeps the fixture's
                // destructor from stopping the same runtime again.
                test.runtime_->stop();
                test.runtime_.reset();
            }
        }
    };

    template <class Done>
    Snapshot waitFor(Done done) {
        return testing::snapshotWhere(*snapshots_, done);
    }

    // The directory is declared first because the plugin and project paths are built from it, and
    // it is removed last, after the runtime that keeps its state there is gone.
    glim::testing::TemporaryDirectory home_{"glim-agye2e"};
    glim::testing::ScopedEnvironment environment_;
    const std::string plugin_ = home_.path(".gemini/config/plugins/glimagents");
    const std::string project_ = home_.path("project");
    Configuration configuration_;
    std::unique_ptr<Runtime> runtime_;
    std::optional<AsyncStream<Snapshot>::Stream> snapshots_;
    std::shared_ptr<ApprovalQueue> queue_;
};

TEST_F(AntigravityEndToEndTest, HeldCallsAreApprovedDeniedAndPassedBackThroughTheQueue) {
    startRuntime();
    // The answer returns whether the queue's decision took effect. The printed text leaves out the
    // line feed, which the comparison adds.
    struct Case {
        std::string name;
        std::function<bool(const PendingRequest&)> answer;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"approve",
         [this](const PendingRequest&) {
             return testing::resolved(queue_->decideSelected({ApprovalDecision::Approve{}}));
         },
         R"({"decision":"auto_approve"})"},
        {"deny with a reason",
         [this](const PendingRequest& request) {
             // The quotes in the reason check that it is escaped on its way out: "main" has to
             // arrive as \"main\" inside the JSON reply.
             return testing::resolved(queue_->denySelected(request, "Not on \"main\""));
         },
         R"({"decision":"deny","reason":"Not on \"main\""})"},
        {"pass back",
         [this](const PendingRequest&) {
             return std::holds_alternative<ResolutionOutcome::PassedThrough>(
                 queue_->passThroughSelected().value);
         },
         R"({"decision":"force_ask"})"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        std::future<std::string> printed = gateAsync("make test");
        // Declared after the future, so it is destroyed first. On an early return the runtime
        // stops and frees the hook before the future's destructor waits for it.
        ReleaseOnExit release{*this};
        const PendingRequest request =
            waitFor([](const Snapshot& snapshot) { return !snapshot.pendingRequests().empty(); })
                .pendingRequests()
                .front();
        ASSERT_TRUE(request.answerable());
        ASSERT_TRUE(request.approvalRequest());
        EXPECT_EQ(request.approvalRequest()->shellCommand, "make test");
        EXPECT_EQ(request.session(), (SessionID{HarnessID{"antigravity"}, conversation}));
        // The queue has to pick up the new request before the answers below, which act on its
        // current selection.
        queue_->refresh();
        ASSERT_TRUE(one.answer(request));
        // The request has been answered, so the hook will return by itself, and the runtime must
        // stay up for the next case.
        release.armed = false;
        EXPECT_EQ(printed.get(), one.printed + "\n");
        // The cases share one command and one conversation. Without this wait the next round could
        // take the request just answered for its own.
        waitFor([](const Snapshot& snapshot) { return snapshot.pendingRequests().empty(); });
    }
}

TEST_F(AntigravityEndToEndTest, WithoutTheApplicationAntigravityAsksItsOwnUser) {
    // Only the fixture's constructor has run, so the plugin is in place with no runtime behind it.
    // The reply is the same force_ask that a passed-back request gets.
    EXPECT_EQ(gate("make test"), R"({"decision":"force_ask"})"
                                 "\n")
        << "before the application starts";
    startRuntime();
    runtime_->stop();
    runtime_.reset();
    EXPECT_EQ(gate("make test"), R"({"decision":"force_ask"})"
                                 "\n")
        << "after it stopped";
}

TEST_F(AntigravityEndToEndTest, AStopWhileTheOwnerIsAwayContinuesWithTheHandoffPrompt) {
    startRuntime();
    const std::shared_ptr<OwnerStatusController> status = runtime_->makeOwnerStatusController(queue_);
    EXPECT_EQ(fire("SessionStart", "", payload("SessionStart")), "{}\n");
    // The session must be in the store before its stop is fired, since the runtime works through
    // events on its own time.
    waitFor([](const Snapshot& snapshot) {
        for (const auto& agent : snapshot.agents)
            if (agent->id == SessionID{HarnessID{"antigravity"}, conversation}) return true;
        return false;
    });
    EXPECT_EQ(fire("Stop", "", payload("Stop", R"(,"terminationReason":"NO_TOOL_CALL")")), "{}\n")
        << "the owner is here";
    status->setStatus(OwnerStatus::away);
    // Parsed and checked by key, so the order of the fields in the reply does not matter.
    const nlohmann::json reply =
        nlohmann::json::parse(fire("Stop", "", payload("Stop", R"(,"terminationReason":"NO_TOOL_CALL")")));
    EXPECT_EQ(reply.at("decision"), "continue");
    EXPECT_EQ(reply.at("reason"), std::string(CompletionHandoff::prompt));
    status->setStatus(OwnerStatus::available);
}

}  // namespace
}  // namespace glim::adapters
