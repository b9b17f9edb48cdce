/*
 * Turns a quit signal into a Qt event: the readable descriptor is drained, so the notifier does
 * not keep firing, and then the callback runs.
 */
#include "Tinyquarter/Shell/SignalQuit.hpp"

namespace glim::app {

SignalQuit::SignalQuit(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    notifier_ = new QSocketNotifier(quitSignals_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        quitSignals_.drain();
        if (quit_) quit_();
    });
}

SignalQuit::~SignalQuit() {
    // Deleted before the members are destroyed, while the descriptor it watches still belongs to a
    // live object.
    delete notifier_;
}

}  // namespace glim::app
