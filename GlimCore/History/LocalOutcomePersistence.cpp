/*
 * Keeps the answered history in one JSON file, with reads and writes run one after another on
 * queue_. save leaves its document in latest_ for drainSaves to pick up, so callers and the queue
 * share only that slot, scheduled_ and flushWaiters_, all under mutex_. attempt turns a failed
 * write into lastError_, which flush hands back. load and flush wait for a task on queue_, so
 * neither may be called from a save's completion, which runs on that same queue.
 */
#include "GlimCore/History/LocalOutcomePersistence.hpp"

#include <cerrno>
#include <exception>
#include <future>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim {
namespace {

const sys::Log log("history");

// Checked before anything else is read: another version may not even share this one's layout.
nlohmann::json versionOneDocument(std::string_view text) {
    nlohmann::json json = json::parseJson(text);
    if (const auto version = json::required<std::int64_t>(json, "version");
        version != OutcomeDocument::currentVersion)
        throw OutcomeDocumentVersionError(version);
    return json;
}

}  // namespace

OutcomeDocumentVersionError::OutcomeDocumentVersionError(std::int64_t version)
    : Error(fmt::format("The answered history is stored in version {}, which this version cannot read.",
                        version)),
      version_(version) {}

OutcomeDocumentTooLargeError::OutcomeDocumentTooLargeError(std::size_t size)
    : Error(fmt::format("The answered history would take {} bytes, more than it may.", size)) {}

LocalOutcomePersistence::LocalOutcomePersistence(const std::string& directory)
    : LocalOutcomePersistence(directory, Options{}) {}

LocalOutcomePersistence::LocalOutcomePersistence(const std::string& directory, Options options)
    : directory_(directory),
      path_(directory + "/" + std::string(fileName)),
      lockPath_(path_ + ".lock"),
      options_(std::move(options)),
      queue_("glim.outcome-history") {}

LocalOutcomePersistence::~LocalOutcomePersistence() = default;

OutcomeDocument LocalOutcomePersistence::load() {
    std::promise<OutcomeDocument> result;
    // Capturing result by reference works because get() below keeps this frame alive until the
    // task has set a value or an exception.
    queue_.async([&] {
        try {
            result.set_value(readDocument());
        } catch (...) {
            result.set_exception(std::current_exception());
        }
    });
    return result.get_future().get();
}

void LocalOutcomePersistence::save(OutcomeDocument document, SaveCompletion completion) {
    bool queueWriter = false;
    {
        std::lock_guard guard(mutex_);
        latest_ = PendingSave{std::move(document), std::move(completion)};
        // The save that finds scheduled_ false queues the writer. If A is being written when B and
        // then C are saved, C replaces B in the slot, the writer takes C next, and B's completion
        // is dropped uncalled.
        queueWriter = !std::exchange(scheduled_, true);
    }
    if (queueWriter) queue_.async([this] { drainSaves(); });
}

std::optional<std::string> LocalOutcomePersistence::flush() {
    {
        std::lock_guard guard(mutex_);
        // Counted before the task is queued, so a write already under way sees the flush and
        // retries a busy lock instead of giving up.
        ++flushWaiters_;
    }
    std::promise<std::optional<std::string>> result;
    queue_.async([&] {
        // Moved out first because attempt resets turnedAway_ at its start, which would destroy the
        // document its argument refers to.
        if (turnedAway_) attempt(*std::exchange(turnedAway_, std::nullopt));
        {
            std::lock_guard guard(mutex_);
            --flushWaiters_;
        }
        result.set_value(lastError_);
    });
    return result.get_future().get();
}

void LocalOutcomePersistence::drainSaves() {
    for (;;) {
        std::optional<PendingSave> taken;
        {
            std::lock_guard guard(mutex_);
            if (!latest_) {
                // Cleared under the same lock that found the slot empty. Otherwise a save in
                // between would still see a writer scheduled, queue none, and leave its document
                // waiting.
                scheduled_ = false;
                return;
            }
            taken = std::exchange(latest_, std::nullopt);
        }
        std::optional<std::string> failure = attempt(taken->document);
        // A completion may call save: mutex_ is free here, and as scheduled_ is still true, this
        // loop takes up the new document.
        if (taken->completion) taken->completion(failure);
    }
}

std::optional<std::string> LocalOutcomePersistence::attempt(const OutcomeDocument& document) {
    turnedAway_.reset();
    try {
        write(document);
        lastError_.reset();
    } catch (const std::exception& error) {
        log.warning("The answered history was not saved to {}: {}", path_, error.what());
        // A save that already had its second while a flush waited is not tried again.
        if (dynamic_cast<const sys::FileLockBusyError*>(&error) && waitingFlushes() == 0)
            turnedAway_ = document;
        lastError_ = std::string(saveFailure);
    }
    return lastError_;
}

void LocalOutcomePersistence::write(const OutcomeDocument& document) {
    sys::createDirectories(directory_, 0700);
    std::optional<sys::FileLock> lock;
    const auto firstTry = options_.clock->monotonic();
    while (!lock) {
        try {
            lock.emplace(sys::FileLock::tryOnce(lockPath_));
        } catch (const sys::FileLockBusyError&) {
            if (waitingFlushes() == 0 || options_.clock->monotonic() - firstTry >= busyRetryLimit) throw;
            options_.clock->sleepFor(busyRetryInterval, {});
        }
    }
    // Read while lock is held, which lasts until this function returns, so no writer that honours
    // the lock can change the file between the merge and the replacement. An unreadable file
    // throws here, before anything is written.
    const OutcomeDocument merged = OutcomeDocument::merged(readDocument(), document, options_.clock->now());
    const std::string bytes = json::writeJson(toJson(merged));
    if (bytes.size() > options_.sizeLimit) throw OutcomeDocumentTooLargeError(bytes.size());
    // Read back strictly, every record included: a document that later reads would refuse, or
    // shorten by a skipped record, must never replace the file.
    json::decode<OutcomeDocument>(versionOneDocument(bytes));
    sys::writeFileAtomically(path_, bytes, {.mode = 0600, .followSymlink = sys::FollowSymlink::no});
}

OutcomeDocument LocalOutcomePersistence::readDocument() const {
    std::string text;
    try {
        text = sys::readFile(path_, options_.sizeLimit);
    } catch (const sys::SystemError& error) {
        // A missing file counts as an empty history, so the first save has something to merge
        // with. Other errors go up and stop write before it replaces the file.
        if (error.code() == ENOENT) return OutcomeDocument{};
        throw;
    }
    // What is skipped here is missing from the merge in write as well, so the next successful save
    // drops it from the file unless the document being saved holds that record.
    return readOutcomeDocument(versionOneDocument(text), [this](const DecodingError& error) {
        log.warning("A record of {} could not be read and was left out: {}", path_, error.description());
    });
}

int LocalOutcomePersistence::waitingFlushes() {
    std::lock_guard guard(mutex_);
    return flushWaiters_;
}

}  // namespace glim
