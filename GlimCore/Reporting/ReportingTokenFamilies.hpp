#pragma once

#include <array>
#include <string_view>

namespace glim {

// The access-token families that must never leave the machine: the prefix as a regular
// expression and the body that follows it in a real token. Model-name admission refuses any
// name carrying a prefix; redaction replaces prefix and body.
struct ReportingTokenFamily {
    std::string_view prefix;
    std::string_view body;
};

inline constexpr std::array<ReportingTokenFamily, 10> reportingTokenFamilies{{
    {"ghp_", "[A-Za-z0-9]{20,255}"},
    {"gho_", "[A-Za-z0-9]{20,255}"},
    {"github_pat_", "[A-Za-z0-9_]{20,255}"},
    {"sk-", "[A-Za-z0-9_-]{16,255}"},
    {"sk_", "[A-Za-z0-9_]{16,255}"},
    {"pk_", "[A-Za-z0-9_]{16,255}"},
    {"rk_", "[A-Za-z0-9_]{16,255}"},
    {"xox[abposr]-", "[A-Za-z0-9-]{10,255}"},
    {"AKIA", "[0-9A-Z]{16}"},
    {"ASIA", "[0-9A-Z]{16}"},
}};

}  // namespace glim
