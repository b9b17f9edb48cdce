#pragma once

#include <string>
#include <string_view>

namespace glim {

// The word written so that a POSIX shell reads it back as exactly that one word: unchanged when
// it holds only letters, digits and "_@%+=:,./-", otherwise in single quotes.
std::string shellQuote(std::string_view word);

}  // namespace glim
