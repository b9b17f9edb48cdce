#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/OwnerStatus/OwnerStatusQueue.hpp"
#include "GlimCore/OwnerStatus/StatusAnswerer.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::ownerstatus_test {

using namespace std::chrono_literals;

inline const Date start = Date::fromUnixSeconds(1'767'268'800);
inline const HarnessID harnessID{"codex"};
// Generous: only a broken build ever waits this long.
constexpr auto bound = 10s;

inline SessionID session(const std::string& native) {
    return {harnessID, native};
}

// What reached the harness.
struct Sent {
    enum class Kind { resolve, decline, passThrough };
    Kind kind = Kind::resolve;
    std::string id;
    std::optional<ApprovalDecision> decision{};
    std::string reason{};

    bool operator==(const Sent&) const = default;
};

inline Sent denied(const std::string& id, std::string reason) {
    return {Sent::Kind::resolve, id, ApprovalDecision{ApprovalDecision::Deny{reason}}, ""};
}

inline Sent declinedWith(const std::string& id, std::string reason) {
    return {Sent::Kind::decline, id, std::nullopt, std::move(reason)};
}

inline Sent passedBack(const std::string& id) {
    return {Sent::Kind::passThrough, id, std::nullopt, ""};
}

// A harness that records every answer it is given. `before` runs first and may throw, or block
// until the test lets it go on.
class FakeHarness {
public:
    AdapterCapabilities capabilities = [] {
        AdapterCapabilities all;
        all.resolvesApprovals = true;
        all.resolvesInputRequests = true;
        all.declinesInputRequests = true;
        all.passesThroughRequests = true;
        all.deliversDecisionReason = true;
        return all;
    }();
    std::function<void(const Sent&)> before;

    void receive(Sent sent) {
        if (before) before(sent);
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(std::move(sent));
        }
        changed_.notify_all();
    }

    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    bool waitForSent(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return sent_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Sent> sent_;
};

// The queue operations the controller uses, built on the store as the approval queue builds
// them, with the status answers the queue delegates to.
class TestQueue final : public OwnerStatusQueue {
public:
    TestQueue(std::shared_ptr<AgentStore> store, std::shared_ptr<FakeHarness> harness,
              std::shared_ptr<ManualClock> clock)
        : store_(store),
          harness_(harness),
          clock_(clock),
          answerer_(
              store,
              {.capabilities = [harness](const HarnessID&) { return std::optional(harness->capabilities); },
               .resolve =
                   [harness](const ApprovalDecision& decision, const ApprovalRequest& request) {
                       harness->receive({Sent::Kind::resolve, request.id.rawValue, decision, ""});
                   },
               .decline =
                   [harness](const InputRequest& request, const std::string& reason) {
                       harness->receive({Sent::Kind::decline, request.id.rawValue, std::nullopt, reason});
                   }},
              {.forgetPartialAnswers = [this](const InputRequestID& id) { forgotten.push_back(id.rawValue); },
               .refresh = [this] { refresh(); }},
              clock) {}

    std::vector<Item> refresh() override {
        std::vector<Item> items;
        for (const PendingRequest& request : store_->makeSnapshot(clock_->now()).pendingRequests()) {
            const std::optional<HarnessIdentity> identity = store_->identity(request.session().harness);
            if (!identity) continue;
            const AdapterCapabilities& can = harness_->capabilities;
            const bool resolves = request.isInput() ? can.resolvesInputRequests : can.resolvesApprovals;
            items.push_back({.request = request,
                             .harness = *identity,
                             .canResolveHere = resolves && request.answerable()});
        }
        return items;
    }

    PassThroughResult passThroughPending(const Item& item) override {
        const Snapshot snapshot = store_->makeSnapshot(clock_->now());
        bool passing = false;
        for (const Agent& agent : snapshot.agents)
            passing = passing || (agent.id == item.request.session() && agent.isPassthrough);
        bool pending = false;
        for (const PendingRequest& request : snapshot.pendingRequests())
            pending = pending || request.id() == item.request.id();
        if (snapshot.ownerStatus != OwnerStatus::available || !passing || !pending)
            return PassThroughResult::nothingDone;
        try {
            harness_->receive(passedBack(item.request.id().description()));
        } catch (const std::exception&) {
            return PassThroughResult::refused;
        }
        store_->resolveRequest(item.request, clock_->now());
        return PassThroughResult::passedThrough;
    }

    StatusAnswerOutcome answerByStatus(const Item& item, OwnerStatus status,
                                       const Configuration& configuration) override {
        return answerer_.answerByStatus(item, status, configuration);
    }

    void setRuleStatusProvider(StatusProvider provider) override {
        std::lock_guard lock(mutex_);
        ruleStatus_ = std::move(provider);
    }

    std::optional<OwnerStatus> ruleStatus() const {
        std::lock_guard lock(mutex_);
        return ruleStatus_ ? std::optional(ruleStatus_()) : std::nullopt;
    }

    const StatusAnswerer& answerer() const { return answerer_; }

    std::vector<std::string> forgotten;

private:
    std::shared_ptr<AgentStore> store_;
    std::shared_ptr<FakeHarness> harness_;
    std::shared_ptr<ManualClock> clock_;
    StatusAnswerer answerer_;
    mutable std::mutex mutex_;
    StatusProvider ruleStatus_;
};

// One store with one harness and its sessions.
struct World {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    std::shared_ptr<AgentStore> store =
        AgentStore::make({.stallThreshold = 600, .clock = clock, .timeZone = TimeZone::named("UTC").value()});
    std::shared_ptr<FakeHarness> harness = std::make_shared<FakeHarness>();
    std::shared_ptr<TestQueue> queue = std::make_shared<TestQueue>(store, harness, clock);

    World() { store->registerHarness({.id = harnessID, .displayName = "Codex"}, harness->capabilities); }

    AgentEvent event(const std::string& native, AgentEventKind kind) const {
        const Date now = clock->now();
        return AgentEvent{
            .session = session(native), .kind = std::move(kind), .timestamp = now, .observedAt = now};
    }

    void startSession(const std::string& native) {
        SessionInfo info{.id = session(native),
                         .workingDirectory = sys::parseUrl("file:///work/app").value(),
                         .startedAt = clock->now()};
        store->apply(event(native, {AgentEventKind::SessionStarted{info}}));
    }

    void block(const std::string& native, const std::string& id, const std::string& operation) {
        ApprovalRequest request{.id = {id},
                                .session = session(native),
                                .operation = operation,
                                .requestedAt = clock->now(),
                                .answerable = true};
        store->apply(event(native, {AgentEventKind::Blocked{request}}));
    }

    void ask(const std::string& native, const std::string& id) {
        InputRequest request{.id = {id},
                             .session = session(native),
                             .questions = {{.id = "q", .prompt = "Which branch?"}},
                             .requestedAt = clock->now(),
                             .answerable = true};
        store->apply(event(native, {AgentEventKind::InputRequested{request}}));
    }

    void turnStarted(const std::string& native) {
        store->apply(event(native, {AgentEventKind::TurnStarted{}}));
    }

    std::size_t pendingCount() const { return store->snapshot().pendingCount(); }
};

}  // namespace glim::ownerstatus_test
