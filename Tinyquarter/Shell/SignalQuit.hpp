#pragma once

#include <functional>

#include "GlimSystem/Process/QuitSignals.hpp"

#include <QObject>
#include <QSocketNotifier>

namespace glim::app {

// SIGTERM, SIGINT and SIGHUP as a call on the GUI thread. One per process.
class SignalQuit : public QObject {
public:
    explicit SignalQuit(std::function<void()> quit, QObject* parent = nullptr);
    ~SignalQuit() override;

private:
    sys::QuitSignals quitSignals_;
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace glim::app
