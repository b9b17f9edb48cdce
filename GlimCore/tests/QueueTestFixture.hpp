/*
 * Sets up an approval queue over real agent and rule stores, with a fake adapter, in-memory rules
 * and a manually set clock at the edges. Tests build a request with approval or input, feed it to
 * the agent store as an event through block or ask, then read the queue's rows through row or
 * rowIDs. The resolver holds the same fake adapter as the test, so a test can inspect what was
 * delivered or make a delivery fail. Hooks on the fakes run test code in the middle of a delivery,
 * a query or a save.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Rules/ApprovalRulePersistence.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/StubAdapter.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim {

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ResolutionOutcome. A failed comparison then prints the variant index and the details of the case
// instead of raw bytes.
inline void PrintTo(const ResolutionOutcome& outcome, std::ostream* out) {
    std::visit(
        [out](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            *out << "outcome #" << ResolutionOutcome{value}.value.index();
            // Only some cases carry an id, so its presence is tested at compile time. A new case
            // with an id is printed without a change here, provided the id is a PendingRequestID
            // or has a streamable rawValue.
            if constexpr (requires { value.id; }) {
                if constexpr (std::is_same_v<decltype(value.id), PendingRequestID>) {
                    *out << " " << value.id.description();
                } else {
                    *out << " " << value.id.rawValue;
                }
            }
            if constexpr (std::is_same_v<Case, ResolutionOutcome::Failed>)
                *out << " \"" << value.text << "\"";
            if constexpr (std::is_same_v<Case, ResolutionOutcome::OptionRecorded>)
                *out << " remaining " << value.remaining;
            if constexpr (std::is_same_v<Case, ResolutionOutcome::ResolutionUnavailable>)
                *out << " " << value.harness;
        },
        outcome.value);
}

namespace testing {

// An adapter that records what it is asked to deliver and fails when told to.
class FakeAdapter final : public StubAdapter {
public:
    FakeAdapter(std::string id, std::string name, AdapterCapabilities capabilities)
        : StubAdapter({{std::move(id)}, std::move(name), SpriteVariantID::neutral(), "#3aa89a"}),
          capabilities_(capabilities) {}

    // Returns a copy taken under the lock, so a test may swap the capabilities while another
    // thread asks for them.
    AdapterCapabilities capabilities() const override {
        std::lock_guard lock(mutex_);
        return capabilities_;
    }

    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token) override {
        // The delivery step comes before the lock because its hook may call capabilities or
        // setCapabilities, which take the same non-recursive mutex. If it throws, nothing is
        // recorded, so the list holds only deliveries that succeeded.
        deliver();
        std::lock_guard lock(mutex_);
        resolved.emplace_back(decision, request);
    }
    void answerInput(const InputRequest& request, const InputAnswer& answer, std::stop_token) override {
        deliver();
        std::lock_guard lock(mutex_);
        answered.emplace_back(request, answer);
    }
    void declineInput(const InputRequest& request, const std::string& reason, std::stop_token) override {
        deliver();
        std::lock_guard lock(mutex_);
        declined.emplace_back(request, reason);
    }
    bool canAnswer(const PendingRequest&) override {
        // The hook runs before the flag is read, so a hook that sets answersHere to false changes
        // the answer to this very call.
        if (duringCanAnswer) duringCanAnswer();
        return answersHere;
    }
    void passThrough(const PendingRequest& request, std::stop_token) override {
        deliver();
        std::lock_guard lock(mutex_);
        passedThrough.push_back(request);
    }

    // Replaces the whole set; flags that differ from a previous call are not merged.
    void setCapabilities(AdapterCapabilities capabilities) {
        std::lock_guard lock(mutex_);
        capabilities_ = capabilities;
    }

    // Sums the four records. Two resolved approvals and one declined input give 3, and a delivery
    // that threw adds nothing.
    int deliveries() const {
        return static_cast<int>(resolved.size() + answered.size() + declined.size() + passedThrough.size());
    }

    // Thrown by every delivery while set.
    std::optional<AdapterError> failure;
    // Runs at the start of every delivery, before the failure is thrown.
    std::function<void()> duringDelivery;
    // The reply of canAnswer for any request, whatever its kind or id.
    bool answersHere = true;
    // Runs whenever the queue asks whether a request can be handed back.
    std::function<void()> duringCanAnswer;

    std::vector<std::pair<ApprovalDecision, ApprovalRequest>> resolved;
    std::vector<std::pair<InputRequest, InputAnswer>> answered;
    std::vector<std::pair<InputRequest, std::string>> declined;
    std::vector<PendingRequest> passedThrough;

private:
    // Runs the hook first, so a hook can set or clear the failure that applies to the delivery in
    // progress. The failure stays set after the throw, and later deliveries fail too until a test
    // resets it.
    void deliver() {
        if (duringDelivery) duringDelivery();
        if (failure) throw *failure;
    }

    mutable std::mutex mutex_;
    AdapterCapabilities capabilities_;
};

// Rules in memory; a save can run a step of the test first.
class MemoryRulePersistence final : public ApprovalRulePersistence {
public:
    std::vector<ApprovalRule> load() override { return saved; }
    void save(const std::vector<ApprovalRule>& rules) override {
        // While the hook runs, the saved list still holds the previous rules. A hook that throws
        // leaves them in place, which lets a test act out a failed save.
        if (duringSave) duringSave();
        saved = rules;
    }

    std::vector<ApprovalRule> saved;
    std::function<void()> duringSave;
};

// Fields not named here keep their defaults. Tests that need a weaker harness start from this set
// and switch single flags off.
inline AdapterCapabilities fullCapabilities() {
    return AdapterCapabilities{
        .resolvesApprovals = true,
        .reportsApprovalRequests = true,
        .reportsInputRequests = true,
        .resolvesInputRequests = true,
        .reportsShellApprovalCommands = true,
        .deliversDecisionReason = true,
        .declinesInputRequests = true,
        .passesThroughRequests = true,
    };
}

inline InputRequest::Question question(std::string id, std::vector<std::string> labels,
                                       bool allowsMultiple = false, bool allowsFreeText = false) {
    InputRequest::Question result{.id = std::move(id), .prompt = "Which?"};
    // Each option gets just a label. The labels are moved out of the by-value parameter, and their
    // order becomes the order of the options.
    for (std::string& label : labels) result.options.push_back({std::move(label)});
    result.allowsMultiple = allowsMultiple;
    result.allowsFreeText = allowsFreeText;
    return result;
}

// A repository on disk with one Codex session working in it, a real agent store and rule
// store, the real adapter-routing resolver over a fake adapter, and the queue over them all.
class QueueTest : public ::testing::Test {
public:  // case tables arrange the fixture through it
    // The body runs after all members are initialised, so it can use the session although that is
    // declared last. The harness is registered before the first event of its session is applied.
    QueueTest() {
        std::filesystem::create_directories(dir.path("repo/src"));
        // The provider reads the member at each call, so a test changes the status by assigning
        // ruleStatus, with no need to set a new provider.
        rules->setStatusProvider([this] { return ruleStatus; });
        store->registerHarness(codex->identity(), codex->capabilities());
        startSession(session);
    }

    void startSession(const SessionID& id) {
        // The start time of 900 lies before the default request time of 1000, so requests fall
        // inside the session.
        store->apply(AgentEvent{
            .session = id,
            .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = id,
                                                                .workingDirectory = location("repo/src"),
                                                                .repositoryRoot = location("repo"),
                                                                .startedAt = Date{900}}}},
            .timestamp = Date{900},
            .observedAt = Date{900},
        });
    }

    // The harness holds its requests and cannot hand one back to a prompt of its own, as pi.
    void harnessCannotHandBack() {
        // Starts from the full set, so capabilities set earlier by the test are overwritten. Both
        // the flag and the canAnswer reply change, which keeps the two in agreement; the
        // capabilities already registered with the store are not registered again.
        AdapterCapabilities held = fullCapabilities();
        held.passesThroughRequests = false;
        codex->setCapabilities(held);
        codex->answersHere = false;
    }

    sys::Url location(const std::string& name) const { return url(*sys::fileURL(dir.path(name))); }

    // The command serves as both the operation and the shell command. The request belongs to the
    // fixture's session; for another one, change the session field before passing it to block.
    ApprovalRequest approval(std::string id, std::string command, double at = 1000) const {
        return ApprovalRequest{
            .id = {std::move(id)},
            .session = session,
            .operation = command,
            .shellCommand = command,
            .requestedAt = Date{at},
            .whereToGo = SessionLocation{.workingDirectory = location("repo/src")},
            .answerable = true,
        };
    }

    InputRequest input(std::string id, std::vector<InputRequest::Question> questions,
                       double at = 1000) const {
        return InputRequest{
            .id = {std::move(id)},
            .session = session,
            .questions = std::move(questions),
            .requestedAt = Date{at},
            .whereToGo = SessionLocation{.workingDirectory = location("repo/src")},
            .answerable = true,
            .blocking = true,
        };
    }

    // The event takes its session and times from the request, so a request altered by the test
    // reaches the session it names.
    void block(const ApprovalRequest& request) {
        store->apply(AgentEvent{.session = request.session,
                                .kind = {AgentEventKind::Blocked{request}},
                                .timestamp = request.requestedAt,
                                .observedAt = request.requestedAt});
    }
    void ask(const InputRequest& request) {
        store->apply(AgentEvent{.session = request.session,
                                .kind = {AgentEventKind::InputRequested{request}},
                                .timestamp = request.requestedAt,
                                .observedAt = request.requestedAt});
    }
    // The harness answered the request itself.
    // Cases that reuse one request id start from an empty answered history: the store ignores a
    // request that the history already holds as answered, as it does a replayed one.
    void forgetAnsweredRequests() { store->clearHistory(); }

    // Reports the approval as resolved elsewhere, without going through the fake adapter, so
    // deliveries stays unchanged. The time of 1100 follows the default request time of 1000.
    void answeredInHarness(const ApprovalID& id) {
        store->apply(
            AgentEvent{.session = session,
                       .kind = {AgentEventKind::Unblocked{id, {ApprovalResolution::ResolvedElsewhere{}}}},
                       .timestamp = Date{1100},
                       .observedAt = Date{1100}});
    }
    void answeredInHarness(const InputRequestID& id) {
        store->apply(
            AgentEvent{.session = session,
                       .kind = {AgentEventKind::InputResolved{id, {InputResolution::ResolvedElsewhere{}}}},
                       .timestamp = Date{1100},
                       .observedAt = Date{1100}});
    }

    // The row of the request after a refresh; fails the test when there is none.
    QueueItem row(const PendingRequestID& id) {
        // The queue is refreshed at each lookup, so events applied just before are taken into
        // account. The match is returned as a copy.
        for (const QueueItem& item : queue->refresh()) {
            if (item.id() == id) return item;
        }
        // The failure is non-fatal and the test goes on with an empty placeholder row, so later
        // checks may fail as a consequence of this one.
        ADD_FAILURE() << "no row for " << id.description();
        return QueueItem{.request = {ApprovalRequest{}}};
    }
    QueueItem row(const ApprovalID& id) { return row(PendingRequestID{id}); }
    QueueItem row(const InputRequestID& id) { return row(PendingRequestID{id}); }

    // Refreshes as well, and keeps the order of the queue, so tests can compare the sequence of
    // rows and not just the set.
    std::vector<PendingRequestID> rowIDs() {
        std::vector<PendingRequestID> ids;
        for (const QueueItem& item : queue->refresh()) ids.push_back(item.id());
        return ids;
    }

    TemporaryDirectory dir{"glim-queue"};
    // Members are initialised in declaration order: the clock comes before the stores, and the
    // adapter, resolver and rules before the queue that receives them. Moving one below its user
    // would pass on a null pointer.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{5000});
    std::shared_ptr<AgentStore> store = AgentStore::make(AgentStore::Settings{.clock = clock});
    std::shared_ptr<FakeAdapter> codex = std::make_shared<FakeAdapter>("codex", "Codex", fullCapabilities());
    std::shared_ptr<AdapterApprovalResolver> resolver =
        std::make_shared<AdapterApprovalResolver>(std::vector<std::shared_ptr<HarnessAdapter>>{codex});
    std::shared_ptr<MemoryRulePersistence> rulePersistence = std::make_shared<MemoryRulePersistence>();
    std::shared_ptr<ApprovalRuleStore> rules = std::make_shared<ApprovalRuleStore>(rulePersistence, clock);
    OwnerStatus ruleStatus = OwnerStatus::available;
    std::optional<std::string> busyInstruction;
    std::unique_ptr<ApprovalQueue> queue = std::make_unique<ApprovalQueue>(
        store, resolver, RiskClassifier{},
        [this](OwnerStatus status) { return status == OwnerStatus::busy ? busyInstruction : std::nullopt; },
        rules, clock);
    // The harness part must equal the id given to the fake adapter above, because that is the
    // harness registered in the store.
    SessionID session{{"codex"}, "s1"};
};

}  // namespace testing
}  // namespace glim
