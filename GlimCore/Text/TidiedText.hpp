#pragma once

#include <string>
#include <string_view>

namespace glim {

// Text from a harness or a model made fit to show: control and format characters other than
// tab and line feed removed, every run of three or more line feeds made two, and white space
// and line breaks trimmed at both ends.
std::string tidiedText(std::string_view text);

}  // namespace glim
