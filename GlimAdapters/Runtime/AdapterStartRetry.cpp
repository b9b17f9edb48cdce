/*
 * Parks the calling thread until a shared recheck calls back, then tries the adapter's start
 * again, and repeats until a stream comes back or the wait is cancelled. The callback sets a flag
 * under a mutex and wakes the waiter, which takes the flag back before each attempt.
 */
#include "GlimAdapters/Runtime/AdapterStartRetry.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::adapters {
namespace {

// Set by the recheck's thread, taken by the starting one.
struct Due {
    std::mutex mutex;
    std::condition_variable_any arrived;
    bool due = false;
};

}  // namespace

std::optional<AsyncStream<AgentEvent>::Stream> startOnceItCan(HarnessAdapter& adapter,
                                                              const std::shared_ptr<const Clock>& clock,
                                                              const std::string& folder,
                                                              std::string lastFailure, std::stop_token stop) {
    static const sys::Log log("runtime");
    const std::string harness = adapter.identity().id.rawValue;
    // Shared with the callback, whose copy keeps the mutex and flag alive for as long as the
    // callback itself exists.
    const auto due = std::make_shared<Due>();
    const PathRecheck::Registration recheck = PathRecheck::watch(clock, folder, [due] {
        {
            std::lock_guard lock(due->mutex);
            due->due = true;
        }
        due->arrived.notify_all();
    });
    for (;;) {
        // Asked anew before each wait, so a folder that stays unchanged still gets another
        // attempt.
        recheck.callAgain();
        {
            std::unique_lock lock(due->mutex);
            if (!due->arrived.wait(lock, stop, [&] { return due->due; })) return std::nullopt;
            // Cleared before the attempt, so a call that comes during the start is kept for the
            // next wait.
            due->due = false;
        }
        try {
            AsyncStream<AgentEvent>::Stream events = adapter.start(stop);
            log.info("{}: the adapter started", harness);
            return events;
        } catch (const CancellationError&) {
            return std::nullopt;
        } catch (const std::exception& failure) {
            // From a last failure A, the failures A, B, B, A log B once and then A.
            if (failure.what() == lastFailure) continue;
            lastFailure = failure.what();
            log.warning("{}: the adapter still could not start: {}", harness, lastFailure);
        }
    }
}

}  // namespace glim::adapters
