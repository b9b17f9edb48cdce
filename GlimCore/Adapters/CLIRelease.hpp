#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The version a harness's command-line tool reports, compared with the least version an adapter
// needs. Ordered by Semantic Versioning 2.0.0 precedence; `description` takes no part in equality
// or order, so 1.2.3 and 1.2.3+build.7 are equal.
struct CLIRelease {
    // Always three numbers when made by parse or release.
    std::vector<std::int64_t> components;
    // The pre-release identifiers in order; empty for a release.
    std::vector<std::string> prerelease;
    // The text read, unchanged (build metadata included), or "major.minor.patch" for one built from
    // numbers. Also the display text.
    std::string description;

    // The release major.minor.patch, the form an adapter's minimum takes.
    static CLIRelease release(std::int64_t major, std::int64_t minor, std::int64_t patch);

    // Exactly a Semantic Versioning 2.0.0 version text, or nullopt: no leading "v", no white space,
    // three numbers without leading zeros that fit a signed 64-bit integer, and well-formed
    // pre-release and build identifiers. Callers trim and cut the version out of the tool's output.
    static std::optional<CLIRelease> parse(std::string_view text);

    bool operator==(const CLIRelease& other) const;
    std::weak_ordering operator<=>(const CLIRelease& other) const;
};

}  // namespace glim
