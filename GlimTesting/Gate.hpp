#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace glim::testing {

// Lets a test hold a call where it is until released. The waits are bounded, so a broken build
// fails instead of hanging.
class Gate {
public:
    static constexpr std::chrono::seconds bound{10};

    void enterAndWait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, bound, [&] { return released_; });
    }
    bool waitUntilEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

}  // namespace glim::testing
