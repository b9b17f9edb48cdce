#pragma once

#include <string>

namespace glim::sys {

// A double as a person reads it in a message: the shortest digits that read back to the same
// value, always with a digit after the point ("0.0", "-1.5", "2.5e-07" keeps its exponent as
// "2.5e-07"), and "nan", "inf", "-inf" for the values that have no digits.
std::string decimalText(double value);

}  // namespace glim::sys
