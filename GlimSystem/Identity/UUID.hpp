#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim {

// A 128-bit identifier; text form is upper-case and hyphenated (8-4-4-4-12).
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A random version-4 identifier from the system's secure random source.
    static UUID random();
    // The name-based version-5 identifier (SHA-1) of a name within a namespace: the same name
    // always gives the same identifier.
    static UUID nameBased(const UUID& space, std::string_view name);
    // Reads the hyphenated form in either case; nullopt for anything else.
    static std::optional<UUID> parse(std::string_view text);

    std::string uuidString() const;

    auto operator<=>(const UUID&) const = default;
    bool operator==(const UUID&) const = default;
};

}  // namespace glim
