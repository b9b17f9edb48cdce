#pragma once

#include <functional>

#include <QObject>
#include <QSocketNotifier>

namespace glim::app {

// SIGTERM, SIGINT and SIGHUP as a call on the GUI thread: the handler only writes a byte to a
// socket the event loop watches. One per process.
class SignalQuit : public QObject {
public:
    explicit SignalQuit(std::function<void()> quit, QObject* parent = nullptr);
    ~SignalQuit() override;

private:
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace glim::app
