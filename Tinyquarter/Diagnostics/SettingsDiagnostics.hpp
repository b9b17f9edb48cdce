#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/Setup/ApprovalOptIn.hpp"
#include "GlimHookTransport/Setup/IntegrationOption.hpp"
#include "GlimHookTransport/Setup/IntegrationRepair.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

// Which harness integrations are in place and whether each harness's sessions can be seen, as one
// snapshot the settings window, the integration watch and first run compare and draw. Every call
// builds its adapters anew, blocks on the harnesses' files and checks, and never throws: whatever
// goes wrong becomes a fact. Run it off the GUI thread.
namespace glim::app::SettingsDiagnostics {

// How long one harness's availability and option checks may take together before the harness
// counts as not available: the doctor report's bound.
inline constexpr hooks::IntegrationRepairs::Seconds harnessCheckLimit{10.0};

struct AdapterFact {
    std::string id{};
    std::string name{};
    bool enabled = false;
    // None when the harness is disabled or its adapter cannot be built.
    std::optional<bool> available{};
    std::optional<std::string> detail{};
    SpriteVariantID variant{};
    std::optional<std::string> accentHex{};
    std::optional<hooks::ApprovalOptIn> approvalOptIn{};

    bool operator==(const AdapterFact&) const = default;
};

struct HookFact {
    HarnessID id{};
    std::string name{};
    // Home written "~".
    std::string settingsPath{};
    hooks::GeneratedIntegrationStatus status = hooks::GeneratedIntegrationStatus::missing;
    std::optional<hooks::IntegrationSetup::RelayProblem> relayProblem{};
    // The audited path's modification time; none when it cannot be read.
    std::optional<Date> updatedAt{};
    std::string installCommand{};
    std::optional<hooks::HookTrustState> trustState{};
    bool isPlugin = false;
    std::optional<hooks::HookTrustGuide> trustGuide{};
    // Why setup would leave the settings file as it is: it holds no JSON object to add to.
    std::optional<std::string> refusal{};

    bool operator==(const HookFact&) const = default;
};

struct ExtensionFact {
    HarnessID id{};
    std::string name{};
    std::string path{};
    hooks::GeneratedIntegrationStatus status = hooks::GeneratedIntegrationStatus::missing;
    std::string installCommand{};

    bool operator==(const ExtensionFact&) const = default;
};

struct WatchFact {
    HarnessID id{};
    std::string name{};
    SpriteVariantID variant{};
    bool enabled = false;
    // Whether the harness is on this computer; none when the adapter cannot tell.
    std::optional<bool> installed{};
    // None when the harness has nothing to audit.
    std::optional<hooks::IntegrationSetup::Watch> watch{};
    bool resolvesApprovals = false;
    bool offersApprovalOptIn = false;

    bool operator==(const WatchFact&) const = default;
};

struct Facts {
    std::vector<AdapterFact> adapters{};
    std::vector<HookFact> hooks{};
    std::vector<ExtensionFact> extensions{};
    std::vector<WatchFact> watches{};
    // From the first hook or plugin entry that names a relay.
    std::optional<std::string> relayPath{};
    bool relayExists = false;
    hooks::RelayExecutable launch{};
    // Filled by diagnoseRepair, never by gather.
    std::map<HarnessID, std::vector<hooks::IntegrationRepair>> repairs{};
    std::map<HarnessID, hooks::IntegrationOption> options{};
    std::set<HarnessID> repairChecksTimedOut{};

    // The enabled harnesses whose hooks, extension or option need a repair: hook and extension
    // names first, then option names, each once.
    std::vector<std::string> outdatedHarnessNames() const;
    // The enabled, installed harnesses whose sessions run unseen.
    std::vector<WatchFact> blindWatches() const;
};

struct SetupTarget {
    std::string name{};
    // The full path set-up writes, not abbreviated.
    std::string path{};
    std::optional<std::string> note{};

    bool operator==(const SetupTarget&) const = default;
};

struct RepairFacts {
    std::map<HarnessID, std::vector<hooks::IntegrationRepair>> repairs{};
    std::set<HarnessID> timedOut{};
};

// How this copy was launched, as the Harnesses page shows it.
struct LaunchFacts {
    std::string path{};
    std::string detail{};
    hooks::RelayExecutable relay{};

    explicit LaunchFacts(hooks::RelayExecutable launch);
};

// "glim hooks install <harness>".
std::string installCommand(const HarnessID& harness);

// Every registered harness, enabled or not, one at a time; each enabled harness's availability and
// option are awaited at most `limit` together, after which it reads not available.
Facts gather(const Configuration& configuration, const hooks::RelayExecutable& launch,
             const AdapterRegistry& registry, std::stop_token stop, const Clock& clock = *Clock::system(),
             hooks::IntegrationRepairs::Seconds limit = harnessCheckLimit);

// What set-up would write for the enabled harnesses (only `only`, when given).
std::vector<SetupTarget> setupTargets(const Configuration& configuration,
                                      const std::optional<HarnessID>& only, const AdapterRegistry& registry);

// Writes every target of the enabled harnesses (only `only`, when given) for `relay`, with backups
// in the state directory's "backups".
std::vector<hooks::IntegrationSetup::Outcome> install(
    const Configuration& configuration, const sys::Url& relay, const std::optional<HarnessID>& only,
    const AdapterRegistry& registry, const std::shared_ptr<const Clock>& clock = Clock::system());

// Switches each offered option to its wanted state, one after another; skips choices without an
// option, options that cannot change and options already current in the wanted state. The error
// sentence per harness whose change failed.
std::map<HarnessID, std::string> applyOptionChoices(
    const std::map<HarnessID, hooks::IntegrationOption>& options, const std::map<HarnessID, bool>& choices,
    std::stop_token stop);

// The repairs each enabled, repairing harness offers now, all asked at once, each within `limit`.
RepairFacts diagnoseRepair(const Configuration& configuration, const AdapterRegistry& registry,
                           std::stop_token stop, const Clock& clock = *Clock::system(),
                           hooks::IntegrationRepairs::Seconds limit = hooks::IntegrationRepairs::checkLimit);

}  // namespace glim::app::SettingsDiagnostics
