#pragma once

#include <string>
#include <string_view>

namespace glim::sys {

// The text in Unicode normalisation form C. Ill-formed UTF-8 is decoded lossily first.
std::string normalizedNFC(std::string_view text);

// True when the two texts are canonically equivalent (equal after NFC). Byte-equal texts and
// differing plain-ASCII texts are decided without normalising.
bool canonicallyEquivalent(std::string_view left, std::string_view right);

}  // namespace glim::sys
