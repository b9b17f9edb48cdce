#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::testing {

// Writes the value compactly in declared key order, checks the exact text, and reads the text
// back to the same value.
template <class T>
void expectGolden(const T& value, std::string_view expected) {
    EXPECT_EQ(json::writeJson(json::encode(value)), expected);
    EXPECT_EQ(json::decode<T>(json::parseJson(expected)), value) << expected;
}

// The description of the DecodingError that reading `text` as T throws, or "" when it reads.
template <class T>
std::string decodingFailure(std::string_view text) {
    try {
        json::decode<T>(json::parseJson(text));
    } catch (const DecodingError& error) {
        return error.description();
    }
    return "";
}

// The kind of the DecodingError that reading `text` as T throws, or nullopt when it reads.
template <class T>
std::optional<DecodingError::Kind> decodingFailureKind(std::string_view text) {
    try {
        json::decode<T>(json::parseJson(text));
    } catch (const DecodingError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The key whose absence makes reading `text` as T fail, or "" when it fails otherwise or reads.
template <class T>
std::string missingKey(std::string_view text) {
    try {
        json::decode<T>(json::parseJson(text));
    } catch (const DecodingError& error) {
        if (error.kind() == DecodingError::Kind::keyNotFound) return error.key();
    }
    return "";
}

}  // namespace glim::testing
