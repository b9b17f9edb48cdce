#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace glim {

// A model or provider name fit for a usage record: a plain identifier, or "custom" for anything
// that could name a path, host, address, machine, file or credential.
struct ReportingModelName {
    static constexpr std::size_t maxBytes = 64;
    // Longest raw name a reader accepts before admission, in UTF-16 units.
    static constexpr std::size_t maxRawLength = 1024;

    std::string rawValue;

    static ReportingModelName custom() { return {"custom"}; }

    // No name for text that is empty once controls and outer spaces go.
    static std::optional<ReportingModelName> admit(std::string_view text);

    auto operator<=>(const ReportingModelName&) const = default;
    bool operator==(const ReportingModelName&) const = default;
};

}  // namespace glim
