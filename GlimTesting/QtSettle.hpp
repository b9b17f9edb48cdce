#pragma once

#include "GlimTesting/DesktopPatience.hpp"

#include <QApplication>
#include <QElapsedTimer>

namespace glim::testing {

// Lets the window manager and Qt settle until `done` holds, for at most `desktopPatience`.
template <class Condition>
bool settle(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < std::chrono::milliseconds(desktopPatience).count())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Lets events run for half a second and tells whether `holds` held all along; for what must
// not happen.
template <class Condition>
bool keepsHolding(Condition holds) {
    QElapsedTimer timer;
    timer.start();
    while (holds() && timer.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return holds();
}

}  // namespace glim::testing
