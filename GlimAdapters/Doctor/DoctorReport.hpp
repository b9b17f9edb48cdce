#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimHookTransport/Setup/StateFolderProblem.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

// The plain-text health report of one harness integration that `glim doctor` prints: a header,
// then indented lines on availability, capabilities, approvals, hooks, extension, plugins,
// repairs and Watch. Every text read from outside (harness settings, adapter sentences) is
// cleaned first, so nothing it holds can steer the terminal.
namespace glim::adapters::DoctorReport {

// The texts put around coloured spans; the report never writes escape sequences of its own.
struct Style {
    std::string reset{};
    std::string dim{};
    std::string bold{};
    std::string amber{};
    std::string red{};
    std::string green{};

    static const Style& plain();
    static const Style& terminal();
};

// The section's lines, header first. Never fails: a missing fact gives no line, and the repairs
// are awaited at most repairTimeLimit seconds.
std::vector<std::string> section(const std::shared_ptr<HarnessAdapter>& adapter, const sys::Url& relay,
                                 const std::vector<hooks::IntegrationSetup::AuditEntry>& audit,
                                 const Style& style, hooks::IntegrationRepairs::Seconds repairTimeLimit,
                                 std::stop_token stop, const Clock& clock = *Clock::system());

// Ill-formed UTF-8 becomes U+FFFD, every control and format character (Cc, Cf) "?".
std::string sanitize(std::string_view text);
std::string blindReasonText(const hooks::IntegrationSetup::BlindReason& reason);
std::optional<std::string> relayLine(const std::optional<hooks::IntegrationSetup::RelayProblem>& problem,
                                     std::string_view subject, const Style& style);
std::string capabilityTag(std::string_view name, bool supported, const Style& style);
// Of a harness settings file that setup cannot read, and so leaves as it is: what to do about it.
std::string unreadableSettingsAdvice(std::string_view path, const HarnessID& harness);
// The line above every section when the state folder cannot serve the adapters.
std::string stateFolderLine(const hooks::StateFolderProblem& problem, const Style& style);

}  // namespace glim::adapters::DoctorReport
