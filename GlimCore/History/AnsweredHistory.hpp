#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "GlimCore/History/OutcomeHistorySnapshot.hpp"
#include "GlimCore/History/OutcomePersistence.hpp"
#include "GlimCore/History/RequestHistoryState.hpp"

namespace glim {

// The answered history as the agent store owns it: the state, kept in step with its file.
//
// Every change is handed to the persistence as a whole document, numbered; only the report of
// the newest save may set or clear the error shown. After a read failure nothing is saved, so a
// file that could not be read is never overwritten with a partial history, until a clear.
//
// Thread-safe behind one private mutex, which is a leaf: the recording operations and
// `snapshot` never block and may be called under the owner's own lock. `restore`, `clear` and
// `flush` wait for the disk and must be called without it; the owner publishes after them.
class AnsweredHistory {
public:
    static constexpr std::string_view readFailure =
        "Answered history could not be read. Existing history was left untouched.";

    // `persistence` may be null: the history then lives in memory only. `onChange` runs when the
    // history changed outside a call of the owner (a save's report changed the error shown, or a
    // clear emptied it before its write finished), on whatever thread that happened and with no
    // lock of this object held; it must hold its owner weakly and publish.
    AnsweredHistory(std::shared_ptr<OutcomePersistence> persistence, std::function<void()> onChange);
    AnsweredHistory(const AnsweredHistory&) = delete;
    AnsweredHistory& operator=(const AnsweredHistory&) = delete;
    ~AnsweredHistory();

    // Whether the request is already recorded; lets the owner skip assessing a known request.
    bool holds(const RequestRecord::ID& id) const;
    // Whether the request has ended and its ending is recorded; lets the owner ignore a replayed
    // report of a request answered before.
    bool answered(const RequestRecord::ID& id) const;

    // RequestHistoryState::addPending, saved when it entered a record.
    bool recordPending(const PendingRequest& request, const Agent* agent, const HarnessIdentity* identity,
                       const std::optional<RiskClassifier::Assessment>& assessment, Date observedAt,
                       Delivery delivery);
    // RequestHistoryState::complete, saved when it changed the state.
    bool complete(const RequestRecord::ID& id, const RequestCompletion& completion);
    // RequestHistoryState::prune, for the owner's periodic tick; saved when it dropped anything.
    bool prune(Date now);

    // What to publish; shared until the history next changes.
    std::shared_ptr<const OutcomeHistorySnapshot> snapshot() const;
    RequestHistoryState state() const;

    // Loads the file once in this object's life and merges it in, saving back when the merge
    // changed what the file holds. A file that cannot be read leaves the history as it is, shows
    // the read failure and stops all saving until `clear`. True when there is something to
    // publish.
    bool restore(Date now);
    // Clears the completed records and waits for the cleared state to be written: true when it
    // was, or when there is no file.
    bool clear(Date now);
    // Waits until every save handed out so far is written and shows how the last one went.
    void flush();

private:
    struct Shared;

    void persist(Shared& shared);

    // Declared first so that it outlives `shared_`: a save's report may hold the last reference
    // to the shared state, and must never be the one to stop the persistence's own thread.
    std::shared_ptr<OutcomePersistence> persistence_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace glim
