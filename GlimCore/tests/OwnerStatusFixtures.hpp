/*
 * Drives a real agent store and approval queue while a fake resolver stands in for the harness.
 * World turns short calls into events and applies them to the store; what is answered through
 * FakeHarness is recorded as Sent values, after an optional hook has run. Tests build the expected
 * Sent values with the helpers and compare them with sent(), waiting first through waitForSent()
 * or settled() when the work happens on another thread. The hook is read without the lock, so set
 * it before any request can be answered.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/ApprovalResolver.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::ownerstatus_test {

using namespace std::chrono_literals;

// A fixed instant, noon in UTC (43,200 seconds past midnight), so results do not depend on when
// the tests run.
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

    // Compares all four fields, so a reason stored in the wrong place (inside the decision or
    // beside it) makes a test fail.
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Sent.
// The kind prints as its number: denied("a1", "no") gives "0 a1 deny: no", and declinedWith("q1",
// "no") gives "1 q1 no".
inline void PrintTo(const Sent& sent, std::ostream* out) {
    *out << static_cast<int>(sent.kind) << " " << sent.id << " ";
    if (sent.decision) {
        if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&sent.decision->value))
            *out << "deny: " << deny->reason;
        else
            *out << "approve";
    }
    *out << sent.reason;
}

// The reason travels inside the Deny decision and the outer reason stays empty, matching what
// resolve() records.
inline Sent denied(const std::string& id, std::string reason) {
    return {Sent::Kind::resolve, id, ApprovalDecision{ApprovalDecision::Deny{reason}}, ""};
}

// Declining carries no decision, so here the reason sits in the outer field.
inline Sent declinedWith(const std::string& id, std::string reason) {
    return {Sent::Kind::decline, id, std::nullopt, std::move(reason)};
}

inline Sent passedBack(const std::string& id) {
    return {Sent::Kind::passThrough, id, std::nullopt, ""};
}

// A harness that records every answer it is given. `before` runs first and may throw, or block
// until the test lets it go on.
class FakeHarness final : public ApprovalResolver {
public:
    // Flags not set here keep their defaults. A test may switch one off, and capabilities() then
    // returns the changed set.
    AdapterCapabilities abilities = [] {
        AdapterCapabilities all;
        all.resolvesApprovals = true;
        all.resolvesInputRequests = true;
        all.declinesInputRequests = true;
        all.passesThroughRequests = true;
        all.deliversDecisionReason = true;
        return all;
    }();
    // If it throws, the answer is not recorded and the exception reaches the caller of the
    // resolver.
    std::function<void(const Sent&)> before;

    std::optional<AdapterCapabilities> capabilities(const HarnessID&) override { return abilities; }
    void resolve(const ApprovalDecision& decision, const ApprovalRequest& request) override {
        receive({Sent::Kind::resolve, request.id.rawValue, decision, ""});
    }
    void answer(const InputRequest&, const InputAnswer&) override {
        // Marks the test as failed but lets it run on, and records nothing in sent().
        ADD_FAILURE() << "no status answers a question";
    }
    void decline(const InputRequest& request, const std::string& reason) override {
        receive(declinedWith(request.id.rawValue, reason));
    }
    // Like a real adapter, it holds only what it can answer.
    bool canAnswer(const PendingRequest& request) override { return request.answerable(); }
    void passThrough(const PendingRequest& request) override {
        // Takes the id from description(), not rawValue as the other two do, so expected values
        // must use that form.
        receive(passedBack(request.id().description()));
    }

    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    // Counts everything recorded since construction and is satisfied by more than asked for;
    // compare sent() as well when the exact number matters. Returns false once the bound has
    // passed.
    bool waitForSent(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return sent_.size() >= count; });
    }

private:
    void receive(Sent sent) {
        // Runs before the mutex is taken, so a hook that blocks does not also block sent() or
        // waitForSent().
        if (before) before(sent);
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(std::move(sent));
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Sent> sent_;
};

// One store with one harness and its sessions.
struct World {
    // Members are initialised in declaration order: the store and rules need the clock, and the
    // queue needs all four others. Keep this order.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    std::shared_ptr<AgentStore> store =
        AgentStore::make({.stallThreshold = 600, .clock = clock, .timeZone = TimeZone::named("UTC").value()});
    std::shared_ptr<FakeHarness> harness = std::make_shared<FakeHarness>();
    std::shared_ptr<ApprovalRuleStore> rules = std::make_shared<ApprovalRuleStore>(nullptr, clock);
    std::shared_ptr<ApprovalQueue> queue = std::make_shared<ApprovalQueue>(
        store, harness, Configuration{}.riskClassifier(), [](OwnerStatus) { return std::nullopt; }, rules,
        clock);

    // Runs once, with the abilities as they stand at construction; changing them later does not
    // register the harness again.
    World() { store->registerHarness({.id = harnessID, .displayName = "Codex"}, harness->abilities); }

    AgentEvent event(const std::string& native, AgentEventKind kind) const {
        // Read once so that both times in the event are equal.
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

    // `held` false: the harness asks in its own terminal and nobody here can answer.
    void block(const std::string& native, const std::string& id, const std::string& operation,
               bool held = true) {
        ApprovalRequest request{.id = {id},
                                .session = session(native),
                                .operation = operation,
                                .requestedAt = clock->now(),
                                .answerable = held};
        store->apply(event(native, {AgentEventKind::Blocked{request}}));
    }

    // Goes straight to the store without calling the harness, so it adds nothing to sent() itself.
    // The id must be the one given to block().
    void answeredInTerminal(const std::string& native, const std::string& id) {
        store->apply(
            event(native, {AgentEventKind::Unblocked{
                              .id = {id}, .resolution = {ApprovalResolution::ResolvedElsewhere{}}}}));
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

    // Waits, within the bound, for a published snapshot with nothing pending.
    bool settled() const {
        AsyncStream<Snapshot>::Stream snapshots = store->subscribe();
        std::stop_source timeout;
        // The predicate is never true, so the wait ends after the bound or when the thread is told
        // to stop, and both paths request a stop on timeout. An early return does not sit out the
        // ten seconds, because the jthread destructor requests a stop and joins. Declared after
        // timeout, the thread is gone before timeout is destroyed.
        std::jthread watchdog([&](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (!never.wait_for(lock, stop, bound, [] { return false; })) timeout.request_stop();
        });
        // The loop also ends when next() yields no snapshot, which counts as not settled.
        while (std::optional<Snapshot> snapshot = snapshots.next(timeout.get_token())) {
            if (snapshot->pendingCount() == 0) return true;
        }
        return false;
    }
};

}  // namespace glim::ownerstatus_test
