#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimCore/Adapters/SessionInterruptTarget.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::pi {

// Interrupts a running pi turn through the extension's recovery folder: the target pins the one
// live report that allows it, and the interrupt writes a command the extension answers with a
// receipt after calling pi's abort. A republished report (any turn start, input, model change,
// settlement or shutdown) makes an older target refused. Failures are AdapterError::io.
class PiInterrupt {
public:
    static constexpr std::string_view unavailableText =
        "Interrupt is unavailable for this pi session. Reinstall the Glim extension and reload pi.";
    static constexpr std::string_view changedText =
        "The pi turn changed. Review the session before trying Interrupt again.";
    static constexpr std::string_view refusedText =
        "pi could not interrupt this turn. Review it in its harness.";
    static constexpr std::string_view unconfirmedText =
        "Interrupt was not confirmed. Check pi before trying again.";
    static constexpr std::chrono::seconds defaultTimeout{5};
    static constexpr std::chrono::seconds commandLifetime{2};
    static constexpr std::chrono::milliseconds pollInterval{50};

    // The report's interrupt view; the token is its JSON.
    struct Report {
        std::string sessionID{};
        std::string incarnation{};
        std::string marker{};
        std::string state{};
        std::int32_t pid = 0;
        std::string processToken{};
        std::int64_t interruptVersion = 0;
        bool canInterrupt = false;

        bool operator==(const Report&) const = default;
    };

    PiInterrupt(std::string directory, std::chrono::nanoseconds timeout = defaultTimeout,
                std::shared_ptr<const Clock> clock = Clock::system());

    SessionInterruptTarget target(const SessionID& session) const;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stop) const;

private:
    Report currentReport(const std::string& native) const;

    std::string directory_;
    std::chrono::nanoseconds timeout_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace glim::pi
