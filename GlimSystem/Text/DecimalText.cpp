/*
 * Turns a double into its shortest round-trip digits and adds ".0" where they show no point.
 */
#include "GlimSystem/Text/DecimalText.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace glim::sys {

std::string decimalText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    if (text.find('.') != std::string::npos) return text;
    const std::size_t exponent = text.find('e');
    if (exponent == std::string::npos) return text + ".0";
    // The point goes before the exponent, so "1e+20" becomes "1.0e+20".
    return text.insert(exponent, ".0");
}

}  // namespace glim::sys
