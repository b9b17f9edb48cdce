/*
 * Compares the calling thread with the application object's own; under NDEBUG the assert vanishes,
 * leaving its variable unused.
 */
#include "GlimSceneGraph/Threading/GuiThread.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cassert>

namespace glim::sg {

void assertGuiThread() {
    [[maybe_unused]] const QCoreApplication* application = QCoreApplication::instance();
    assert(application == nullptr || QThread::currentThread() == application->thread());
}

}  // namespace glim::sg
