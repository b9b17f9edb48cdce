#pragma once

// Reading values out of parsed documents. decode<T> knows the forms every stored document uses;
// required/optional/lenient read one member of an object. Failures are DecodingError, with the
// path to the offending value filled in as the error travels out through nested reads.
//
// Built in: bool, integers (range-checked; a whole-valued float such as 3.0 counts as 3),
// double (integers accepted), std::string, glim::UUID (string, either case), glim::Date
// (seconds since 2001 as a number), std::vector<T>, std::map<std::string, T>,
// std::optional<T> (null is nullopt), and raw documents. Any other T is read by the free
// function `void fromJson(const nlohmann::json&, T&)` found next to T by argument-dependent
// lookup; an ordered document is converted to call it.

#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonValue.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace glim::json {
namespace detail {

template <std::integral T>
std::string integerDescription() {
    constexpr int bits = std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0);
    if constexpr (std::is_unsigned_v<T>) return fmt::format("an unsigned {}-bit integer", bits);
    if constexpr (bits == 8) return "an 8-bit integer";
    return fmt::format("a {}-bit integer", bits);
}

template <std::integral T, JsonValue J>
T decodeInteger(const J& value) {
    if (value.is_number_unsigned()) {
        const auto number = *value.template get_ptr<const typename J::number_unsigned_t*>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
    } else if (value.is_number_integer()) {
        const auto number = *value.template get_ptr<const typename J::number_integer_t*>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
    } else if (value.is_number_float()) {
        const double number = *value.template get_ptr<const typename J::number_float_t*>();
        // Bounds are powers of two, so exact as doubles; NaN fails the first test.
        const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lower = std::is_signed_v<T> ? -upper : 0.0;
        if (std::trunc(number) == number && number >= lower && number < upper) return static_cast<T>(number);
    }
    throw DecodingError::typeMismatch(integerDescription<T>());
}

template <JsonValue J>
double decodeDouble(const J& value) {
    if (value.is_number_float()) return *value.template get_ptr<const typename J::number_float_t*>();
    if (value.is_number_unsigned())
        return static_cast<double>(*value.template get_ptr<const typename J::number_unsigned_t*>());
    if (value.is_number_integer())
        return static_cast<double>(*value.template get_ptr<const typename J::number_integer_t*>());
    throw DecodingError::typeMismatch("a number");
}

template <JsonValue J>
const std::string& decodeString(const J& value) {
    if (!value.is_string()) throw DecodingError::typeMismatch("a string");
    return *value.template get_ptr<const std::string*>();
}

template <JsonValue J>
const J* member(const J& object, std::string_view key) {
    if (!object.is_object()) throw DecodingError::typeMismatch("an object");
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace detail

// Reads a whole value as T.
template <class T, JsonValue J>
T decode(const J& value) {
    if constexpr (JsonValue<T>) {
        return T(value);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value.is_null()) return std::nullopt;
        return decode<typename T::value_type>(value);
    } else {
        if (value.is_null()) throw DecodingError::valueNotFound();
        if constexpr (std::same_as<T, bool>) {
            if (!value.is_boolean()) throw DecodingError::typeMismatch("a Boolean value");
            return *value.template get_ptr<const bool*>();
        } else if constexpr (std::integral<T>) {
            return detail::decodeInteger<T>(value);
        } else if constexpr (std::same_as<T, double>) {
            return detail::decodeDouble(value);
        } else if constexpr (std::same_as<T, std::string>) {
            return detail::decodeString(value);
        } else if constexpr (std::same_as<T, UUID>) {
            const auto uuid = UUID::parse(detail::decodeString(value));
            if (!uuid)
                throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
            return *uuid;
        } else if constexpr (std::same_as<T, Date>) {
            return Date{detail::decodeDouble(value)};
        } else if constexpr (detail::IsVector<T>::value) {
            if (!value.is_array()) throw DecodingError::typeMismatch("an array");
            T result;
            result.reserve(value.size());
            for (std::size_t index = 0; index < value.size(); ++index) {
                try {
                    result.push_back(decode<typename T::value_type>(value[index]));
                } catch (const DecodingError& error) {
                    throw error.withinIndex(index);
                }
            }
            return result;
        } else if constexpr (detail::IsStringMap<T>::value) {
            if (!value.is_object()) throw DecodingError::typeMismatch("an object");
            T result;
            for (const auto& [key, element] : value.items()) {
                try {
                    result.emplace(key, decode<typename T::mapped_type>(element));
                } catch (const DecodingError& error) {
                    throw error.within(key);
                }
            }
            return result;
        } else {
            T result{};
            fromJson(value, result);
            return result;
        }
    }
}

namespace detail {

template <class T, JsonValue J>
T decodeMember(const J& value, std::string_view key) {
    try {
        return decode<T>(value);
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace detail

// The member `key` of an object. Missing: keyNotFound; null: valueNotFound; wrong shape:
// typeMismatch or dataCorrupted. Throws typeMismatch when `object` is not an object.
template <class T, JsonValue J>
T required(const J& object, std::string_view key) {
    const J* value = detail::member(object, key);
    if (!value) throw DecodingError::keyNotFound(std::string(key));
    return detail::decodeMember<T>(*value, key);
}

// The member `key` of an object, nullopt when absent or null. A present value of the wrong
// shape still throws.
template <class T, JsonValue J>
std::optional<T> optional(const J& object, std::string_view key) {
    const J* value = detail::member(object, key);
    if (!value || value->is_null()) return std::nullopt;
    return detail::decodeMember<T>(*value, key);
}

// For files read leniently key by key: nullopt whenever the member cannot be read as T,
// including when `object` is not an object at all.
template <class T, JsonValue J>
std::optional<T> lenient(const J& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    try {
        return optional<T>(object, key);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace glim::json
