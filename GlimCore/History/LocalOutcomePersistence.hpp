#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/History/OutcomeDocument.hpp"
#include "GlimCore/History/OutcomePersistence.hpp"
#include "GlimSystem/Concurrency/SerialQueue.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

// The file holds a document of a version this program does not understand.
class OutcomeDocumentVersionError : public Error {
public:
    explicit OutcomeDocumentVersionError(std::int64_t version);

    std::int64_t version() const { return version_; }

private:
    std::int64_t version_;
};

// An encoded document over the size limit.
class OutcomeDocumentTooLargeError : public Error {
public:
    explicit OutcomeDocumentTooLargeError(std::size_t size);
};

// The answered history in `answered-history.json` of a state directory.
//
// Saves are coalesced: the newest document waiting when the writer gets to it is the one
// written. Every write takes an exclusive flock of `answered-history.json.lock`, reads the file,
// merges it with the document (OutcomeDocument::merged) and replaces the file atomically, so
// writers in other processes never lose each other's records. A file that cannot be read or
// understood is never replaced; a single record in it that cannot be read is logged and left
// out, so it costs only itself. A document is written only once it reads back in full, so no
// save can leave a file that later reads refuse. A busy lock fails the write at once, except
// while a flush waits: then the writer tries again every 10 ms for up to a second, so a save
// made at shutdown is not lost to another writer's brief hold. A flush also gives that second
// to the last save when it was turned away by a busy lock just before the flush came.
//
// All file work runs on one serial queue. Safe to share between threads; completions run on the
// queue, without any lock of this object held.
class LocalOutcomePersistence final : public OutcomePersistence {
public:
    static constexpr std::string_view fileName = "answered-history.json";
    static constexpr std::size_t defaultSizeLimit = 67'108'864;  // 64 MiB, read and written
    static constexpr std::string_view saveFailure =
        "Answered history could not be saved on this computer. Live approvals still work.";
    static constexpr std::chrono::milliseconds busyRetryInterval{10};
    static constexpr std::chrono::milliseconds busyRetryLimit{1000};

    struct Options {
        // Gives the merge its "now" and paces the retries on a busy lock.
        std::shared_ptr<Clock> clock = Clock::system();
        std::size_t sizeLimit = defaultSizeLimit;
    };

    // Touches no file until the first load or save.
    explicit LocalOutcomePersistence(const std::string& directory);
    LocalOutcomePersistence(const std::string& directory, Options options);
    LocalOutcomePersistence(const LocalOutcomePersistence&) = delete;
    LocalOutcomePersistence& operator=(const LocalOutcomePersistence&) = delete;
    // Writes what is still waiting, then returns.
    ~LocalOutcomePersistence() override;

    const std::string& path() const { return path_; }
    const std::string& lockPath() const { return lockPath_; }

    // Flushes waiting now; lets a caller know that a contended save will be retried.
    int waitingFlushes();

    OutcomeDocument load() override;
    void save(OutcomeDocument document, SaveCompletion completion) override;
    std::optional<std::string> flush() override;

private:
    struct PendingSave {
        OutcomeDocument document;
        SaveCompletion completion;
    };

    void drainSaves();
    // Writes, records the outcome in lastError_ and gives the failure text, or nullopt.
    std::optional<std::string> attempt(const OutcomeDocument& document);
    void write(const OutcomeDocument& document);
    OutcomeDocument readDocument() const;

    std::string directory_;
    std::string path_;
    std::string lockPath_;
    Options options_;

    std::mutex mutex_;
    std::optional<PendingSave> latest_;     // guarded by mutex_
    bool scheduled_ = false;                // guarded by mutex_: a writer is queued or running
    int flushWaiters_ = 0;                  // guarded by mutex_
    std::optional<std::string> lastError_;  // only on queue_
    // The last document written, when a busy lock turned it away; only on queue_.
    std::optional<OutcomeDocument> turnedAway_;

    // Last, so it is stopped (after finishing its work) before the members it uses go away.
    SerialQueue queue_;
};

}  // namespace glim
