// Apart from JSONValue.cpp so that code which only carries values, such as the relay, does not
// link the Unicode library that canonical equivalence needs.
#include "GlimHookTransport/Messages/JSONValue.hpp"

#include <algorithm>

#include "GlimSystem/Text/Normalization.hpp"

namespace glim::hooks {
namespace {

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
    if (value.is_number_unsigned())
        return static_cast<double>(*value.get_ptr<const nlohmann::json::number_unsigned_t*>());
    if (value.is_number_integer())
        return static_cast<double>(*value.get_ptr<const nlohmann::json::number_integer_t*>());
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
        for (const auto& [key, member] : object.items()) members.emplace(sys::normalizedNFC(key), &member);
        return members;
    };
    const auto leftMembers = canonicalMembers(left);
    const auto rightMembers = canonicalMembers(right);
    if (leftMembers.size() != rightMembers.size()) return false;
    return std::equal(leftMembers.begin(), leftMembers.end(), rightMembers.begin(),
                      [](const auto& a, const auto& b) {
                          return a.first == b.first && jsonValuesEqual(*a.second, *b.second);
                      });
}

}  // namespace

bool jsonValuesEqual(const nlohmann::json& left, const nlohmann::json& right) {
    const Kind kind = kindOf(left);
    if (kind != kindOf(right)) return false;
    switch (kind) {
        case Kind::string:
            return sys::canonicallyEquivalent(*left.get_ptr<const std::string*>(),
                                              *right.get_ptr<const std::string*>());
        case Kind::number:
            return numberValue(left) == numberValue(right);
        case Kind::boolean:
            return *left.get_ptr<const bool*>() == *right.get_ptr<const bool*>();
        case Kind::array:
            return left.size() == right.size() &&
                   std::equal(left.begin(), left.end(), right.begin(), jsonValuesEqual);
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

}  // namespace glim::hooks
