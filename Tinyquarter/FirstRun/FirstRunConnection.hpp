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
    // Must be written, or writing it failed in this window; a settings file setup cannot add to
    // says why and how to fix it.
    struct Write {
        std::optional<std::string> problem{};
        bool operator==(const Write&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };

    std::variant<Review, Enable, Write, Ready> value;

    bool isReady() const { return std::holds_alternative<Ready>(value); }
    bool needsWriting() const { return std::holds_alternative<Write>(value); }
    // The sentence of a Write whose settings file cannot be added to; none otherwise.
    std::optional<std::string> problem() const;

    bool operator==(const Connection&) const = default;
};

// From a harness's watch verdict and its hook facts, in order. Wiring that needs repair must be
// written again: it is never ready.
Connection connection(const hooks::IntegrationSetup::Watch& watch,
                      const std::vector<SettingsDiagnostics::HookFact>& hooks);

}  // namespace glim::app::firstRun
