#pragma once

#include <string>
#include <string_view>

namespace glim::sys {

// Full Unicode lower-casing without language-specific rules (ICU's root locale): one
// scalar may become several, and a final capital sigma becomes ς. Ill-formed UTF-8 is
// decoded lossily first.
std::string lowercased(std::string_view text);

// Full Unicode case folding without language-specific rules, the form texts take to be compared
// ignoring case: "Straße" and "STRASSE" both fold to "strasse", and final and medial sigma agree.
// Ill-formed UTF-8 is decoded lossily first.
std::string caseFolded(std::string_view text);

// The one-scalar (simple) case mappings of a Unicode scalar; scalars without one map to themselves.
char32_t simpleUppercase(char32_t scalar);
char32_t simpleLowercase(char32_t scalar);

}  // namespace glim::sys
