/*
 * Loads the Watch ledger file and applies changes to it as read-modify-write transactions.
 * runTransaction takes the per-path mutex, then the file lock, and only then calls readDocument,
 * so the body works on the latest written state; the result is encoded, measured and written
 * before either lock is let go. Damage found while reading is logged through reportDamage and then
 * thrown, which ends a transaction before it can write over the damaged file.
 */
#include "GlimCore/Watch/WatchLedger.hpp"

#include <cerrno>
#include <mutex>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimCore/Reporting/ReportingFiles.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Time/LocalDay.hpp"

namespace glim {
namespace {

const sys::Log log("watch");

// Threads of one process take turns before the flock, so only other processes can find it busy.
std::shared_ptr<std::mutex> pathMutex(const std::string& path) {
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;
    // Standardized so that different spellings of one path share a mutex.
    const std::string key = sys::standardizePath(path);
    std::lock_guard guard(registryMutex);
    // The registry holds weak pointers, so a mutex lives only as long as some caller keeps its
    // shared_ptr; entries left by finished callers are dropped here.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<std::mutex>& slot = registry[key];
    std::shared_ptr<std::mutex> mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

// Views poll the ledger, so a damaged file is reported once per state of it, not once per read.
void reportDamage(const std::string& path, std::string_view reason) {
    using State = std::tuple<std::string, std::uint64_t, std::chrono::system_clock::time_point>;
    static std::mutex reportedMutex;
    static std::set<State> reported;
    std::optional<sys::PathInfo> info;
    try {
        info = sys::lstat(path);
    } catch (const sys::SystemError&) {
    }
    // If lstat fails, size 0 and the epoch are used, so the damage is still reported, once for
    // that path. A new size or modification time makes a new state and is logged again.
    State state{path, info ? info->size : 0,
                info ? info->modificationTime : std::chrono::system_clock::time_point{}};
    {
        std::lock_guard guard(reportedMutex);
        if (!reported.insert(std::move(state)).second) return;
    }
    log.error("The Watch ledger {} cannot be used: {}. Watch stays off until the file is moved aside.", path,
              reason);
}

}  // namespace

WatchLedger::WatchLedger(std::string path) : WatchLedger(std::move(path), Options{}) {}

WatchLedger::WatchLedger(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {}

std::string WatchLedger::filePath(const std::string& stateDirectory) {
    return stateDirectory + "/watch/ledger.json";
}

WatchLedger::Document WatchLedger::readDocument() const {
    std::string text;
    try {
        text = sys::readFile(path_, sizeLimit);
    } catch (const sys::FileTooLargeError&) {
        reportDamage(path_, "it is larger than 4 MiB");
        throw WatchLedgerFailure::unusable();
    } catch (const sys::SystemError& error) {
        // Only a missing file counts as an empty ledger. Treating, say, a permission error the
        // same way would let a transaction replace an existing ledger with an almost empty one.
        if (error.code() == ENOENT) return Document{};
        throw;
    }
    try {
        const nlohmann::json json = json::parseJson(text);
        // Checked first: another version need not share this one's layout.
        if (const auto version = json::required<std::int64_t>(json, "version");
            version != Document::currentVersion) {
            reportDamage(path_, fmt::format("it is version {}", version));
            throw WatchLedgerFailure::unusable();
        }
        return json::decode<Document>(json);
    } catch (const DecodingError& error) {
        reportDamage(path_, error.description());
        throw;
    }
}

void WatchLedger::runTransaction(LockWait wait, const std::function<void(Document&)>& body) const {
    ReportingFiles::prepareDirectory(sys::parentDirectory(path_), ReportingFiles::Permissions::keep);
    // Kept in a local declared before the guard, so the mutex outlives its unlock. The file lock
    // below is declared later still and is released first, so the next thread does not find it
    // held by this one.
    const std::shared_ptr<std::mutex> mutex = pathMutex(path_);
    std::lock_guard inProcess(*mutex);

    std::optional<sys::FileLock> lock;
    // Counted from here, with the mutex already held, so time spent waiting for other threads does
    // not use up the limit.
    const std::chrono::nanoseconds deadline = options_.clock->monotonic() + lockWaitLimit;
    while (!lock) {
        try {
            lock.emplace(sys::FileLock::tryOnce(lockPath()));
        } catch (const sys::FileLockBusyError&) {
            if (wait == LockWait::no || options_.clock->monotonic() >= deadline)
                throw WatchLedgerFailure::unusable();
            options_.clock->sleepFor(lockRetryInterval, {});
        } catch (const sys::SystemError&) {
            throw WatchLedgerFailure::unusable();
        }
    }

    Document document = readDocument();
    body(document);
    const std::string bytes = json::writeJson(toJson(document));
    // readDocument refuses a file above sizeLimit, so writing one would make every later operation
    // fail; throwing here keeps the old file.
    if (bytes.size() > sizeLimit) throw WatchLedgerFailure::unusable();
    ReportingFiles::write(bytes, path_);
}

Date WatchLedger::today(Date now) const {
    return startOfLocalDay(now, options_.timeZone ? *options_.timeZone : TimeZone::current());
}

}  // namespace glim
