#pragma once

#include <cstdint>
#include <string>

namespace glim::sys {

// The number in English words, lower case: 0 → "zero", 21 → "twenty-one",
// -3 → "minus three". From 10^18 in magnitude ICU's English rules give grouped digits
// instead ("1,000,000,000,000,000,000").
std::string spellOut(std::int64_t number);

}  // namespace glim::sys
