#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::json {

// Deepest nesting of arrays and objects a document may have; deeper text is refused before
// parsing, so recursive code walking a parsed document has a bounded depth.
inline constexpr int maximumNestingDepth = 512;

// How an ordered document holds a number with a fraction or an exponent, or an integer too
// large for 64 bits: `parsed` as a double; `asWritten` as its source text (see WrittenNumber.hpp),
// for documents passed on or rewritten, where `1.0` must stay `1.0`.
enum class Numbers { parsed, asWritten };

// The one place text becomes a document. Anything that is not a single JSON value (bad syntax,
// ill-formed UTF-8, a number out of range, nesting beyond the limit, a NUL byte anywhere) throws
// DecodingError::dataCorrupted "The given data was not valid JSON.".
nlohmann::json parseJson(std::string_view text);

// As parseJson, keeping the document's key order: for files this system edits but does not
// own, so that rewriting them leaves their order alone.
nlohmann::ordered_json parseOrderedJson(std::string_view text, Numbers numbers = Numbers::parsed);

// Whether the text nests arrays and objects deeper than `limit`, as the parsers count.
bool nestsDeeperThan(std::string_view text, int limit);

}  // namespace glim::json
