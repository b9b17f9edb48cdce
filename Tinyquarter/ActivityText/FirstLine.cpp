/*
 * Scans a text line by line and returns the first one that is not blank after trimming.
 */
#include "Tinyquarter/ActivityText/FirstLine.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <string_view>

namespace glim::app {

std::string firstLine(const std::string& text) {
    const std::string_view all(text);
    // Each pass moves start beyond the newline, or to size + 1 after the last line, which ends the
    // loop; an empty text gets one pass.
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        std::string line = sys::trimmed(all.substr(start, end - start), sys::isHorizontalWhitespace);
        if (!line.empty()) return line;
        start = end + 1;
    }
    return text;
}

}  // namespace glim::app
