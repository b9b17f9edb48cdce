#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace glim::sys {

// Extended grapheme clusters, the units a person sees as one character: an emoji ZWJ
// sequence, a flag, a letter with its combining marks, CR LF and a Hangul syllable from
// jamo each count once. Ill-formed UTF-8 is decoded lossily first, so each maximal
// ill-formed subpart is one U+FFFD cluster and results are valid UTF-8.

std::size_t graphemeCount(std::string_view text);

// Calls visit with each cluster in order, one pass over the text. The views point into the
// text when it is valid UTF-8, else into its lossy decoding, and last only for the call.
void forEachGrapheme(std::string_view text, const std::function<void(std::string_view)>& visit);

// The first n clusters (all of the text when it has no more); never ends inside a cluster.
std::string prefixGraphemes(std::string_view text, std::size_t n);

// The last n clusters (all of the text when it has no more); never starts inside a cluster.
std::string suffixGraphemes(std::string_view text, std::size_t n);

}  // namespace glim::sys
