#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchLedgerDocument.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

namespace glim {

// The one persistent store of Watch, shared by the application's views and the runtime's Watch
// machinery, in this process and others. A value: all state is in the file, so copies are
// independent and usable from any thread.
//
// Every change is one transaction under an exclusive flock of `ledger.json.lock`: read the whole
// document, run the body, replace the file atomically. Between processes a busy lock fails at
// once with WatchLedgerFailure::unusable (recordEndNote waits up to a second); threads of one
// process wait for each other on a per-path mutex first, so a view and the runtime never fail
// each other. Queries read without the lock. A file that cannot be read, decoded, or carries
// another version is never repaired or replaced: every operation fails until it is moved aside.
//
// Failures: WatchLedgerFailure, and unchanged the DecodingError of a bad document and the
// sys::SystemError of the folder, read and write steps.
class WatchLedger {
public:
    using Document = WatchLedgerDocument;
    using Pair = WatchLedgerDocument::Pair;
    using Selection = WatchLedgerDocument::Selection;
    using EndNote = WatchLedgerDocument::EndNote;
    using RepositoryRule = WatchLedgerDocument::RepositoryRule;

    static constexpr std::size_t sizeLimit = 4'194'304;  // bytes, read and written
    static constexpr std::chrono::milliseconds lockRetryInterval{10};
    static constexpr std::chrono::milliseconds lockWaitLimit{1000};

    struct Options {
        // Paces the lock retries and gives selectByRepositoryRule its "now".
        std::shared_ptr<Clock> clock = Clock::system();
        // The zone whose calendar days the daily budget counts; absent: the host's at each call.
        std::optional<TimeZone> timeZone{};
    };

    enum class LockWait { no, briefly };

    // What the Watch views show.
    struct Readout {
        std::vector<Selection> selections{};
        std::vector<EndNote> endNotes{};
        std::map<SessionID, std::int64_t> callsBySession{};  // the larger count of duplicate entries

        bool operator==(const Readout&) const = default;
    };

    explicit WatchLedger(std::string path);
    WatchLedger(std::string path, Options options);

    // `<state>/watch/ledger.json`.
    static std::string filePath(const std::string& stateDirectory);

    const std::string& path() const { return path_; }
    std::string lockPath() const { return path_ + ".lock"; }

    // Without the lock. A missing file is the empty document, and nothing is written.
    Document readDocument() const;

    // Runs `body` on the document under the lock and writes the document back whenever the body
    // returns, changed or not; a body that throws writes nothing. A body must not start another
    // transaction on the same ledger: it would wait for itself.
    template <class Body>
    auto transaction(LockWait wait, Body&& body) const {
        using Result = std::invoke_result_t<Body&, Document&>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction(wait, [&](Document& document) { body(document); });
        } else {
            std::optional<Result> result;
            runTransaction(wait, [&](Document& document) { result.emplace(body(document)); });
            return std::move(*result);
        }
    }

    // Changes.
    Selection select(const SessionID& session, const WatchProvider& provider,
                     const WatchPreferences& preferences, bool allowPair,
                     const std::optional<std::string>& repository, Date now) const;
    bool selectByRepositoryRule(const RepositoryRule& rule, const SessionID& session, Date startedAt,
                                const WatchPreferences& preferences) const;
    bool unassign(const SessionID& session, const std::optional<UUID>& selectionID) const;
    bool requestStopLetter(const UUID& selectionID, const WatchPreferences& preferences, Date now) const;
    bool recordCall(const Selection& selection, Date checkpoint, const WatchPreferences& preferences,
                    Date now) const;
    void recordEndNote(const Selection& selection, const std::optional<WatchLetter>& letter,
                       const std::optional<std::string>& unavailableReason, Date completedAt) const;
    void removeEndNote(const EndNote& note) const;
    void removeEndNotes(const SessionID& session) const;
    void removeRepositoryRule(const UUID& ruleID) const;
    void revokePair(const HarnessID& source, const HarnessID& watcher) const;
    void removeWatcherSelections(const HarnessID& watcher) const;

    // Queries.
    bool isPairAllowed(const HarnessID& source, const WatchProvider& provider) const;
    // The first selection of the session that started no later than `time`.
    std::optional<Selection> selection(const SessionID& session, Date time) const;
    std::vector<Selection> selections() const;
    std::vector<EndNote> endNotes() const;
    std::vector<Pair> pairs() const;
    std::vector<RepositoryRule> repositoryRules() const;
    std::optional<RepositoryRule> repositoryRule(const HarnessID& source, const std::string& repository,
                                                 Date time) const;
    Readout readout() const;
    std::int64_t calls(const SessionID& session) const;
    std::int64_t callsToday(const HarnessID& watcher, Date now) const;
    bool canSpend(const UUID& selectionID, const WatchPreferences& preferences, Date now) const;

private:
    void runTransaction(LockWait wait, const std::function<void(Document&)>& body) const;
    Date today(Date now) const;

    std::string path_;
    Options options_;
};

}  // namespace glim
