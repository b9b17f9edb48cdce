#pragma once

#include <string>

namespace glim {

// The locale the C library formats times in: LC_ALL, LC_TIME or LANG, the first that is set
// and not empty, else "C".
std::string environmentTimeLocale();

}  // namespace glim
