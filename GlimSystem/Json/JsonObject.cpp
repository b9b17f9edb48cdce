#include "GlimSystem/Json/JsonObject.hpp"

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::json {

std::optional<nlohmann::json> objectFrom(std::string_view text) {
    try {
        nlohmann::json document = parseJson(text);
        if (document.is_object()) return document;
    } catch (const DecodingError&) {
    }
    return std::nullopt;
}

}  // namespace glim::json
