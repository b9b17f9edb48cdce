/*
 * Runs a callback once when a boot-time timer expires, or through UiTimers::system().once when
 * that timer cannot start. Expiry goes from the descriptor to the notifier and then, by a queued
 * call, to the callback. That call holds only a weak reference, so releasing the deadline cancels
 * it even when it is already queued.
 */
#include "GlimDesktop/Timers/BoottimeDeadline.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace glim::desktop {
namespace {

const sys::Log log("timers");

}  // namespace

BoottimeDeadline::BoottimeDeadline(double seconds, std::function<void()> fire)
    : fire_(std::make_shared<std::function<void()>>(std::move(fire))) {
    timer_ = sys::BoottimeTimer::start(seconds);
    if (!timer_) {
        log.warning("no boot-time timer ({}); a suspend delays this deadline", std::strerror(errno));
        fallback_ = UiTimers::system().once(seconds, [fire = fire_] { (*fire)(); });
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(timer_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        if (!timer_->takeExpiry()) return;
        notifier_->setEnabled(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<std::function<void()>>(fire_)] {
                // The lock keeps the callback alive while it runs, even if it destroys this
                // deadline.
                if (const auto fire = weak.lock()) (*fire)();
            },
            Qt::QueuedConnection);
    });
}

BoottimeDeadline::~BoottimeDeadline() {
    notifier_.reset();
}

}  // namespace glim::desktop
