#pragma once

#include <functional>

class QObject;

namespace glim::app {

// Calls `changed` whenever a screen is added or removed, another becomes the primary one, or a
// screen's frame or usable area changes, for as long as `context` lives.
void observeScreenChanges(QObject& context, std::function<void()> changed);

}  // namespace glim::app
