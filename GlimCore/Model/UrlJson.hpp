#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// URLs of in-memory records are written as their text and read back unchanged, so a value
// survives the trip whatever its spelling.
nlohmann::ordered_json toJson(const sys::Url& url);

// The member `key` read as an absolute URL; text that is no URL fails with "Invalid URL string.".
sys::Url requiredUrl(const nlohmann::json& object, std::string_view key);
std::optional<sys::Url> optionalUrl(const nlohmann::json& object, std::string_view key);

}  // namespace glim
