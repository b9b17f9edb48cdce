/*
 * Checks what an adapter gets from the interface when it supplies only the required operations,
 * and how the letter-model defaults build on one another. MinimalAdapter overrides nothing
 * optional, so calls on it reach the defaults: empty answers for queries and an AdapterError for
 * actions. WatcherAdapter adds a destination and a command-line flag, the two inputs that decide
 * which model is selected and whether it is validated. It also records validated models, so tests
 * can tell that a step was skipped and not merely that the result was right.
 */
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace glim {
namespace {

// Supplies only the six operations every adapter must; the rest are the interface's defaults.
class MinimalAdapter : public HarnessAdapter {
public:
    // The flag sets the one capability that the handoff defaults are tested against; the other
    // capabilities keep their initial values.
    explicit MinimalAdapter(std::string id, bool requestsHandoffs = false) : id_(std::move(id)) {
        capabilities_.requestsCompletionHandoffs = requestsHandoffs;
    }

    HarnessIdentity identity() const override {
        return {{id_}, "Test " + id_, SpriteVariantID::neutral(), "#123456"};
    }
    AdapterCapabilities capabilities() const override { return capabilities_; }
    AdapterAvailability availability(std::stop_token) override {
        return AdapterAvailability::available("ready");
    }
    std::vector<SessionInfo> existingSessions(std::stop_token) override { return {}; }

    // Keeps the sending end so that stop can finish the stream later. A second start replaces the
    // stored end, and stop then finishes only the newer stream.
    AsyncStream<AgentEvent>::Stream start(std::stop_token) override {
        auto [stream, continuation] = AsyncStream<AgentEvent>::make();
        std::lock_guard lock(mutex_);
        continuation_.emplace(continuation);
        return std::move(stream);
    }

    void stop(std::stop_token) override {
        std::optional<AsyncStream<AgentEvent>::Continuation> continuation;
        {
            std::lock_guard lock(mutex_);
            // Swapping empties the member under the lock, so a repeated stop finds nothing and
            // does nothing.
            continuation.swap(continuation_);
        }
        // Called after the lock is released, so code that runs on finishing cannot deadlock by
        // coming back to this adapter.
        if (continuation) continuation->finish();
    }

private:
    std::string id_;
    AdapterCapabilities capabilities_;
    // Guards continuation_, since start and stop may be called from different threads.
    std::mutex mutex_;
    std::optional<AsyncStream<AgentEvent>::Continuation> continuation_;
};

// A watcher with a destination of its own, counting which readiness check it was asked for.
class WatcherAdapter : public MinimalAdapter {
public:
    WatcherAdapter(std::optional<WatchProvider> provider, bool commandLine)
        : MinimalAdapter("pi"), provider_(std::move(provider)), commandLine_(commandLine) {}

    std::optional<WatchProvider> watchProvider() const override { return provider_; }
    bool commandLineAvailable() const override { return commandLine_; }
    WatchProvider validateLetterModel(const std::string& model, std::stop_token stopToken) override {
        // Recorded before the default runs, so a refused model is listed too.
        validatedModels.push_back(model);
        return HarnessAdapter::validateLetterModel(model, std::move(stopToken));
    }

    std::vector<std::string> validatedModels;

private:
    std::optional<WatchProvider> provider_;
    bool commandLine_;
};

// Its harness id matches the one WatcherAdapter passes to its base.
const WatchProvider sonnet{{"pi"}, "sonnet", "Vendor", std::nullopt};

// Fails when nothing is thrown or the text differs. Another exception type is not caught here and
// leaves the helper, which GoogleTest reports as a failure.
template <class Operation>
void expectAdapterFailure(Operation operation, const std::string& description) {
    try {
        operation();
        ADD_FAILURE() << "no failure, expected: " << description;
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), description);
    }
}

TEST(HarnessAdapter, AnAdapterWithOnlyTheRequiredOperationsGetsTheDefaults) {
    const auto adapter = std::make_shared<MinimalAdapter>("codex");
    // Calls go through the interface, as they would from code that does not know the concrete
    // adapter.
    const std::shared_ptr<HarnessAdapter> shared = adapter;
    // A default-made token has no stop state, so it can never ask for a stop.
    const std::stop_token none;

    EXPECT_EQ(shared->explainProvider(), std::nullopt);
    EXPECT_EQ(shared->watchProvider(), std::nullopt);
    EXPECT_FALSE(shared->commandLineAvailable());
    EXPECT_FALSE(shared->canAnswer(PendingRequest{ApprovalRequest{}}));
    EXPECT_FALSE(shared->canAnswer(PendingRequest{InputRequest{}}));
    EXPECT_FALSE(shared->resolvesRequests({{"codex"}, "s"}));
    // Two handoffs go in and no reply comes out, so the result need not match the input in length.
    EXPECT_TRUE(shared->handoffReplies({AwayHandoff{}, AwayHandoff{}}).empty());
    EXPECT_EQ(shared->subagentTree({{"codex"}, "s"}, none), std::nullopt);
    EXPECT_EQ(shared->watchLetterRequest({{"codex"}, "s"}, Date{5}, none), std::nullopt);

    auto usage = shared->usageUpdates();
    EXPECT_EQ(usage.tryNext(), std::nullopt);
    // Nothing from next means the stream has ended, so a reader of usage does not wait for updates
    // that will not come.
    EXPECT_EQ(usage.next(), std::nullopt);

    // The text starts with the id given to the adapter, so the default must take it from identity.
    const std::string unanswerable = "codex approvals cannot be answered from here";
    expectAdapterFailure([&] { shared->resolveApproval(ApprovalDecision{}, ApprovalRequest{}, none); },
                         unanswerable);
    expectAdapterFailure([&] { shared->answerInput(InputRequest{}, InputAnswer{}, none); }, unanswerable);
    expectAdapterFailure([&] { shared->declineInput(InputRequest{}, "no", none); }, unanswerable);
    expectAdapterFailure([&] { shared->passThrough(PendingRequest{InputRequest{}}, none); }, unanswerable);
    try {
        shared->resolveApproval(ApprovalDecision{}, ApprovalRequest{}, none);
    } catch (const AdapterError& error) {
        // The helper compares only descriptions; this compares the error value itself.
        EXPECT_EQ(error, AdapterError::resolutionUnavailable({"codex"}));
    }

    const std::string noLetter = "This harness cannot write a Watch letter.";
    const std::string noInterrupt = "Interrupt is unavailable for this session. Open it in its harness.";
    expectAdapterFailure([&] { shared->explainScript(ScriptSource{}, none); },
                         "This harness cannot explain scripts yet.");
    expectAdapterFailure([&] { shared->checkWatcherReady(none); }, noLetter);
    expectAdapterFailure([&] { shared->letterModelChoices(none); }, noLetter);
    expectAdapterFailure([&] { shared->validateLetterModel("sonnet", none); }, noLetter);
    // Turns true only if the callback is called, so the last check shows that the refusal comes
    // before any authorisation.
    bool authorised = false;
    expectAdapterFailure(
        [&] {
            shared->writeWatchLetter(
                WatchLetterRequest{}, "handoff", sonnet, [&] { authorised = true; }, none);
        },
        noLetter);
    EXPECT_FALSE(authorised);
    expectAdapterFailure([&] { shared->interruptTarget({{"codex"}, "s"}, none); }, noInterrupt);
    expectAdapterFailure(
        [&] {
            shared->interrupt(SessionInterruptTarget{{{"codex"}, "s"}, "turn-1"}, none);
        },
        noInterrupt);
    EXPECT_EQ(shared->selectedLetterModel(WatchPreferences{}), std::nullopt);
}

// Support for resolving requests comes from the capability flag alone, so setting or clearing a
// policy must not change it.
TEST(HarnessAdapter, CompletionHandoffDefaultsFollowTheCapabilityAndIgnoreThePolicy) {
    for (const bool requestsHandoffs : {false, true}) {
        MinimalAdapter adapter("claude-code", requestsHandoffs);
        // Counts calls into the policy; it must stay at zero because the defaults never consult
        // it.
        int asked = 0;
        adapter.setCompletionHandoffPolicy(CompletionHandoffPolicy([&asked](const SessionID&) {
            ++asked;
            return std::optional<std::string>(CompletionHandoff::prompt);
        }));
        EXPECT_EQ(adapter.resolvesRequests({{"claude-code"}, "s"}), requestsHandoffs);
        EXPECT_TRUE(adapter.handoffReplies({AwayHandoff{}}).empty());
        adapter.setCompletionHandoffPolicy(std::nullopt);
        EXPECT_EQ(adapter.resolvesRequests({{"claude-code"}, "s"}), requestsHandoffs);
        EXPECT_EQ(asked, 0);
    }
}

TEST(HarnessAdapter, TheEventStreamFinishesAfterStop) {
    const std::shared_ptr<HarnessAdapter> adapter = std::make_shared<MinimalAdapter>("pi");
    auto events = adapter->start({});
    // Starts with an event in it, so an empty value at the end can only have come from next.
    std::optional<AgentEvent> last{AgentEvent{}};
    // The stop below may come before or after this call to next; the stream has to end for the
    // consumer in both orders.
    std::jthread consumer([&] { last = events.next(); });
    adapter->stop({});
    // The join makes the thread's write to last visible here, so it must precede the check.
    consumer.join();
    EXPECT_EQ(last, std::nullopt);
}

TEST(HarnessAdapter, DefaultLetterModelsComeFromTheWatcherDestination) {
    WatcherAdapter adapter(sonnet, false);
    EXPECT_EQ(adapter.checkWatcherReady({}), sonnet);
    // The only choice offered is the destination's own model, which is also the second field, the
    // text "sonnet".
    EXPECT_EQ(adapter.letterModelChoices({}), (WatchModelChoices{{"sonnet"}, "sonnet", std::nullopt}));
    EXPECT_EQ(adapter.validateLetterModel("sonnet", {}), sonnet);
    // The comparison is exact: case, a trailing space and an empty name all count as a different
    // model.
    for (const std::string other : {"Sonnet", "sonnet ", "", "opus"}) {
        expectAdapterFailure([&] { adapter.validateLetterModel(other, {}); },
                             "This watcher cannot select a different letter model.");
    }
}

TEST(HarnessAdapter, SelectedLetterModel) {
    WatchPreferences chosen;
    // Choices are keyed by harness id, so the codex entry must not affect the pi adapter.
    chosen.letterModels = {{"pi", "opus"}, {"codex", "other"}};
    WatchPreferences elsewhere;
    elsewhere.letterModels = {{"codex", "other"}};
    struct Case {
        std::optional<WatchProvider> provider;
        bool commandLine;
        WatchPreferences preferences;
        std::optional<std::string> expected;
    };
    // The owner's choice counts only with the command line available; otherwise, or with no choice
    // for pi, the destination's model is used if there is one. With sonnet as destination and opus
    // chosen, the flag alone decides between the two.
    const Case cases[] = {
        {std::nullopt, false, WatchPreferences{}, std::nullopt},
        {std::nullopt, false, chosen, std::nullopt},
        {std::nullopt, true, chosen, "opus"},
        {std::nullopt, true, elsewhere, std::nullopt},
        {sonnet, false, chosen, "sonnet"},
        {sonnet, true, chosen, "opus"},
        {sonnet, true, elsewhere, "sonnet"},
    };
    for (const Case& c : cases) {
        const WatcherAdapter adapter(c.provider, c.commandLine);
        EXPECT_EQ(adapter.selectedLetterModel(c.preferences), c.expected)
            << c.commandLine << " " << c.provider.has_value();
    }
}

TEST(HarnessAdapter, PreferredWatchProvider) {
    WatchPreferences disabled;
    disabled.disabledWatchers = {"pi"};
    // A model that would pass validation is chosen, so the refusal can only come from the watcher
    // being switched off.
    disabled.letterModels = {{"pi", "sonnet"}};
    WatcherAdapter commandLine(sonnet, true);
    try {
        commandLine.preferredWatchProvider(disabled, {});
        ADD_FAILURE() << "a switched-off watcher was used";
    } catch (const WatchLedgerFailure& failure) {
        // This is a different exception type from AdapterError, which is why the helper is not
        // used.
        EXPECT_EQ(failure.failureCase(), WatchLedgerFailure::Case::watcherDisabled);
    }
    // Nothing was validated, so the switch is checked before any model.
    EXPECT_TRUE(commandLine.validatedModels.empty());

    WatchPreferences othersDisabled;
    // Ids match by exact case, so "PI" does not switch off "pi".
    othersDisabled.disabledWatchers = {"codex", "PI"};
    EXPECT_EQ(commandLine.preferredWatchProvider(othersDisabled, {}), sonnet);
    // No model is chosen for pi here, so the destination is returned without validation.
    EXPECT_TRUE(commandLine.validatedModels.empty());

    WatchPreferences opus;
    opus.letterModels = {{"pi", "opus"}};
    // With the command line available the owner's model is validated, and its failure passes on.
    expectAdapterFailure([&] { commandLine.preferredWatchProvider(opus, {}); },
                         "This watcher cannot select a different letter model.");
    // One entry shows that the chosen model was tried once, with no second attempt using the
    // destination's model after the refusal.
    EXPECT_EQ(commandLine.validatedModels, std::vector<std::string>{"opus"});
    WatchPreferences sameModel;
    sameModel.letterModels = {{"pi", "sonnet"}};
    EXPECT_EQ(commandLine.preferredWatchProvider(sameModel, {}), sonnet);

    // Without it the owner's model is ignored.
    WatcherAdapter fixed(sonnet, false);
    // The same preferences failed above; without the command line they give the destination, and
    // no validation takes place.
    EXPECT_EQ(fixed.preferredWatchProvider(opus, {}), sonnet);
    EXPECT_TRUE(fixed.validatedModels.empty());

    WatcherAdapter none(std::nullopt, false);
    expectAdapterFailure([&] { none.preferredWatchProvider(WatchPreferences{}, {}); },
                         "This harness cannot write a Watch letter.");
}

TEST(HarnessAdapter, InterruptTargetAndAcknowledgement) {
    // Equality covers the session and the turn, so a target for turn-1 is not taken for one in a
    // later turn of the same session.
    const SessionInterruptTarget target{{{"pi"}, "s"}, "turn-1"};
    EXPECT_EQ(target, (SessionInterruptTarget{{{"pi"}, "s"}, "turn-1"}));
    EXPECT_NE(target, (SessionInterruptTarget{{{"pi"}, "s"}, "turn-2"}));
    EXPECT_NE(target, (SessionInterruptTarget{{{"pi"}, "t"}, "turn-1"}));
    EXPECT_EQ(SessionInterrupt::acknowledgement,
              "Interrupt requested. Waiting for the harness to report the result.");
}

}  // namespace
}  // namespace glim
