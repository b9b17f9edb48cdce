#include <gtest/gtest.h>
#include <algorithm>

#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimAdapters/tests/EndToEndSteps.hpp"
#include "GlimAdapters/tests/ObservedEvents.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Decision/DecisionClient.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/ZcodeStandIn.hpp"

namespace glim::adapters {
namespace {

// Shared by all payloads, so that their events belong to one agent.
const std::string session = "7c2e91d0-5a4b-4f61-b8d3-0e9f1a2c3b4d";

// Puts the given fields over the three common ones, so a test can also replace one of those.
nlohmann::json payload(const std::string& event, nlohmann::json fields = nlohmann::json::object()) {
    nlohmann::json body = {{"hook_event_name", event}, {"session_id", session}, {"cwd", "/tmp"}};
    for (auto& [key, value] : fields.items()) body[key] = value;
    return body;
}

// An absent reply means that the hook prints nothing, so it compares equal to empty output.
std::string reply(const std::optional<std::string>& text) {
    return text.value_or("");
}

// ZCode, stood in for by a program that runs the hooks of its config.json as written, with the
// hooks installed by `glim hooks install zcode` and the real relay talking to the runtime's ZCode
// adapter, which feeds the store and the queue.
class ZcodeEndToEndTest : public ::testing::Test {
protected:
    ZcodeEndToEndTest() {
        environment_.isolateHome(home_.path());
        configuration_.stateDirectoryPath = home_.path("state");
        configuration_.enabledAdapters = {"zcode"};
        testing::installWithRealRelay("zcode", configuration_);
    }
    // The event observer writes to observed_, which is declared after runtime_ and therefore
    // destroyed before it. Stopping the runtime here ends the events while that member still
    // exists.
    ~ZcodeEndToEndTest() override {
        if (runtime_) runtime_->stop();
    }

    // Can be called again for a restart: the runtime, the subscription and the queue are all
    // replaced, whereas observed_ keeps the events of earlier runs.
    void startRuntime() {
        if (runtime_) runtime_->stop();
        runtime_ = std::make_unique<Runtime>(
            Runtime::Options{.configuration = configuration_,
                             .eventObserver = [this](const AgentEvent& event) { observed_.add(event); }});
        // Subscribes before the start, so that snapshots from the replay of spooled events aren't
        // missed.
        snapshots_.emplace(runtime_->store()->subscribe());
        ASSERT_TRUE(runtime_->start(*AdapterCatalogue::registry()).empty());
        ASSERT_EQ(runtime_->adapters().size(), 1u);
        queue_ = runtime_->makeApprovalQueue();
    }
    // Needs a runtime to be there. Clearing the pointer tells the destructor and ReleaseOnExit
    // that nothing is left to stop.
    void stopRuntime() {
        runtime_->stop();
        runtime_.reset();
    }

    // Expects the event to run exactly one hook, which exits with 0 in time. Anything else throws,
    // so empty output can be read as "no reply" and not as a hook that failed or wasn't installed.
    std::string fire(const nlohmann::json& body) const {
        const std::vector<glim::testing::ZcodeStandIn::Run> runs = zcode_.fire(body);
        if (runs.size() != 1 || runs[0].exitCode != 0 || runs[0].timedOut)
            throw std::runtime_error("the hook did not run cleanly: " + body.dump());
        return runs[0].output;
    }
    // The async policy forces a thread at once; a deferred call would not fire the hook until
    // get(), and the request would never arrive. The body is moved into the task because the
    // caller's copy may be gone by then. An exception from fire() comes out of get().
    std::future<std::string> fireAsync(nlohmann::json body) const {
        return std::async(std::launch::async, [this, body = std::move(body)] { return fire(body); });
    }

    // Ends the runtime, and with it every relay still parked on its socket, when a test leaves
    // early: a held hook would otherwise keep its future waiting out the relay's time-out.
    struct ReleaseOnExit {
        ZcodeEndToEndTest& test;
        bool armed = true;
        // Has to be declared after the future so that it is destroyed first: the destructor of a
        // future from std::async blocks until its task ends, and the task ends once the runtime
        // lets go of the hook.
        ~ReleaseOnExit() {
            if (armed && test.runtime_) test.stopRuntime();
        }
    };

    template <class Done>
    Snapshot waitFor(Done done) {
        return testing::snapshotWhere(*snapshots_, done);
    }
    // Returns a copy, since the snapshot it comes from is gone after this expression.
    PendingRequest waitForRequest() {
        return waitFor([](const Snapshot& snapshot) { return !snapshot.pendingRequests().empty(); })
            .pendingRequests()
            .front();
    }
    void waitForNoRequest() {
        waitFor([](const Snapshot& snapshot) { return snapshot.pendingRequests().empty(); });
    }
    // Once answered, nothing is left to answer here (a request passed back waits in ZCode).
    void waitForNoAnswerableRequest() {
        waitFor([](const Snapshot& snapshot) {
            const auto pending = snapshot.pendingRequests();
            return std::none_of(pending.begin(), pending.end(),
                                [](const PendingRequest& each) { return each.answerable(); });
        });
    }

    // Comes before zcode_, whose configuration path is formed from this folder.
    glim::testing::TemporaryDirectory home_{"glim-ze2e"};
    glim::testing::ScopedEnvironment environment_;
    Configuration configuration_;
    glim::testing::ZcodeStandIn zcode_{home_.path(".zcode/cli/config.json")};
    std::unique_ptr<Runtime> runtime_;
    std::optional<AsyncStream<Snapshot>::Stream> snapshots_;
    std::shared_ptr<ApprovalQueue> queue_;
    testing::ObservedEvents observed_;
};

// The cases share one runtime and one session, so each has to leave nothing answerable behind that
// the next could mistake for its own request.
TEST_F(ZcodeEndToEndTest, PermissionRequestsAreApprovedDeniedAndPassedBackThroughTheQueue) {
    startRuntime();
    fire(payload("SessionStart", {{"source", "startup"}}));
    struct Case {
        std::string name;
        // Gives the answer and reports whether it was accepted. It runs while the hook is still
        // waiting on the other thread.
        std::function<bool()> answer;
        hooks::HookDecision expected;
    };
    const std::vector<Case> cases = {
        {"approve",
         [this] {
             // The wait keeps the next case from finding this request still answerable in a
             // snapshot.
             const bool approved = testing::resolved(queue_->decideSelected({ApprovalDecision::Approve{}}));
             waitForNoAnswerableRequest();
             return approved;
         },
         hooks::HookDecision::allow()},
        {"pass through",
         [this] {
             // Passing back isn't a decision: the hook gets the deferring reply and the question
             // goes to ZCode. The request may stay listed, so the wait is for none that is
             // answerable, not for an empty list.
             const bool passed = std::holds_alternative<ResolutionOutcome::PassedThrough>(
                 queue_->passThroughSelected().value);
             waitForNoAnswerableRequest();
             return passed;
         },
         hooks::HookDecision::defer()},
        // ZCode does not promise to show a reason, so the queue offers none; the adapter still sends one.
        {"deny with a reason",
         [this] {
             // Goes straight to the adapter with the request the queue has selected. There is no
             // outcome to test here, so the case returns true and relies on the hook's output. As
             // the last case it also needs no wait.
             runtime_->adapters().at(0)->resolveApproval({ApprovalDecision::Deny{"Not on main"}},
                                                         *queue_->selectedItem()->request.approvalRequest(),
                                                         {});
             return true;
         },
         hooks::HookDecision::deny("Not on main")},
    };
    int index = 0;
    for (const Case& one : cases) {
        // The tool use ids toolu_0, toolu_1 and toolu_2 keep the three otherwise equal requests
        // apart.
        std::future<std::string> hook =
            fireAsync(payload("PermissionRequest", {{"tool_name", "Bash"},
                                                    {"tool_use_id", "toolu_" + std::to_string(index++)},
                                                    {"tool_input", {{"command", "make test"}}}}));
        ReleaseOnExit release{*this};
        // The relay of a request passed back spools it, read at once as one to answer in ZCode, which
        // stays beside the next: the case answers the one parked on the socket.
        const auto answerable = [](const PendingRequest& each) { return each.answerable(); };
        const auto pending = waitFor([&answerable](const Snapshot& snapshot) {
                                 const auto requests = snapshot.pendingRequests();
                                 return std::any_of(requests.begin(), requests.end(), answerable);
                             }).pendingRequests();
        // The search can be dereferenced without a check because the wait above ended on a
        // snapshot with an answerable request, and this is that snapshot.
        const PendingRequest request = *std::find_if(pending.begin(), pending.end(), answerable);
        ASSERT_EQ(request.approvalRequest()->shellCommand, "make test");
        // Brings the queue up to date before a request is selected by its id, as the snapshot came
        // through a separate subscription.
        queue_->refresh();
        queue_->select(request.id());
        ASSERT_TRUE(one.answer()) << one.name;
        // From here the hook has its answer and ends by itself, so the runtime can stay up for the
        // next case. An assertion that fails earlier leaves the guard armed.
        release.armed = false;
        EXPECT_EQ(hook.get(), reply(hooks::DecisionClient::permissionReply(one.expected))) << one.name;
    }
}

// A question arrives as a permission request for the AskUserQuestion tool, but has to appear as a
// request for input. Declining it denies the tool, with the given text as the reason.
TEST_F(ZcodeEndToEndTest, AQuestionIsShownAndDeclined) {
    startRuntime();
    // The JSON library reads a brace list made up of pairs that begin with a string as an object
    // and other lists as an array. The extra braces make "questions" an array of one object and
    // "options" an array of two.
    std::future<std::string> hook = fireAsync(
        payload("PermissionRequest", {{"tool_name", "AskUserQuestion"},
                                      {"tool_use_id", "ask_1"},
                                      {"tool_input",
                                       {{"questions",
                                         {{{"question", "Which branch?"},
                                           {"options", {{{"label", "main"}}, {{"label", "develop"}}}}}}}}}}));
    ReleaseOnExit release{*this};
    const PendingRequest request = waitForRequest();
    ASSERT_TRUE(request.inputRequest());
    EXPECT_EQ(request.inputRequest()->questions.at(0).prompt, "Which branch?");
    runtime_->adapters().at(0)->declineInput(*request.inputRequest(), "Ask me later", {});
    release.armed = false;
    EXPECT_EQ(hook.get(),
              reply(hooks::DecisionClient::permissionReply(hooks::HookDecision::deny("Ask me later"))));
    // The first decline used the request up. A second one has to fail with the error that names
    // this request, so that a late answer isn't taken for a delivered one.
    try {
        runtime_->adapters().at(0)->declineInput(*request.inputRequest(), "Again", {});
        ADD_FAILURE() << "a second decline was accepted";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.errorCase(),
                  AdapterError::Case{AdapterError::InputNoLongerPending{request.inputRequest()->id}});
    }
}

// Two Stops make up the exchange: the first is refused with the hand-off prompt as its reason,
// which keeps the agent going, and the second brings the report and is let through.
TEST_F(ZcodeEndToEndTest, WhileTheOwnerIsAwayTheStopAsksForAHandoffAndItsReplyIsHandedOn) {
    startRuntime();
    fire(payload("UserPromptSubmit", {{"prompt", "Refactor the parser"}}));
    const std::shared_ptr<OwnerStatusController> status = runtime_->makeOwnerStatusController(queue_);
    status->setStatus(OwnerStatus::away);

    // Fired without a second thread, because the reply to a Stop doesn't wait for the owner.
    EXPECT_EQ(fire(payload("Stop", {{"last_assistant_message", "Refactored."}})),
              reply(hooks::DecisionClient::stopReply(
                  hooks::HookDecision::deny(std::string(CompletionHandoff::prompt)))));
    // The hand-off's own Stop is let through.
    EXPECT_EQ(
        fire(payload("Stop", {{"stop_hook_active", true},
                              {"last_assistant_message", "Completed: the parser.\nUnresolved: nothing"}})),
        "");
    // The second Stop printed nothing, so the event is what shows that its message was taken as a
    // hand-off.
    EXPECT_TRUE(observed_.first<AgentEventKind::CompletionHandoff>());
    status->setStatus(OwnerStatus::available);
}

TEST_F(ZcodeEndToEndTest, WithNobodyListeningTheHookGoesOnAndTheSpooledRequestIsSettledLater) {
    // The relay finds no socket: ZCode gets no reply and asks in its own terminal.
    EXPECT_EQ(fire(payload("PermissionRequest", {{"tool_name", "Bash"},
                                                 {"tool_use_id", "early"},
                                                 {"tool_input", {{"command", "make deploy"}}}})),
              "");
    // The same call under another id and command. It gets no follow-up event, so it is the one
    // still open after the replay.
    EXPECT_EQ(fire(payload("PermissionRequest", {{"tool_name", "Bash"},
                                                 {"tool_use_id", "later"},
                                                 {"tool_input", {{"command", "make clean"}}}})),
              "");
    // Reports that the tool with the id "early" has run, which settles its request although both
    // payloads are just lying in the spool.
    EXPECT_EQ(fire(payload("PostToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "early"}})), "");

    startRuntime();
    // Replayed from the spool: one request left, shown but not answerable from here.
    const Snapshot replayed = waitFor([](const Snapshot& snapshot) {
        // Snapshots taken during the replay may still show "make deploy", or both requests, so the
        // wait asks for exactly one with the remaining command.
        const auto pending = snapshot.pendingRequests();
        return pending.size() == 1 && pending[0].approvalRequest() &&
               pending[0].approvalRequest()->shellCommand == "make clean";
    });
    const PendingRequest request = replayed.pendingRequests().front();
    // The relay that brought this request has long exited, so no hook is waiting for a reply. The
    // store and the adapter have to agree on that.
    EXPECT_FALSE(request.answerable());
    EXPECT_FALSE(runtime_->adapters().at(0)->canAnswer(request));

    // The session's Stop settles it.
    EXPECT_EQ(fire(payload("Stop")), "");
    // The change reaches the test through the subscription, so it is waited for and not asserted
    // straight after the hook returns.
    waitForNoRequest();
}

TEST_F(ZcodeEndToEndTest, ARestartReplaysTheSpool) {
    startRuntime();
    fire(payload("SessionStart", {{"source", "startup"}}));
    fire(payload("UserPromptSubmit", {{"prompt", "Add tests"}}));
    // Makes certain that the first runtime has taken in the session before it is stopped, so that
    // the second start is a true restart.
    waitFor([](const Snapshot& snapshot) { return !snapshot.agents.empty(); });
    stopRuntime();

    startRuntime();
    // Nothing is fired after the restart, so this agent can come from nowhere but what the first
    // run left behind.
    const Snapshot again = waitFor([](const Snapshot& snapshot) {
        for (const auto& agent : snapshot.agents)
            if (agent->id == SessionID{HarnessID{"zcode"}, session}) return true;
        return false;
    });
    // The observer's list covers both runs, so the delivery mark is what tells a replayed event
    // from the live ones before it.
    EXPECT_TRUE(observed_.any([](const AgentEvent& event) { return event.delivery == Delivery::replayed; }));
    EXPECT_FALSE(again.agents.empty());
}

}  // namespace
}  // namespace glim::adapters
