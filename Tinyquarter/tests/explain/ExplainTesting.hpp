/*
 * Builds fixed approvals, questions, snapshots and explanations for the explain tests, and takes
 * the provider's place with a run the test controls. ExplainWorld::make wires a controller to a
 * HeldRun, whose function blocks once it is called until the test answers it, fails it or a stop
 * is requested. The usual order is to start a reading, wait with waitForCalls, then call answer or
 * fail, since those two release just the runs already counted. The counters and the result pass
 * between threads under one mutex, while the clock and timers move by hand.
 */
#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "Tinyquarter/ExplainController/ExplainController.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::app::testing {

inline const SessionID claudeSession{HarnessID{"claude-code"}, "s1"};
inline const std::string heredoc = "python3 <<'PY'\nimport shutil\nshutil.rmtree('build')\nPY";

// Both results are dereferenced without a check, so pass a path that converts to a file URL and
// parses again.
inline sys::Url fileLocation(const std::string& path) {
    return *sys::parseUrl(*sys::fileURL(path));
}

inline HarnessIdentity claudeIdentity() {
    return {HarnessID{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d97757"};
}
inline HarnessIdentity piIdentity() {
    return {HarnessID{"pi"}, "pi", SpriteVariantID{"pi"}, "#6a5acd"};
}
inline ExplainProvider claudeProvider() {
    return {HarnessID{"claude-code"}, "Claude Code", "haiku"};
}

// Without a command the item is an edit: the operation reads "Edit a.txt" and shellCommand stays
// empty. The session is "s1" of the given harness, so a default item belongs to claudeSession, as
// questionItem's does.
inline QueueItem approvalItem(std::optional<std::string> command, const std::string& id = "a1",
                              const HarnessIdentity& harness = claudeIdentity(),
                              std::optional<std::string> root = std::nullopt) {
    ApprovalRequest request{.id = {id},
                            .session = {harness.id, "s1"},
                            .operation = command.value_or("Edit a.txt"),
                            .shellCommand = command,
                            .requestedAt = Date{100}};
    if (root)
        request.whereToGo =
            SessionLocation{.workingDirectory = fileLocation(*root), .repositoryRoot = fileLocation(*root)};
    return QueueItem{.request = {request},
                     .harness = harness,
                     .risk = OperationRisk::low,
                     .canResolveHere = true,
                     .deliversDecisionReason = true};
}

inline QueueItem questionItem() {
    InputRequest request;
    request.id = {"q1"};
    request.session = claudeSession;
    return QueueItem{.request = {request}, .harness = claudeIdentity()};
}

// A snapshot holding the given approvals, with one agent for each session they name.
inline Snapshot snapshotOf(const std::vector<QueueItem>& items, const std::set<std::string>& written = {}) {
    Snapshot snapshot;
    // Being a set, it folds two items of one session into one agent, and the agents come out in
    // SessionID order, not in the order of the items.
    std::set<SessionID> sessions;
    for (const auto& item : items) {
        if (const auto* approval = item.request.approvalRequest()) snapshot.approvals.push_back(*approval);
        if (const auto* input = item.request.inputRequest()) snapshot.inputRequests.push_back(*input);
        sessions.insert(item.request.session());
    }
    for (const auto& session : sessions) {
        Agent agent(
            SessionInfo{.id = session, .workingDirectory = fileLocation("/tmp"), .title = "Tidy the build"},
            session.harness, SpriteVariantID{"claude"}, AgentState{AgentState::Idle{}}, Date{1});
        agent.writtenFiles = written;
        snapshot.agents.push_back(std::move(agent));
    }
    return snapshot;
}

inline ScriptExplanation explanationOf(std::string summary,
                                       std::vector<ScriptExplanation::Finding> findings = {},
                                       std::vector<std::string> couldntTell = {}) {
    return {std::move(summary), std::move(findings), std::move(couldntTell)};
}

// A provider's run that waits until the test answers it or the reading is stopped.
class HeldRun {
public:
    // The returned function captures this, so the HeldRun must outlive whatever keeps the
    // function. It blocks its caller, so it has to run on a thread other than the one that will
    // answer it.
    ExplainController::Run run() {
        return [this](const ScriptSource& source, const HarnessID&, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            ++calls_;
            sources_.push_back(source);
            changed_.notify_all();
            // The run's own number. If two runs have started, answer() sets answered_ to 2 and
            // both go on; a third gets number 3 and waits for the next answer.
            const std::size_t mine = calls_;
            changed_.wait(lock, stop, [&] { return answered_ >= mine; });
            // Stop is tested first, so a stopped run reports cancellation even when an answer or
            // an error has arrived as well.
            if (stop.stop_requested()) throw CancellationError();
            if (error_) std::rethrow_exception(error_);
            return answer_;
        };
    }
    // Answers every run that has started.
    void answer(ScriptExplanation explanation) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(explanation);
        // Drops an earlier failure, which would otherwise be thrown in place of this answer.
        error_ = nullptr;
        answered_ = calls_;
        changed_.notify_all();
    }
    void fail(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
        answered_ = calls_;
        changed_.notify_all();
    }
    std::size_t calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The lock is taken anew for each look at the count, so a run can register itself between
    // looks.
    bool waitForCalls(std::size_t count) {
        return glim::testing::settle([&] { return calls() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t calls_ = 0;
    std::size_t answered_ = 0;
    std::vector<ScriptSource> sources_;
    ScriptExplanation answer_;
    std::exception_ptr error_;
};

// A controller over the held run, its overrides read from `configuration`.
struct ExplainWorld {
    ExplainWorld() { glim::testing::qtApplication(); }

    // The setup refers back to held, configuration and timers in this object, so the world must
    // outlive the controller. The configuration is fetched through a callback, which lets a test
    // change it after make().
    std::unique_ptr<ExplainController> make(std::vector<ExplainProvider> providers = {claudeProvider()}) {
        return std::make_unique<ExplainController>(
            ExplainController::Setup{.providers = std::move(providers),
                                     .identities = {claudeIdentity(), piIdentity()},
                                     .run = held.run(),
                                     .configuration = [this] { return configuration; },
                                     .placement = {},
                                     .clock = clock,
                                     .timers = &timers});
    }

    HeldRun held;
    Configuration configuration;
    // Sixty seconds after the requestedAt of 100 that approvalItem sets.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{160});
    desktop::ManualUiTimers timers;
};

}  // namespace glim::app::testing
