#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

// Reads an enumeration stored as its raw text; any other text fails naming the type.
template <class E, json::JsonValue J>
E decodeRawValue(const J& value, std::optional<E> (*parse)(std::string_view), std::string_view typeName) {
    const std::string text = json::decode<std::string>(value);
    if (std::optional<E> parsed = parse(text)) return *parsed;
    throw DecodingError::dataCorrupted(
        fmt::format("Cannot initialize {} from invalid String value {}", typeName, text));
}

// The unlabelled text "_0" of an enumeration case's payload; failures name the case.
template <json::JsonValue J>
std::string casePayloadText(std::string_view key, const J& payload) {
    try {
        return json::required<std::string>(payload, "_0");
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace glim
