/*
 * Admits version, build and identifier text by testing its characters and lengths, then stores it
 * unchanged, or gives nullopt when a rule is broken. Nothing is converted to a number, so leading
 * zeros survive and "1.0" differs from "1.00".
 */
#include "GlimCore/Reporting/ReportingVersion.hpp"

#include <algorithm>

namespace glim {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

std::optional<ReportingVersion> ReportingVersion::make(std::string_view text) {
    int components = 0;
    std::size_t start = 0;
    // Takes one component per pass, the last being the one with no dot after it. Empty text,
    // "1..2" and "1." all fail on an empty component.
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view component =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (component.empty() || component.size() > 4 || !std::ranges::all_of(component, isDigit))
            return std::nullopt;
        if (++components > 4) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return ReportingVersion{std::string(text)};
}

std::optional<ReportingBuild> ReportingBuild::make(std::string_view text) {
    if (text.empty() || text.size() > 9 || !std::ranges::all_of(text, isDigit)) return std::nullopt;
    return ReportingBuild{std::string(text)};
}

std::optional<ReportingAdapterID> ReportingAdapterID::make(std::string_view text) {
    // The empty test must come before front(), which is undefined on empty text.
    if (text.empty() || text.size() > 32 || !isLowerLetter(text.front())) return std::nullopt;
    const bool allowed =
        std::ranges::all_of(text, [](char c) { return isLowerLetter(c) || isDigit(c) || c == '-'; });
    if (!allowed) return std::nullopt;
    return ReportingAdapterID{std::string(text)};
}

}  // namespace glim
