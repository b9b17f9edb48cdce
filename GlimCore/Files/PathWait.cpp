#include "GlimCore/Files/PathWait.hpp"

#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace glim {

namespace {

// Set by the recheck's thread, taken by the waiter.
struct Changed {
    std::mutex mutex;
    std::condition_variable_any arrived;
    bool pending = false;
};

}  // namespace

bool waitForPaths(const std::shared_ptr<const Clock>& clock, const std::vector<std::string>& paths,
                  const std::function<bool()>& ready, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    if (ready()) return true;
    const auto changed = std::make_shared<Changed>();
    std::vector<PathRecheck::Registration> registrations;
    registrations.reserve(paths.size());
    // Asked again once registered, so a change made meanwhile is not missed.
    for (const std::string& path : paths)
        registrations.push_back(PathRecheck::watch(clock, path, [changed] {
            {
                std::lock_guard lock(changed->mutex);
                changed->pending = true;
            }
            changed->arrived.notify_all();
        }));
    for (;;) {
        if (stop.stop_requested()) return false;
        if (ready()) return true;
        std::unique_lock lock(changed->mutex);
        if (!changed->arrived.wait(lock, stop, [&] { return changed->pending; })) return false;
        changed->pending = false;
    }
}

bool anyPathExists(const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        try {
            return sys::lstat(path).has_value();
        } catch (const std::exception&) {
            // Something may be there that this user cannot look at: not proof of absence.
            return true;
        }
    });
}

}  // namespace glim
