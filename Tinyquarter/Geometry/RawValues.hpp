#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace glim::app {

// The case whose stored text is exactly `raw` (case-sensitive); none for anything else, so a
// caller keeps its default for text an older or newer version wrote.
template <class Enum, std::size_t count>
std::optional<Enum> fromRawValue(const std::array<Enum, count>& cases, std::string_view raw) {
    for (const Enum value : cases)
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}

}  // namespace glim::app
