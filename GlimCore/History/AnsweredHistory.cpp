#include "GlimCore/History/AnsweredHistory.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include "GlimSystem/Log/Log.hpp"

namespace glim {

struct AnsweredHistory::Shared {
    std::function<void()> onChange;

    mutable std::mutex mutex;
    RequestHistoryState state;
    std::int64_t revision = 0;
    bool restored = false;
    bool readFailed = false;
    mutable std::shared_ptr<const OutcomeHistorySnapshot> snapshot;

    void changed() { snapshot.reset(); }
};

AnsweredHistory::AnsweredHistory(std::shared_ptr<OutcomePersistence> persistence,
                                 std::function<void()> onChange)
    : persistence_(std::move(persistence)), shared_(std::make_shared<Shared>()) {
    shared_->onChange = std::move(onChange);
}

AnsweredHistory::~AnsweredHistory() = default;

bool AnsweredHistory::holds(const RequestRecord::ID& id) const {
    std::lock_guard guard(shared_->mutex);
    return shared_->state.holds(id);
}

bool AnsweredHistory::answered(const RequestRecord::ID& id) const {
    std::lock_guard guard(shared_->mutex);
    return shared_->state.completed.contains(id);
}

bool AnsweredHistory::recordPending(const PendingRequest& request, const Agent* agent,
                                    const HarnessIdentity* identity,
                                    const std::optional<RiskClassifier::Assessment>& assessment,
                                    Date observedAt, Delivery delivery) {
    std::lock_guard guard(shared_->mutex);
    if (!shared_->state.addPending(request, agent, identity, assessment, observedAt, delivery)) return false;
    shared_->changed();
    persist(*shared_);
    return true;
}

bool AnsweredHistory::complete(const RequestRecord::ID& id, const RequestCompletion& completion) {
    std::lock_guard guard(shared_->mutex);
    if (!shared_->state.complete(id, completion)) return false;
    shared_->changed();
    persist(*shared_);
    return true;
}

bool AnsweredHistory::prune(Date now) {
    std::lock_guard guard(shared_->mutex);
    if (!shared_->state.prune(now)) return false;
    shared_->changed();
    persist(*shared_);
    return true;
}

std::shared_ptr<const OutcomeHistorySnapshot> AnsweredHistory::snapshot() const {
    std::lock_guard guard(shared_->mutex);
    if (!shared_->snapshot)
        shared_->snapshot = std::make_shared<const OutcomeHistorySnapshot>(shared_->state.snapshot());
    return shared_->snapshot;
}

RequestHistoryState AnsweredHistory::state() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->state;
}

bool AnsweredHistory::restore(Date now) {
    {
        std::lock_guard guard(shared_->mutex);
        if (std::exchange(shared_->restored, true) || !persistence_) return false;
    }
    std::optional<OutcomeDocument> document;
    try {
        document = persistence_->load();
    } catch (const std::exception& error) {
        sys::Log("history").warning("The answered history could not be read: {}", error.what());
    }
    std::lock_guard guard(shared_->mutex);
    RequestHistoryState& state = shared_->state;
    shared_->changed();
    if (!document) {
        shared_->readFailed = true;
        state.persistenceError = std::string(readFailure);
        return true;
    }
    state.merge(*document, now);
    if (state.completed.size() != document->records.size() ||
        state.pending.size() != document->pending.size())
        persist(*shared_);
    return true;
}

bool AnsweredHistory::clear(Date now) {
    {
        std::lock_guard guard(shared_->mutex);
        shared_->state.clear(now);
        shared_->readFailed = false;
        if (!persistence_) shared_->state.persistenceError.reset();
        shared_->changed();
        persist(*shared_);
    }
    if (!persistence_) return true;
    if (shared_->onChange) shared_->onChange();
    std::optional<std::string> failure = persistence_->flush();
    std::lock_guard guard(shared_->mutex);
    const bool written = !failure;
    shared_->state.persistenceError = std::move(failure);
    shared_->changed();
    return written;
}

void AnsweredHistory::flush() {
    if (!persistence_) return;
    std::optional<std::string> failure = persistence_->flush();
    std::lock_guard guard(shared_->mutex);
    shared_->state.persistenceError = std::move(failure);
    shared_->changed();
}

// Called with the shared mutex held; the persistence's save only enqueues.
void AnsweredHistory::persist(Shared& shared) {
    if (!persistence_ || shared.readFailed) return;
    const std::int64_t revision = ++shared.revision;
    persistence_->save(shared.state.document(), [weak = std::weak_ptr<Shared>(shared_),
                                                 revision](const std::optional<std::string>& failure) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return;
        {
            std::lock_guard guard(shared->mutex);
            if (revision != shared->revision || failure == shared->state.persistenceError) return;
            shared->state.persistenceError = failure;
            shared->changed();
        }
        if (shared->onChange) shared->onChange();
    });
}

}  // namespace glim
