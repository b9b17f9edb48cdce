#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// A harness event that could not be mapped.
struct UnknownEvent {
    // Longest raw record kept, in characters.
    static constexpr std::size_t rawLimit = 2048;

    std::optional<std::string> nativeKind{};
    std::string reason{};  // why it was not mapped
    std::optional<std::string> raw{};

    // Keeps at most the first rawLimit characters of raw; aggregate initialisation keeps raw whole.
    static UnknownEvent make(std::optional<std::string> nativeKind, std::string reason,
                             std::optional<std::string> raw);

    bool operator==(const UnknownEvent&) const = default;
};

nlohmann::ordered_json toJson(const UnknownEvent& value);
void fromJson(const nlohmann::json& json, UnknownEvent& value);

}  // namespace glim
