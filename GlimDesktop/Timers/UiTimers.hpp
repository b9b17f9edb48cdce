#pragma once

#include <functional>
#include <memory>

namespace glim::desktop {

// A running timer; releasing it stops it.
class UiTimer {
public:
    virtual ~UiTimer() = default;
};

// Where views take their timers, so tests can run them on manual time. GUI thread only.
class UiTimers {
public:
    virtual ~UiTimers() = default;

    // Calls `tick` every `seconds` until the handle is released.
    virtual std::unique_ptr<UiTimer> repeating(double seconds, std::function<void()> tick) = 0;
    // Calls `fire` once after `seconds` unless the handle was released first.
    virtual std::unique_ptr<UiTimer> once(double seconds, std::function<void()> fire) = 0;
    // The same on the continuous clock: time the machine spends suspended counts, as it does not
    // for `once`. For deadlines set by the wall of time, such as a request's dwell.
    virtual std::unique_ptr<UiTimer> deadline(double seconds, std::function<void()> fire) = 0;

    // QTimer-backed; lives for the process.
    static UiTimers& system();
};

}  // namespace glim::desktop
