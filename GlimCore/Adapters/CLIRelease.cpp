/*
 * Parses and orders version numbers of the form major.minor.patch with an optional pre-release and
 * build part, following semantic versioning. Parsing cuts the text from the back, build part
 * first, and gives nullopt at the first piece that breaks a rule. Comparison uses the three
 * numbers, then the pre-release identifiers; the build part survives only in the description.
 */
#include "GlimCore/Adapters/CLIRelease.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace glim {
namespace {

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

bool isIdentifierCharacter(char character) {
    return isDigit(character) || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z') || character == '-';
}

// True for empty text as well, so callers must rule that out first.
bool isNumeric(std::string_view identifier) {
    return std::all_of(identifier.begin(), identifier.end(), isDigit);
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and empty text gives one empty part. The parts
// are views into the given text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Dot-separated, each non-empty and of letters, digits and "-".
std::optional<std::vector<std::string_view>> identifiers(std::string_view text) {
    std::vector<std::string_view> parts = split(text, '.');
    for (std::string_view part : parts) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentifierCharacter))
            return std::nullopt;
    }
    return parts;
}

bool hasLeadingZero(std::string_view number) {
    return number.size() > 1 && number.front() == '0';
}

// The digit check comes first because from_chars would accept a minus sign. A number too large for
// 64 bits is refused, not clamped.
std::optional<std::int64_t> component(std::string_view text) {
    if (text.empty() || !isNumeric(text) || hasLeadingZero(text)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Numeric identifiers sort before the others and among themselves by value; the rest by ASCII.
std::strong_ordering compareIdentifiers(std::string_view left, std::string_view right) {
    const bool leftNumeric = isNumeric(left);
    const bool rightNumeric = isNumeric(right);
    if (leftNumeric != rightNumeric)
        return leftNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    // Without leading zeros, fewer digits is the smaller number, whatever its length.
    if (leftNumeric && left.size() != right.size()) return left.size() <=> right.size();
    return left.compare(right) <=> 0;
}

}  // namespace

CLIRelease CLIRelease::release(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return CLIRelease{{major, minor, patch}, {}, fmt::format("{}.{}.{}", major, minor, patch)};
}

std::optional<CLIRelease> CLIRelease::parse(std::string_view text) {
    std::string_view version = text;
    // The plus is cut off before the hyphen is sought, since a build part may contain hyphens: in
    // "1.2.3+a-b" there is no pre-release.
    if (const std::size_t plus = version.find('+'); plus != std::string_view::npos) {
        if (!identifiers(version.substr(plus + 1))) return std::nullopt;
        version = version.substr(0, plus);
    }
    CLIRelease result;
    if (const std::size_t hyphen = version.find('-'); hyphen != std::string_view::npos) {
        const std::optional<std::vector<std::string_view>> parts = identifiers(version.substr(hyphen + 1));
        if (!parts) return std::nullopt;
        for (std::string_view part : *parts) {
            // "rc.01" is refused but "rc.1" is not. Build identifiers skip this check, so "+01" is
            // accepted. The comparison by length relies on it.
            if (isNumeric(part) && hasLeadingZero(part)) return std::nullopt;
            result.prerelease.emplace_back(part);
        }
        version = version.substr(0, hyphen);
    }
    const std::vector<std::string_view> numbers = split(version, '.');
    if (numbers.size() != 3) return std::nullopt;
    for (std::string_view number : numbers) {
        const std::optional<std::int64_t> value = component(number);
        if (!value) return std::nullopt;
        result.components.push_back(*value);
    }
    // Keeps the text as given, build part included.
    result.description = std::string(text);
    return result;
}

// Ignores the description, so 1.0.0+a equals 1.0.0+b, in step with the ordering below.
bool CLIRelease::operator==(const CLIRelease& other) const {
    return components == other.components && prerelease == other.prerelease;
}

std::weak_ordering CLIRelease::operator<=>(const CLIRelease& other) const {
    if (const auto order = std::lexicographical_compare_three_way(
            components.begin(), components.end(), other.components.begin(), other.components.end());
        order != 0) {
        return order;
    }
    // A release ranks above its own pre-releases.
    if (prerelease.empty() || other.prerelease.empty()) {
        // With both empty the releases are equivalent; otherwise exactly one is a pre-release.
        if (prerelease.empty() == other.prerelease.empty()) return std::weak_ordering::equivalent;
        return prerelease.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    const std::size_t shared = std::min(prerelease.size(), other.prerelease.size());
    for (std::size_t index = 0; index < shared; ++index) {
        // The first difference decides: rc.9 is below rc.10, as "9" has fewer digits than "10".
        if (const auto order = compareIdentifiers(prerelease[index], other.prerelease[index]); order != 0)
            return order;
    }
    // When all shared identifiers match, the longer list ranks higher: alpha is below alpha.1.
    return prerelease.size() <=> other.prerelease.size();
}

}  // namespace glim
