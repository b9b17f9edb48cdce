#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::testing {

// Writes the value compactly in declared order, checks the exact text, and reads the text back
// to the same value.
template <class T>
void expectGolden(const T& value, std::string_view expected) {
    EXPECT_EQ(json::writeJson(json::encode(value)), expected);
    EXPECT_EQ(json::decode<T>(json::parseJson(expected)), value) << expected;
}

template <class T>
T decoded(std::string_view text) {
    return json::decode<T>(json::parseJson(text));
}

struct DecodingFailure {
    std::function<void(const nlohmann::json&)> read;
    std::string text;
    std::string description;
};

template <class T>
std::function<void(const nlohmann::json&)> reader() {
    return [](const nlohmann::json& document) { json::decode<T>(document); };
}

inline void expectDecodingFailures(const std::vector<DecodingFailure>& cases) {
    for (const DecodingFailure& c : cases) {
        try {
            c.read(json::parseJson(c.text));
            ADD_FAILURE() << "decoded: " << c.text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), c.description) << c.text;
        }
    }
}

}  // namespace glim::testing
