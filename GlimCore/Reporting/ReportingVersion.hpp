#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glim {

// A version as the wire carries it: 1 to 4 dot-separated components of 1 to 4 ASCII digits.
struct ReportingVersion {
    std::string rawValue;

    static std::optional<ReportingVersion> make(std::string_view text);

    bool operator==(const ReportingVersion&) const = default;
};

// A build number: 1 to 9 ASCII digits.
struct ReportingBuild {
    std::string rawValue;

    static std::optional<ReportingBuild> make(std::string_view text);

    bool operator==(const ReportingBuild&) const = default;
};

// A harness identifier fit for the wire: 1 to 32 of lowercase ASCII letters, digits and "-",
// starting with a letter.
struct ReportingAdapterID {
    std::string rawValue;

    static std::optional<ReportingAdapterID> make(std::string_view text);

    auto operator<=>(const ReportingAdapterID&) const = default;
    bool operator==(const ReportingAdapterID&) const = default;
};

}  // namespace glim
