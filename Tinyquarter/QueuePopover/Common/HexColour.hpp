#pragma once

#include <optional>
#include <string_view>

#include <QColor>

namespace glim::app {

// A harness's accent colour text ("#E8A33D", "e8a33d", spaces and tabs around it) as a colour;
// none unless exactly six hexadecimal digits remain after one optional "#".
std::optional<QColor> colourFromHexString(std::string_view text);

}  // namespace glim::app
