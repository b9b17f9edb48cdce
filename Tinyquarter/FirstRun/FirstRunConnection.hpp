#pragma once

#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace glim::app::firstRun {

// What a harness still needs before its sessions are seen.
struct Connection {
    // Installed, but the harness has not trusted it; the text says why.
    struct Review {
        std::string text;
        bool operator==(const Review&) const = default;
    };
    // Installed, but switched off inside the harness; the text says how to switch it on.
    struct Enable {
        std::string text;
        bool operator==(const Enable&) const = default;
    };
    // Must be written, or writing it failed in this window.
    struct Write {
        bool operator==(const Write&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };

    std::variant<Review, Enable, Write, Ready> value;

    bool isReady() const { return std::holds_alternative<Ready>(value); }
    bool needsWriting() const { return std::holds_alternative<Write>(value); }

    bool operator==(const Connection&) const = default;
};

// From a harness's watch verdict and its hook facts, in order.
Connection connection(const hooks::IntegrationSetup::Watch& watch,
                      const std::vector<SettingsDiagnostics::HookFact>& hooks);

}  // namespace glim::app::firstRun
