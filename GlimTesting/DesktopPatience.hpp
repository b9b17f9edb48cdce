#pragma once

#include <chrono>

namespace glim::testing {

// How long a desktop or real-tool test waits for what the program promises to show or do (a window
// that must appear, the effect of a key, a window manager taking the screen): a loaded machine
// running a sanitizer build may need most of it, a working program a fraction; a program that
// never does it fails the test once it is spent.
inline constexpr std::chrono::seconds desktopPatience{60};

}  // namespace glim::testing
