#include "GlimSystem/Json/JsonParse.hpp"

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/OrderedJsonBuilder.hpp"

namespace glim::json {
namespace {

DecodingError invalid() {
    return DecodingError::dataCorrupted("The given data was not valid JSON.");
}

// The library's reader takes a NUL for the end of the text, so `{}` followed by a NUL and
// anything at all would pass; a NUL is never part of a JSON text, so it is refused wherever it is.
void refuseUnreadable(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || nestsDeeperThan(text, maximumNestingDepth))
        throw invalid();
}

}  // namespace

// Counts nesting outside strings. Exact for valid JSON; for invalid text a wrong count only
// turns one refusal into another.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

nlohmann::json parseJson(std::string_view text) {
    refuseUnreadable(text);
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        // Overflowing numbers raise out_of_range rather than parse_error.
        throw invalid();
    }
}

nlohmann::ordered_json parseOrderedJson(std::string_view text, Numbers numbers) {
    refuseUnreadable(text);
    OrderedJsonBuilder builder(numbers);
    const bool parsed = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder);
    if (!parsed || builder.failed()) throw invalid();
    return builder.take();
}

}  // namespace glim::json
