#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::json {

// Deepest nesting of arrays and objects a document may have; deeper text is refused before
// parsing, so recursive code walking a parsed document has a bounded depth.
inline constexpr int maximumNestingDepth = 512;

// The one place text becomes a document. Anything that is not a single JSON value (bad syntax,
// ill-formed UTF-8, a number out of range, nesting beyond the limit) throws
// DecodingError::dataCorrupted "The given data was not valid JSON.".
nlohmann::json parseJson(std::string_view text);

// As parseJson, keeping the document's key order: for files this system edits but does not
// own, so that rewriting them leaves their order alone.
nlohmann::ordered_json parseOrderedJson(std::string_view text);

}  // namespace glim::json
