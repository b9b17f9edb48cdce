/*
 * Supplies the real timers behind UiTimers::system(). Repeating and one-shot timers are a QTimer
 * owned by the handle, so they need a running event loop and stop with the handle; deadlines go to
 * BoottimeDeadline instead.
 */
#include "GlimDesktop/Timers/BoottimeDeadline.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"

#include <cmath>

#include <QTimer>

namespace glim::desktop {
namespace {

class QtUiTimer final : public UiTimer {
public:
    QtUiTimer(double seconds, bool repeats, std::function<void()> callback) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(!repeats);
        // Rounds to whole milliseconds: 0.25 s gives 250, and 0.0004 s gives 0, which fires on the
        // next pass of the event loop.
        timer_.setInterval(static_cast<int>(std::lround(seconds * 1000)));
        QObject::connect(&timer_, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
        timer_.start();
    }

private:
    QTimer timer_;
};

class QtUiTimers final : public UiTimers {
public:
    std::unique_ptr<UiTimer> repeating(double seconds, std::function<void()> tick) override {
        return std::make_unique<QtUiTimer>(seconds, true, std::move(tick));
    }
    std::unique_ptr<UiTimer> once(double seconds, std::function<void()> fire) override {
        return std::make_unique<QtUiTimer>(seconds, false, std::move(fire));
    }
    std::unique_ptr<UiTimer> deadline(double seconds, std::function<void()> fire) override {
        return std::make_unique<BoottimeDeadline>(seconds, std::move(fire));
    }
};

}  // namespace

UiTimers& UiTimers::system() {
    // Never deleted, so the reference stays valid even while static objects are destroyed at exit.
    static QtUiTimers* const timers = new QtUiTimers();
    return *timers;
}

}  // namespace glim::desktop
