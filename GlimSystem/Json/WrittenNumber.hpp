#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::json {

// A number kept in the spelling its document gave it (`1.0`, a 30-digit integer), for documents
// this system passes on or edits but does not own: parsing into a double would write them back
// changed. It is held as a binary value of its own subtype, which no JSON text parses to, so it
// can never be mistaken for data; writeJson writes its text as it stands.
inline constexpr std::uint8_t writtenNumberSubtype = 0x4E;

// `text` must be a JSON number token.
nlohmann::ordered_json writtenNumber(std::string_view text);

// The spelling of a number held by writtenNumber, else nullopt.
template <class J>
std::optional<std::string_view> writtenNumberText(const J& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != writtenNumberSubtype) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace glim::json
