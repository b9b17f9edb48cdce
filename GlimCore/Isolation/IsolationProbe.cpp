/*
 * Runs a harness against a local probe server under a time limit and remembers executables that
 * passed. A check first derives a key from the file, returns at once on a remembered key, and
 * otherwise runs the caller's invocation beside a timer. The pass is stored only after the traffic
 * is verified again and the file yields the same key. The cache is shared by the whole process
 * behind a mutex.
 */
#include "GlimCore/Isolation/IsolationProbe.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Core/Describe.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <set>

namespace glim {

namespace {

constexpr std::size_t hashChunkBytes = 1 << 20;
constexpr std::array<char, 4> elfSignature = {0x7F, 'E', 'L', 'F'};
// Also bounds how late an expired limit is noticed after the machine wakes: about one second.
constexpr std::chrono::seconds longestTimerSlice{1};

// Holds passes only, so a failed check is run again on the next call. `mutex` guards `passed`.
struct VerdictCache {
    std::mutex mutex;
    std::set<IsolationProbe::Key> passed;
};

VerdictCache& verdicts() {
    static VerdictCache cache;
    return cache;
}

// The lock is not held between this lookup and remember, so two threads may check the same key at
// once; the second insert into the set changes nothing.
bool remembered(const IsolationProbe::Key& key) {
    VerdictCache& cache = verdicts();
    std::lock_guard lock(cache.mutex);
    return cache.passed.contains(key);
}

void remember(const IsolationProbe::Key& key) {
    VerdictCache& cache = verdicts();
    std::lock_guard lock(cache.mutex);
    cache.passed.insert(key);
}

std::string lastComponent(const std::string& path) {
    const std::vector<std::string_view> components = sys::pathComponents(path);
    return components.empty() ? path : std::string(components.back());
}

// Changes ASCII letters only: 'e' is 101, and 101 - 32 = 69 is 'E'.
std::string capitalised(std::string_view word) {
    std::string text(word);
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 32);
    return text;
}

// Fires `expired` once `limit` of continuous time has passed, sleeping in slices of at most a second
// because the clock only waits on monotonic time, which stands still while the machine sleeps.
Task startTimer(const Clock& clock, std::stop_source& expired, std::atomic<bool>& timedOut) {
    const std::chrono::nanoseconds deadline = clock.continuous() + IsolationProbe::timeLimit;
    // The clock, stop source and flag are captured by reference and must outlive the task.
    return Task([&clock, &expired, &timedOut, deadline](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const std::chrono::nanoseconds left = deadline - clock.continuous();
            if (left <= std::chrono::nanoseconds::zero()) {
                // Set before the stop is requested, so whoever sees this stop can already see why
                // it came.
                timedOut = true;
                expired.request_stop();
                return;
            }
            clock.sleepFor(std::min<std::chrono::nanoseconds>(left, longestTimerSlice), stop);
        }
    });
}

}  // namespace

std::optional<IsolationProbe::Key> IsolationProbe::makeKey(const std::string& executable,
                                                           const std::string& version,
                                                           IsolationPurpose purpose, std::stop_token stop) {
    const std::string resolved = sys::realpath(executable);
    const sys::FileDescriptor file = sys::open(resolved, O_RDONLY | O_CLOEXEC);
    std::array<char, 4> signature{};
    if (sys::readUntilFilled(file, signature.data(), signature.size(), resolved) < signature.size() ||
        signature != elfSignature) {
        return std::nullopt;
    }
    sys::Sha256 hash;
    // These four bytes were already read from the file, so they are hashed first; otherwise the
    // digest would miss the start of the file.
    hash.update(std::string_view(signature.data(), signature.size()));
    std::string chunk(hashChunkBytes, '\0');
    for (;;) {
        if (stop.stop_requested()) throw CancellationError();
        const std::size_t count = sys::readUntilFilled(file, chunk.data(), chunk.size(), resolved);
        if (count == 0) break;
        hash.update(std::string_view(chunk.data(), count));
    }
    return Key{sys::standardizePath(executable), resolved, hash.finish(), version, purpose};
}

void IsolationProbe::check(const std::string& executable, const std::string& version,
                           IsolationPurpose purpose, const Invocation& invocation, std::stop_token stop,
                           const Clock& clock) {
    const std::optional<Key> key = makeKey(executable, version, purpose, stop);
    // Without a key nothing can be looked up, so the check runs in full.
    if (key && remembered(*key)) return;

    // Declared in this order so that the server stops, and its thread is joined, before its
    // directory goes.
    const sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-isolation-");
    IsolationProbeServer server(directory.path(), purpose);

    std::exception_ptr failure;
    try {
        std::stop_source runStop;
        // If the caller has already cancelled, the callback runs at once during construction, and
        // the invocation starts with its token stopped.
        std::stop_callback forward(stop, [&runStop] { runStop.request_stop(); });
        std::atomic<bool> timedOut{false};
        {
            Task timer = startTimer(clock, runStop, timedOut);
            try {
                invocation(server, directory.path(), runStop.get_token());
            } catch (...) {
                // Kept rather than thrown on, because the cause is decided below once the timer is
                // gone.
                failure = std::current_exception();
            }
        }
        // The order matters. A stopped invocation often fails as a consequence, so the caller's
        // cancellation is reported first, then the time limit, and only then the invocation's own
        // error. At 15 seconds, for instance, a CancellationError from the invocation becomes the
        // timeout message.
        if (stop.stop_requested()) throw CancellationError();
        if (timedOut) throw AdapterError::io("The local isolation check timed out.");
        if (failure) std::rethrow_exception(failure);

        server.reverifyTraffic();
        if (!key) return;
        // Hashes the file a second time. If it was replaced during the run, the pass might belong
        // to other content, so it is not remembered.
        const std::optional<Key> again = makeKey(executable, version, purpose, stop);
        if (again != key) throw AdapterError::io("The executable changed during its check.");
        remember(*key);
        return;
    } catch (const CancellationError&) {
        // A cancellation the caller did not ask for is treated as an ordinary failure of the
        // check.
        if (stop.stop_requested()) throw;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller may have cancelled while another error was being handled; cancellation still
    // wins.
    if (stop.stop_requested()) throw CancellationError();
    throw ScriptExplainError::unavailable("Could not verify tool-free " + capitalised(toString(purpose)) +
                                          " with " + lastComponent(executable) + " " + version + ". " +
                                          sys::describe(failure, "The check failed."));
}

}  // namespace glim
