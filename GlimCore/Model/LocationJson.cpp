/*
 * Reads locations from JSON in their stored form. Both readers normalise through
 * storedLocationText and turn its refusal into a decoding error that names the key.
 */
#include "GlimCore/Model/LocationJson.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

std::string normalisedLocation(std::string text, std::string_view key) {
    if (std::optional<std::string> stored = storedLocationText(std::move(text))) return std::move(*stored);
    throw DecodingError::dataCorrupted("Invalid URL string.").within(key);
}

}  // namespace

std::optional<std::string> storedLocationText(std::string text) {
    // The file form is tried first, since a file URL that reached the general check would be
    // returned as written instead of in canonical form.
    if (std::optional<std::string> canonical = sys::canonicalFileURLText(text)) return canonical;
    if (sys::parseUrl(text)) return text;
    return std::nullopt;
}

std::string requiredLocation(const nlohmann::json& object, std::string_view key) {
    return normalisedLocation(json::required<std::string>(object, key), key);
}

std::optional<std::string> optionalLocation(const nlohmann::json& object, std::string_view key) {
    std::optional<std::string> text = json::optional<std::string>(object, key);
    // A missing location is no error, but one that is present must still be valid.
    if (!text) return std::nullopt;
    return normalisedLocation(std::move(*text), key);
}

}  // namespace glim
