#include "GlimCore/Text/ControlCharacters.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {

std::string removingControlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    sys::forEachScalar(text, [&result](char32_t scalar) {
        if (scalar == U'\t' || scalar == U'\n' || !sys::isControlOrFormat(scalar))
            sys::appendUtf8(result, scalar);
    });
    return result;
}

std::string spacingControlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    sys::forEachScalar(text, [&result](char32_t scalar) {
        sys::appendUtf8(result, sys::isControlOrFormat(scalar) ? U' ' : scalar);
    });
    return result;
}

}  // namespace glim
