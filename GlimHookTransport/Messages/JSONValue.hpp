#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace glim::hooks {

// Any JSON value a harness sent, held as nlohmann::json so that nothing is lost on the way
// through: integers stay exact 64-bit integers (and are written back as integers), doubles keep
// their value, and objects keep every member, sorted by key, so an object encodes the same way
// whatever order its members came in. Binary and discarded values, which no JSON text yields,
// count as null.
struct JSONValue {
    nlohmann::json json{};

    // Values of different kinds differ; numbers compare as doubles (so 1 equals 1.0 but not
    // true); texts, object keys included, compare by canonical equivalence; arrays element by
    // element; objects as sets of keys with equal values.
    bool operator==(const JSONValue& other) const;
};

// A JSON object as a map of its members.
using JSONObject = std::map<std::string, JSONValue>;

// The comparison of JSONValue, for documents held without the wrapper.
bool jsonValuesEqual(const nlohmann::json& left, const nlohmann::json& right);

nlohmann::ordered_json toJson(const JSONValue& value);
// Never fails: every JSON value is a JSONValue, null included. (json::decode<JSONValue> refuses
// null, as it does for every type that is not optional.)
void fromJson(const nlohmann::json& json, JSONValue& value);
JSONValue decodeJSONValue(const nlohmann::json& json);

nlohmann::ordered_json toJson(const JSONObject& object);
// Throws glim::DecodingError typeMismatch "an object" when the value is no object; the members
// themselves never fail, null ones included (json::decode of a map would refuse those).
JSONObject decodeJSONObject(const nlohmann::json& json);

}  // namespace glim::hooks
