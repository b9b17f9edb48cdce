#include "GlimHookTransport/Source/OverflowIntake.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "GlimHookTransport/Relay/SpoolFile.hpp"
#include "GlimHookTransport/Relay/SpoolOverflow.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Events/FileEvents.hpp"
#include "GlimSystem/Events/PathAppearance.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/Waker.hpp"

namespace glim::hooks {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds firstRetry = 50ms;
constexpr std::chrono::milliseconds longestRetry = 500ms;
// Without inotify the folder is looked at this often.
constexpr std::chrono::seconds unwatchedCheck{10};

// Says once, for as long as it lasts, what stands where the folder belongs.
void reportProblem(const std::string& folder, std::optional<std::string>& lastProblem) {
    std::optional<std::string> problem = sys::entryProblem(folder, sys::EntryUse::folderItself);
    if (problem && problem != lastProblem) {
        static const sys::Log log("hook-source");
        log.warning("records beside the spool cannot wait there: {}", *problem);
    }
    lastProblem = std::move(problem);
}

// Whether the records were folded in; false while the lock is held by someone else. A failure is
// logged once for as long as it lasts.
bool tryFolding(const std::string& spool, std::optional<std::string>& lastFailure) {
    static const sys::Log log("hook-source");
    try {
        SpoolFile file = SpoolFile::open(spool);
        if (!file.lock(std::chrono::steady_clock::now(), 0ms)) return false;
        off_t valid = file.repairTail();
        SpoolOverflow::foldInto(file, valid);
        lastFailure.reset();
        return true;
    } catch (const Error& error) {
        if (lastFailure != error.description())
            log.warning("records beside the spool wait: {}", error.description());
        lastFailure = error.description();
        return false;
    }
}

}  // namespace

void foldOverflowWhileRunning(const std::string& spool, const Clock& clock, const std::stop_token& stop) {
    const std::string folder = SpoolOverflow::folder(spool);
    const sys::Waker waker = sys::Waker::create();
    const std::stop_callback wakeOnStop(stop, [&waker] { waker.wake(); });
    std::chrono::milliseconds retry = firstRetry;
    std::optional<std::string> lastFailure;
    std::optional<std::string> lastProblem;
    while (!stop.stop_requested()) {
        if (SpoolOverflow::hasRecords(spool)) {
            if (tryFolding(spool, lastFailure) && !SpoolOverflow::hasRecords(spool)) {
                retry = firstRetry;
                continue;
            }
            if (!clock.sleepFor(retry, stop)) return;
            retry = std::min(retry * 2, longestRetry);
            continue;
        }
        retry = firstRetry;
        // Relays make the folder and never write through a link, so only a folder itself is one.
        if (!sys::entryServes(folder, sys::EntryUse::folderItself)) {
            reportProblem(folder, lastProblem);
            const sys::PathAppearance appeared = sys::waitForPath(folder, sys::EntryUse::folderItself, waker);
            waker.drain();
            if (appeared == sys::PathAppearance::unwatchable && !clock.sleepFor(unwatchedCheck, stop)) return;
            continue;
        }
        lastProblem.reset();
        std::optional<sys::FileEvents> events = sys::FileEvents::watchDirectory(folder);
        if (!events) {
            if (!clock.sleepFor(unwatchedCheck, stop)) return;
            continue;
        }
        // A record renamed into place before the watch was made raises no event.
        if (SpoolOverflow::hasRecords(spool)) continue;
        // Any event at all is a reason to look: a record moved in, or the folder itself gone.
        events->waitForEvents(sys::waitForever, &waker);
        waker.drain();
    }
}

}  // namespace glim::hooks
