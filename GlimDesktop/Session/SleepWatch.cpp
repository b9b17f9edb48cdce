/*
 * Subscribes to a D-Bus signal for the object's lifetime and passes each one to the sleep or the
 * wake handler.
 */
#include "GlimDesktop/Session/SleepWatch.hpp"

namespace glim::desktop {

SleepWatch::SleepWatch(QDBusConnection bus, std::function<void()> onSleep, std::function<void()> onWake,
                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), onSleep_(std::move(onSleep)), onWake_(std::move(onWake)) {
    listening_ = bus_.connect(service, path, interface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

SleepWatch::~SleepWatch() {
    if (listening_)
        bus_.disconnect(service, path, interface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

void SleepWatch::prepareForSleep(bool start) {
    // logind sends true before the machine sleeps and false after it wakes; an empty handler is
    // skipped.
    const auto& handler = start ? onSleep_ : onWake_;
    if (handler) handler();
}

}  // namespace glim::desktop
