#include "GlimDesktop/Timers/BoottimeDeadline.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace glim::desktop {
namespace {

const sys::Log log("timers");

}  // namespace

BoottimeDeadline::BoottimeDeadline(double seconds, std::function<void()> fire)
    : fire_(std::make_shared<std::function<void()>>(std::move(fire))) {
    descriptor_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ < 0) {
        log.warning("no boot-time timer ({}); a suspend delays this deadline", std::strerror(errno));
        fallback_ = UiTimers::system().once(seconds, [fire = fire_] { (*fire)(); });
        return;
    }
    // Zero would disarm it: a due deadline fires after one nanosecond.
    const double clamped = std::max(seconds, 1e-9);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(std::floor(clamped));
    when.it_value.tv_nsec = static_cast<long>((clamped - std::floor(clamped)) * 1e9);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    ::timerfd_settime(descriptor_, 0, &when, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t expirations = 0;
        if (::read(descriptor_, &expirations, sizeof expirations) != sizeof expirations) return;
        notifier_->setEnabled(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<std::function<void()>>(fire_)] {
                if (const auto fire = weak.lock()) (*fire)();
            },
            Qt::QueuedConnection);
    });
}

BoottimeDeadline::~BoottimeDeadline() {
    notifier_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace glim::desktop
