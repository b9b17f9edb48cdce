#pragma once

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

    // Nullopt when a search ran out of its budget: a text that could not be checked is not offered.
    static std::optional<std::string> redact(std::string_view text, std::string_view home);
};

}  // namespace glim::reporting
