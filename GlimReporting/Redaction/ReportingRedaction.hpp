#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim::reporting {

// Makes free text fit to leave the machine: the home folder and every user folder under /Users
// or /home become "~" (plain, URL-encoded and JSON-escaped, judged by the path's normalised form:
// HomePathRedaction), then access tokens, bearer credentials and the values of secret-named
// settings become "[redacted]". It runs before a text is shown for review, so the reviewed bytes
// are the sent bytes.
struct ReportingRedaction {
    ReportingRedaction() = delete;

    static constexpr std::string_view placeholder = "~";
    static constexpr std::string_view secretPlaceholder = "[redacted]";

    // Every pattern does bounded work per position (names are anchored at a word start and at most
    // 64 characters either side), so this is enough for several MiB; a search that needs more is
    // treated as one that could not be done. In the regex engine's time-limit units.
    static constexpr std::int32_t searchBudget = 100'000;

    // Nullopt when a search ran out of `budget`: a text that could not be checked is not offered.
    static std::optional<std::string> redact(std::string_view text, std::string_view home,
                                             std::int32_t budget = searchBudget);
};

}  // namespace glim::reporting
