#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Locations in stored records are written as their text. Reading normalises a file URL (or an
// absolute path) to its canonical file-URL text, keeps any other absolute URL as written and
// fails with "Invalid URL string." on text that is no URL.
std::string requiredLocation(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optionalLocation(const nlohmann::json& object, std::string_view key);

// The text a location is stored as, normalised as reading does; nullopt for text that reading
// would refuse.
std::optional<std::string> storedLocationText(std::string text);

}  // namespace glim
