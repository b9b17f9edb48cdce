#pragma once

#include <functional>

#include <QDBusConnection>
#include <QObject>

namespace glim::desktop {

// The machine going to sleep and waking, from logind's PrepareForSleep signal on the system bus
// (tests pass a private bus with a stand-in login1). Only the name's owner is heard. Stops
// listening when destroyed. GUI thread only.
class SleepWatch : public QObject {
    Q_OBJECT

public:
    SleepWatch(QDBusConnection bus, std::function<void()> onSleep, std::function<void()> onWake,
               QObject* parent = nullptr);
    ~SleepWatch() override;

    // Whether the bus took the subscription.
    bool isListening() const { return listening_; }

    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

private slots:
    void prepareForSleep(bool start);

private:
    QDBusConnection bus_;
    std::function<void()> onSleep_;
    std::function<void()> onWake_;
    bool listening_ = false;
};

}  // namespace glim::desktop
