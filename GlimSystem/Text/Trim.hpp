#pragma once

#include "GlimSystem/Text/Utf8.hpp"

#include <string>
#include <string_view>

namespace glim::sys {

// Removes leading and trailing whitespace and newlines (the White_Space property).
std::string trimmed(std::string_view text);

// Removes leading and trailing scalars for which shouldTrim(char32_t) holds. Ill-formed
// bytes are judged as U+FFFD and, when kept, kept byte for byte.
template <class Predicate>
std::string trimmed(std::string_view text, Predicate&& shouldTrim) {
    std::size_t start = text.size();
    std::size_t end = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        if (!shouldTrim(decoded.scalar)) {
            if (start == text.size()) start = offset;
            end = offset + decoded.length;
        }
        offset += decoded.length;
    }
    return start < end ? std::string(text.substr(start, end - start)) : std::string();
}

}  // namespace glim::sys
