#pragma once

#include <cstdlib>

#include <QApplication>

namespace glim::testing {

// The one QApplication of a test program, on the offscreen platform unless one is chosen.
inline QApplication& qtApplication() {
    static QApplication* const application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "glim-tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

}  // namespace glim::testing
