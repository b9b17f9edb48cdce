#pragma once

// The one serializer for every stored form and for hook traffic. Documents are built as
// nlohmann::ordered_json (see JsonEncode.hpp) so "declared" order is the order members were
// set; "sorted" orders keys by their UTF-8 bytes. A nlohmann::json document is already sorted.
//
// Output rules, shared by every style:
// - strings escape `"`, `\` and control characters (\b \f \n \r \t, otherwise \u00xx in lower
//   case); other text is written as UTF-8, with each ill-formed byte sequence replaced by U+FFFD
//   so that no text makes writing fail;
// - integers are written exactly; a double that is whole and within ±2^53 is written without
//   fraction or exponent (3.0 as `3`, -0.0 as `-0`), others in the shortest form that reads
//   back to the same double (0.5, 1e+300);
// - a number held by writtenNumber (WrittenNumber.hpp) is written as its text stands;
// - a non-finite double throws glim::Error: JSON has no spelling for it, and writing null
//   would silently change the value.

#include <string>

#include <nlohmann/json.hpp>

namespace glim::json {

enum class KeyOrder { declared, sorted };
// pretty: two-space indentation, `"key" : value`, empty containers as `{}` and `[]`.
enum class Layout { compact, pretty };
// escaped writes `/` as `\/`, as the stored documents do; hook traffic uses plain.
enum class Slashes { escaped, plain };

struct JsonStyle {
    KeyOrder keyOrder = KeyOrder::declared;
    Layout layout = Layout::compact;
    Slashes slashes = Slashes::escaped;

    bool operator==(const JsonStyle&) const = default;
};

std::string writeJson(const nlohmann::ordered_json& document, JsonStyle style = {});
std::string writeJson(const nlohmann::json& document, JsonStyle style = {});
// The text of `value` as it reads `depth` levels inside a document of this style, so that
// stored parts can be joined without writing them again: lines after the first are indented
// for that depth.
std::string writeJson(const nlohmann::ordered_json& value, JsonStyle style, int depth);

}  // namespace glim::json
