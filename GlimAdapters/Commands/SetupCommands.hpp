#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/Setup/IntegrationFix.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

// The helper tool's setup commands, `glim hooks install <harness>` and `glim doctor --fix [harness]`.
// They run without the application: the adapters are made here, from the catalogue's registry, and
// only when one of these commands runs. Steps go to `out`, one line a person can act on each;
// refusals go to `err` with the "glim: " prefix.
namespace glim::adapters::SetupCommands {

struct Context {
    std::function<std::unique_ptr<AdapterRegistry>()> makeRegistry{};
    // Throws glim::Error (or the file system's error) for a configuration that cannot be read.
    std::function<Configuration()> loadConfiguration{};
    // This launch's relay, when it is a helper this program can vouch for.
    std::optional<sys::Url> relay{};
    // Where this launch's bundle keeps its helper, when it is a bundle.
    std::optional<sys::Url> expectedHelper{};
    // Set when this launch's helper is there but fails the trust check.
    std::optional<hooks::IntegrationFix::Refusal::UntrustedHelper> untrustedHelper{};
    // The relay the doctor report audits against: the `glim` beside this program, vouched for or not.
    std::optional<sys::Url> auditedRelay{};
    // The report's colours: standard output is a terminal that accepts them.
    bool colour = false;
    // How long the report waits for one harness's section.
    std::chrono::milliseconds sectionLimit{10'000};
    hooks::IntegrationRepairs::Seconds checkLimit = hooks::IntegrationRepairs::checkLimit;
    hooks::IntegrationRepairs::Seconds repairLimit = hooks::IntegrationRepairs::repairLimit;
    std::shared_ptr<const Clock> clock = Clock::system();
};

// The relay of `launch` when isTrustedHelper accepts it, else none.
std::optional<sys::Url> vouchedRelay(const hooks::RelayExecutable& launch);
// Why the relay of `launch` is not vouched for, when something is at its path; none when nothing is
// there or it is trusted.
std::optional<hooks::IntegrationFix::Refusal::UntrustedHelper> untrustedHelper(
    const hooks::RelayExecutable& launch);

// `arguments` are those after "hooks". Installs the named harness's targets, also for a harness the
// configuration switches off or that is not on this computer. 0 when every target was installed; 1
// otherwise, for wrong arguments ("usage: glim hooks install <harness>"; for "uninstall", that there
// is none and how the hooks come out by hand), an unknown harness, a launch without a relay and an
// account without a home folder (glim::homeFolderProblem), where the files would go under "/".
int hooksInstall(const std::vector<std::string>& arguments, const Context& context, std::ostream& out,
                 std::ostream& err);

// `arguments` are those after "doctor". None prints the report: one section per enabled harness,
// in registry order, computed side by side; 0 once printed, 1 without a home folder. Otherwise the
// fix: (2 for wrong arguments or an unknown harness, 1 without a relay or a home folder); else 0
// when the fix succeeded and 1 when it did not.
int doctor(const std::vector<std::string>& arguments, const Context& context, std::ostream& out,
           std::ostream& err);

// The doctor report's text, for `glim doctor` with no arguments.
int doctorReport(const Context& context, std::ostream& out, std::ostream& err);

// Colour only on a terminal, with NO_COLOR unset or empty and TERM not "dumb".
bool wantsColour(bool isTerminal, const char* noColor, const char* term);

// The printed lines of one step or outcome.
std::vector<std::string> lines(const hooks::IntegrationSetup::Outcome& outcome);
std::vector<std::string> lines(const hooks::IntegrationFix::Step& step);

}  // namespace glim::adapters::SetupCommands
