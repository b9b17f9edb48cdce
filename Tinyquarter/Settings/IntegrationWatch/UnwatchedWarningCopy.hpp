#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

namespace glim::app {

// The texts of the warning card of one blind harness; the Harnesses page's warning rows use them too.
struct UnwatchedWarningCopy {
    std::string title{};
    std::string body{};
    // No set-up button when absent.
    std::optional<std::string> setUpTitle{};
    std::string turnOffTitle{};

    // The texts for the fact's watch state; texts read from the harness's files are folded to one
    // line of at most 200 characters.
    static UnwatchedWarningCopy make(const SettingsDiagnostics::WatchFact& fact);
    // The application folder a relay path points into (the part before ".app/", with ".app"), else the
    // whole path; home written "~".
    static std::string relayAppPath(std::string_view path);

    bool operator==(const UnwatchedWarningCopy&) const = default;
};

}  // namespace glim::app
