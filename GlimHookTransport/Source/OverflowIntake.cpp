#include "GlimHookTransport/Source/OverflowIntake.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "GlimCore/Files/PathRecheck.hpp"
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

const sys::Log& intakeLog() {
    static const sys::Log log("hook-source");
    return log;
}

// Says once, for as long as it lasts, what stands where the folder belongs.
void reportProblem(const std::string& folder, std::optional<std::string>& lastProblem) {
    std::optional<std::string> problem = sys::entryProblem(folder, sys::EntryUse::folderItself);
    if (problem && problem != lastProblem)
        intakeLog().warning("records beside the spool cannot wait there: {}", *problem);
    lastProblem = std::move(problem);
}

struct Attempt {
    // False while the lock is held by someone else, or the spool failed.
    bool folded = false;
    std::optional<SpoolOverflow::Stuck> stuck;
};

// A failure is logged once for as long as it lasts.
Attempt tryFolding(const std::string& spool, std::optional<std::string>& lastFailure) {
    try {
        SpoolFile file = SpoolFile::open(spool);
        if (!file.lock(std::chrono::steady_clock::now(), 0ms)) return {};
        off_t valid = file.repairTail();
        SpoolOverflow::Folded folded = SpoolOverflow::foldInto(file, valid);
        lastFailure.reset();
        return {.folded = !folded.stuck, .stuck = std::move(folded.stuck)};
    } catch (const Error& error) {
        if (lastFailure != error.description())
            intakeLog().warning("records beside the spool wait: {}", error.description());
        lastFailure = error.description();
        return {};
    }
}

// While records cannot be folded in: what tells that the folder or the record in the way changed. The
// folder's events tell a change of its mode or attributes, or of its records', at once; the recovery
// tick also finds what raised no event (lost events, a network file system).
struct StuckWatch {
    StuckWatch(const std::string& folder, const SpoolOverflow::Stuck& stuck,
               const std::shared_ptr<Clock>& clock, const std::shared_ptr<const sys::Waker>& waker)
        : stuck(stuck),
          folderCheck(PathRecheck::watch(clock, folder, [waker] { waker->wake(); })),
          events(sys::FileEvents::watchDirectory(folder)) {
        if (stuck.entry != folder)
            entryCheck.emplace(PathRecheck::watch(clock, stuck.entry, [waker] { waker->wake(); }));
    }

    void wait(const sys::Waker& waker) {
        if (events)
            events->waitForEvents(sys::waitForever, &waker);
        else
            sys::pollWait(waker.fd(), sys::PollInterest::readable, sys::waitForever);
        waker.drain();
    }

    const SpoolOverflow::Stuck stuck;
    const PathRecheck::Registration folderCheck;
    std::optional<PathRecheck::Registration> entryCheck;
    std::optional<sys::FileEvents> events;
};

}  // namespace

void foldOverflowWhileRunning(const std::string& spool, const std::shared_ptr<Clock>& clock,
                              const std::stop_token& stop) {
    const std::string folder = SpoolOverflow::folder(spool);
    // Shared with the recovery tick's callbacks, which may run once more as their registration goes.
    const auto waker = std::make_shared<const sys::Waker>(sys::Waker::create());
    const std::stop_callback wakeOnStop(stop, [&waker] { waker->wake(); });
    std::chrono::milliseconds retry = firstRetry;
    std::optional<std::string> lastFailure;
    std::optional<std::string> lastProblem;
    std::optional<std::string> lastStuck;
    std::optional<StuckWatch> stuckWatch;
    while (!stop.stop_requested()) {
        if (SpoolOverflow::hasRecords(spool)) {
            Attempt attempt = tryFolding(spool, lastFailure);
            if (attempt.stuck) {
                if (attempt.stuck->problem != lastStuck) intakeLog().warning("{}", attempt.stuck->problem);
                lastStuck = attempt.stuck->problem;
                // Folded again only once something changed: at once, it would be the same again.
                if (stuckWatch && stuckWatch->stuck == *attempt.stuck) {
                    stuckWatch->wait(*waker);
                } else {
                    // A change made before the watch was raises nothing: looked at once more first.
                    stuckWatch.emplace(folder, *attempt.stuck, clock, waker);
                }
                continue;
            }
            stuckWatch.reset();
            if (attempt.folded) lastStuck.reset();
            if (attempt.folded && !SpoolOverflow::hasRecords(spool)) {
                retry = firstRetry;
                continue;
            }
            if (!clock->sleepFor(retry, stop)) return;
            retry = std::min(retry * 2, longestRetry);
            continue;
        }
        stuckWatch.reset();
        retry = firstRetry;
        // Relays make the folder and never write through a link, so only a folder itself is one.
        if (!sys::entryServes(folder, sys::EntryUse::folderItself)) {
            reportProblem(folder, lastProblem);
            const sys::PathAppearance appeared =
                sys::waitForPath(folder, sys::EntryUse::folderItself, *waker);
            waker->drain();
            if (appeared == sys::PathAppearance::unwatchable && !clock->sleepFor(unwatchedCheck, stop))
                return;
            continue;
        }
        lastProblem.reset();
        std::optional<sys::FileEvents> events = sys::FileEvents::watchDirectory(folder);
        if (!events) {
            if (!clock->sleepFor(unwatchedCheck, stop)) return;
            continue;
        }
        // A record renamed into place before the watch was made raises no event.
        if (SpoolOverflow::hasRecords(spool)) continue;
        // Any event at all is a reason to look: a record moved in, or the folder itself gone.
        events->waitForEvents(sys::waitForever, &*waker);
        waker->drain();
    }
}

}  // namespace glim::hooks
