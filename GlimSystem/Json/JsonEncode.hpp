#pragma once

// Building documents from values. Documents are built as nlohmann::ordered_json so that a
// record's members keep the order its toJson writes them in; writeJson sorts them when a stored
// form asks for sorted keys.
//
// encode knows the same forms decode reads (see JsonRead.hpp): UUIDs as upper-case strings,
// dates as seconds since 2001, vectors as arrays, string-keyed maps as objects, std::optional
// as the value or null. Any other T is written by the free function `toJson(const T&)` found
// next to T by argument-dependent lookup; it should return nlohmann::ordered_json, since a
// nlohmann::json result has already lost the declared order.

#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonValue.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::json {

template <class T>
nlohmann::ordered_json encode(const T& value) {
    using nlohmann::ordered_json;
    if constexpr (std::same_as<T, ordered_json>) {
        return value;
    } else if constexpr (std::same_as<T, nlohmann::json>) {
        return ordered_json(value);
    } else if constexpr (std::same_as<T, bool> || std::integral<T> || std::same_as<T, double>) {
        return ordered_json(value);
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
        return ordered_json(std::string_view(value));
    } else if constexpr (std::same_as<T, UUID>) {
        return ordered_json(value.uuidString());
    } else if constexpr (std::same_as<T, Date>) {
        return ordered_json(value.secondsSinceReferenceDate);
    } else if constexpr (detail::IsVector<T>::value) {
        ordered_json array = ordered_json::array();
        for (const auto& element : value) array.push_back(encode(element));
        return array;
    } else if constexpr (detail::IsStringMap<T>::value) {
        ordered_json object = ordered_json::object();
        for (const auto& [key, element] : value) object[key] = encode(element);
        return object;
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? encode(*value) : ordered_json();
    } else {
        return ordered_json(toJson(value));
    }
}

// Stored forms leave an absent optional out rather than writing null.
template <class T>
void setOptional(nlohmann::ordered_json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = encode(*value);
}

}  // namespace glim::json
