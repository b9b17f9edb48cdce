#include "GlimSystem/Text/Trim.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"

namespace glim::sys {

std::string trimmed(std::string_view text) {
    return trimmed(text, isWhitespaceOrNewline);
}

}  // namespace glim::sys
