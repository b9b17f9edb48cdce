#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace glim::desktop {

// Timers on a clock that only moves when told: `advance` runs every tick that falls due, in
// time order, each at its own moment.
class ManualUiTimers final : public UiTimers {
public:
    std::unique_ptr<UiTimer> repeating(double seconds, std::function<void()> tick) override;
    std::unique_ptr<UiTimer> once(double seconds, std::function<void()> fire) override;
    // Manual time never suspends: a deadline runs as a one-shot does.
    std::unique_ptr<UiTimer> deadline(double seconds, std::function<void()> fire) override;

    void advance(double seconds);
    double now() const { return now_; }
    // Timers not yet released (a fired one-shot counts until its handle goes).
    std::size_t activeCount() const;
    // Timers that will still fire: repeating ones and one-shots not yet fired.
    std::size_t armedCount() const;
    // The intervals of the active repeating timers, oldest first.
    std::vector<double> repeatingIntervals() const;
    // The time left of the one-shots still to fire, soonest first.
    std::vector<double> pendingDelays() const;

    struct Entry {
        double interval = 0;
        double due = 0;
        bool repeats = false;
        bool fired = false;
        std::function<void()> callback;
        bool alive = true;
    };

private:
    std::unique_ptr<UiTimer> add(double seconds, bool repeats, std::function<void()> callback);

    double now_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace glim::desktop
