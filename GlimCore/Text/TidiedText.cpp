#include "GlimCore/Text/TidiedText.hpp"

#include "GlimCore/Text/ControlCharacters.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

// Any run of line feeds longer than two becomes two, as repeatedly replacing three by two does.
std::string collapsingBlankLines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t run = 0;
    for (char byte : text) {
        run = byte == '\n' ? run + 1 : 0;
        if (run <= 2) result += byte;
    }
    return result;
}

}  // namespace

std::string tidiedText(std::string_view text) {
    return sys::trimmed(collapsingBlankLines(removingControlCharacters(text)));
}

}  // namespace glim
