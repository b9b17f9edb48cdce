#pragma once

// The two shapes the stored documents give to identifiers and enumerations with payloads.
//
//   identifier:  {"rawValue":"…"}
//   enumeration: one key naming the case, holding an object with the payload —
//                {"completed":{}}, {"failed":{"_0":"…"}}, {"moved":{"to":…}}
//
// A typical reader:
//
//   void fromJson(const nlohmann::json& value, TaskState& state) {
//       const auto [key, payload] = json::readCase(value, {"completed", "failed"});
//       if (key == "completed") state = Completed{};
//       else state = Failed{json::required<std::string>(payload, "_0")};
//   }

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonValue.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::json {

// Message of the failure to find exactly one case key.
inline constexpr std::string_view invalidCaseKeyCount = "Invalid number of keys found, expected one.";

nlohmann::ordered_json rawValueObject(std::string_view rawValue);

template <JsonValue J>
std::string readRawValue(const J& json) {
    return required<std::string>(json, "rawValue");
}

nlohmann::ordered_json caseObject(std::string_view key,
                                  nlohmann::ordered_json payload = nlohmann::ordered_json::object());

// The case key of an enumeration object and the payload object it holds; refers into the
// document it was read from.
template <JsonValue J>
struct Case {
    std::string key;
    const J& payload;
};

namespace detail {

template <JsonValue J>
Case<J> makeCase(const typename J::const_iterator& found) {
    if (!found->is_object()) throw DecodingError::typeMismatch("an object", found.key());
    return Case<J>{found.key(), *found};
}

}  // namespace detail

// Reads an enumeration object whose every key names the case. Zero or several keys throw
// dataCorrupted with invalidCaseKeyCount.
template <JsonValue J>
Case<J> readCase(const J& json) {
    if (!json.is_object()) throw DecodingError::typeMismatch("an object");
    if (json.size() != 1) throw DecodingError::dataCorrupted(std::string(invalidCaseKeyCount));
    return detail::makeCase<J>(json.begin());
}

// Reads an enumeration object given its known cases. As the stored documents' own reader does,
// keys that are not cases are ignored, so an unknown case alone also counts as zero keys.
template <JsonValue J>
Case<J> readCase(const J& json, std::initializer_list<std::string_view> cases) {
    if (!json.is_object()) throw DecodingError::typeMismatch("an object");
    auto chosen = json.end();
    for (const std::string_view name : cases) {
        const auto found = json.find(name);
        if (found == json.end()) continue;
        if (chosen != json.end()) throw DecodingError::dataCorrupted(std::string(invalidCaseKeyCount));
        chosen = found;
    }
    if (chosen == json.end()) throw DecodingError::dataCorrupted(std::string(invalidCaseKeyCount));
    return detail::makeCase<J>(chosen);
}

// The payload would refer into a destroyed document.
template <JsonValue J>
Case<J> readCase(const J&& json) = delete;
template <JsonValue J>
Case<J> readCase(const J&& json, std::initializer_list<std::string_view> cases) = delete;

}  // namespace glim::json
