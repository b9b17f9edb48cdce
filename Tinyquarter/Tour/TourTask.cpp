/*
 * Wraps each callback with a shared flag that cancel() and the destructor clear, so a call still
 * on its way does nothing.
 */
#include "Tinyquarter/Tour/TourTask.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace glim::app {

TourTask::~TourTask() {
    if (alive_) *alive_ = false;
}

std::function<void()> TourTask::guarded(std::function<void()> action) {
    // Old callbacks keep their own cleared flag; reusing it would revive them.
    cancel();
    alive_ = std::make_shared<bool>(true);
    return [alive = alive_, action = std::move(action)] {
        if (*alive) action();
    };
}

void TourTask::repeating(desktop::UiTimers& timers, double seconds, std::function<void()> tick) {
    auto run = guarded(std::move(tick));
    timer_ = timers.repeating(seconds, std::move(run));
}

void TourTask::once(desktop::UiTimers& timers, double seconds, std::function<void()> fire) {
    auto run = guarded([this, fire = std::move(fire)] {
        *alive_ = false;
        fire();
    });
    timer_ = timers.once(seconds, std::move(run));
}

void TourTask::cancel() {
    if (alive_) *alive_ = false;
    alive_.reset();
    if (!timer_) return;
    // Destroying the timer here could destroy the callback now running, so it waits for the event
    // loop.
    std::shared_ptr<desktop::UiTimer> retired(std::move(timer_));
    QTimer::singleShot(0, QCoreApplication::instance(), [retired] {});
}

}  // namespace glim::app
