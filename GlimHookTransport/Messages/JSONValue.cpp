#include "GlimHookTransport/Messages/JSONValue.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "GlimSystem/Json/DecodingError.hpp"

namespace glim::hooks {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string canonicalForm(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

// Byte equality settles almost every comparison; normalisation only runs for differing texts
// that are not plain ASCII.
bool textsEqual(const std::string& left, const std::string& right) {
    if (left == right) return true;
    if (isAscii(left) && isAscii(right)) return false;
    return canonicalForm(left) == canonicalForm(right);
}

enum class Kind { string, number, boolean, array, object, null };

Kind kindOf(const nlohmann::json& value) {
    if (value.is_string()) return Kind::string;
    if (value.is_number()) return Kind::number;
    if (value.is_boolean()) return Kind::boolean;
    if (value.is_array()) return Kind::array;
    if (value.is_object()) return Kind::object;
    return Kind::null;
}

double numberValue(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return static_cast<double>(*value.get_ptr<const nlohmann::json::number_unsigned_t*>());
    if (value.is_number_integer()) return static_cast<double>(*value.get_ptr<const nlohmann::json::number_integer_t*>());
    return *value.get_ptr<const nlohmann::json::number_float_t*>();
}

bool objectsEqual(const nlohmann::json& left, const nlohmann::json& right) {
    if (left.size() != right.size()) return false;
    const bool sameKeys = std::equal(left.items().begin(), left.items().end(), right.items().begin(),
                                     [](const auto& a, const auto& b) { return a.key() == b.key(); });
    if (sameKeys) {
        return std::equal(left.begin(), left.end(), right.begin(), jsonValuesEqual);
    }
    // Keys that differ in bytes may still be the same text in another normal form.
    const auto canonicalMembers = [](const nlohmann::json& object) {
        std::map<std::string, const nlohmann::json*> members;
        for (const auto& [key, member] : object.items()) members.emplace(canonicalForm(key), &member);
        return members;
    };
    const auto leftMembers = canonicalMembers(left);
    const auto rightMembers = canonicalMembers(right);
    if (leftMembers.size() != rightMembers.size()) return false;
    return std::equal(leftMembers.begin(), leftMembers.end(), rightMembers.begin(), [](const auto& a, const auto& b) {
        return a.first == b.first && jsonValuesEqual(*a.second, *b.second);
    });
}

}  // namespace

bool jsonValuesEqual(const nlohmann::json& left, const nlohmann::json& right) {
    const Kind kind = kindOf(left);
    if (kind != kindOf(right)) return false;
    switch (kind) {
        case Kind::string:
            return textsEqual(*left.get_ptr<const std::string*>(), *right.get_ptr<const std::string*>());
        case Kind::number:
            return numberValue(left) == numberValue(right);
        case Kind::boolean:
            return *left.get_ptr<const bool*>() == *right.get_ptr<const bool*>();
        case Kind::array:
            return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), jsonValuesEqual);
        case Kind::object:
            return objectsEqual(left, right);
        case Kind::null:
            return true;
    }
    return false;
}

bool JSONValue::operator==(const JSONValue& other) const {
    return jsonValuesEqual(json, other.json);
}

nlohmann::ordered_json toJson(const JSONValue& value) {
    if (value.json.is_binary() || value.json.is_discarded()) return nullptr;
    return nlohmann::ordered_json(value.json);
}

void fromJson(const nlohmann::json& json, JSONValue& value) {
    if (json.is_binary() || json.is_discarded()) {
        value.json = nullptr;
    } else {
        value.json = json;
    }
}

JSONValue decodeJSONValue(const nlohmann::json& json) {
    JSONValue value;
    fromJson(json, value);
    return value;
}

nlohmann::ordered_json toJson(const JSONObject& object) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    for (const auto& [key, member] : object) result[key] = toJson(member);
    return result;
}

JSONObject decodeJSONObject(const nlohmann::json& json) {
    if (!json.is_object()) throw DecodingError::typeMismatch("an object");
    JSONObject object;
    for (const auto& [key, member] : json.items()) {
        object.emplace(key, decodeJSONValue(member));
    }
    return object;
}

}  // namespace glim::hooks
