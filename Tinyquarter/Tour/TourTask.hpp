#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// One of the tour's running timers. Starting it again or cancelling it stops the old one at once;
// its handle is let go once the event loop turns, so a tick may end its own task.
class TourTask {
public:
    TourTask() = default;
    TourTask(const TourTask&) = delete;
    TourTask& operator=(const TourTask&) = delete;
    ~TourTask();

    void repeating(desktop::UiTimers& timers, double seconds, std::function<void()> tick);
    void once(desktop::UiTimers& timers, double seconds, std::function<void()> fire);
    void cancel();
    bool running() const { return alive_ && *alive_; }

private:
    std::function<void()> guarded(std::function<void()> action);

    std::shared_ptr<bool> alive_;
    std::unique_ptr<desktop::UiTimer> timer_;
};

}  // namespace glim::app
