#pragma once

#include <string>
#include <string_view>

namespace glim::app {

// A key hint or a title with a hint ("⌘⏎ open", "Open folder  ⌘⏎") written for this desktop:
// ⌘ is pressed as Ctrl, ⌃ as Super and ⌥ as Alt, so each becomes that name and "+"
// ("Ctrl+⏎ open"). Every hint and title with a modifier goes through here.
std::string keyHintText(std::string_view hint);

}  // namespace glim::app
