/*
 * Writes URLs as JSON strings and parses them back, with one shared helper so that required and
 * optional members reject bad text with the same error.
 */
#include "GlimCore/Model/UrlJson.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

// The error is tagged with the key, so it tells which member held the bad text.
sys::Url parsedUrl(const std::string& text, std::string_view key) {
    std::optional<sys::Url> url = sys::parseUrl(text);
    if (!url) throw DecodingError::dataCorrupted("Invalid URL string.").within(key);
    return std::move(*url);
}

}  // namespace

nlohmann::ordered_json toJson(const sys::Url& url) {
    return url.text();
}

sys::Url requiredUrl(const nlohmann::json& object, std::string_view key) {
    return parsedUrl(json::required<std::string>(object, key), key);
}

// Only absent text gives no URL; text that does not parse still throws.
std::optional<sys::Url> optionalUrl(const nlohmann::json& object, std::string_view key) {
    const std::optional<std::string> text = json::optional<std::string>(object, key);
    if (!text) return std::nullopt;
    return parsedUrl(*text, key);
}

}  // namespace glim
