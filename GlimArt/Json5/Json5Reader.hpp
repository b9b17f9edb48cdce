#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::art {

// Text that is not one JSON5 value. The description starts with where it went wrong,
// "line L, column C: ", both counted from 1, columns in Unicode scalars.
class Json5Error : public Error {
public:
    Json5Error(std::size_t line, std::size_t column, const std::string& problem);

    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

private:
    std::size_t line_;
    std::size_t column_;
};

// Hand-edited documents (the art manifest) are JSON5: comments, trailing commas, unquoted
// keys, single quotes, hexadecimal, Infinity and NaN. A repeated key keeps its last value;
// integers without fraction or exponent stay exact (a float only past 64 bits).
inline constexpr std::size_t json5MaximumDepth = 256;
inline constexpr std::size_t json5MaximumBytes = 16 * 1024 * 1024;

nlohmann::json parseJson5(std::string_view text);

}  // namespace glim::art
