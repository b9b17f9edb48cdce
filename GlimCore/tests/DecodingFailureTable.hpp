#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "GlimCore/tests/GoldenJson.hpp"

namespace glim::testing {

template <class T>
T decoded(std::string_view text) {
    return json::decode<T>(json::parseJson(text));
}

// One row of a table of texts that must not decode: the reader of the type and the description
// of the failure it must throw.
struct DecodingFailure {
    std::function<std::string(std::string_view)> failure;
    std::string text;
    std::string description;
};

template <class T>
std::function<std::string(std::string_view)> reader() {
    return [](std::string_view text) { return decodingFailure<T>(text); };
}

inline void expectDecodingFailures(const std::vector<DecodingFailure>& cases) {
    for (const DecodingFailure& c : cases) EXPECT_EQ(c.failure(c.text), c.description) << c.text;
}

}  // namespace glim::testing
