/*
 * Builds snapshots of the harness integrations from adapters, file audits and timed checks, and
 * applies set-up and option changes. gather walks the registry one harness at a time: availability
 * and option first, for enabled ones, then the audit of its files, whose entries feed the hook,
 * extension, watch and relay facts. The Facts methods work from those lists alone and read no
 * files. diagnoseRepair stands apart, with one thread per repairing adapter and a result of its
 * own. A timed check that overruns or throws a standard exception becomes part of the result, so
 * the other harnesses are still reported.
 */
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::app::SettingsDiagnostics {

namespace {

using hooks::GeneratedIntegrationStatus;
namespace setup = hooks::IntegrationSetup;

// A path that is missing or cannot be read gives none instead of an error, so the hook fact is
// still listed, without a date.
std::optional<Date> modificationDate(const std::string& path) {
    try {
        const auto info = sys::stat(path);
        if (!info) return std::nullopt;
        const auto since = info->modificationTime.time_since_epoch();
        // A double keeps fractions of a second: 1500 ms becomes 1.5.
        return Date::fromUnixSeconds(std::chrono::duration<double>(since).count());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Every registered harness gets an adapter, enabled or not.
Configuration withEveryAdapter(Configuration configuration) {
    // Only this by-value copy loses its lists. gather still asks the caller's configuration
    // whether a harness is enabled, so clearing the original would lose the user's choice.
    configuration.enabledAdapters.clear();
    configuration.disabledAdapters.clear();
    return configuration;
}

// The relay a harness's files are audited against: this launch's own, else the one its hook
// settings already call, else this launch's executable.
sys::Url auditRelay(const hooks::RelayExecutable& launch, const std::vector<setup::Target>& targets) {
    // The order matters: files set up by another copy are compared with the relay they already
    // call before this launch's executable is considered. Targets that are not hooks are skipped,
    // and the first hook target with an installed relay wins.
    if (launch.relay) return *launch.relay;
    for (const setup::Target& target : targets) {
        const auto* hooks = std::get_if<setup::Target::Hooks>(&target.kind);
        if (!hooks) continue;
        const auto installed = hooks::HookInstaller::installedRelay(
            hooks->adapter->hookSettingsURL(), hooks->adapter->hookConfigLayout().eventsPath);
        if (installed) return fileLocation(*installed);
    }
    return launch.executable;
}

// What one timed check brings back. `option` stays none when the adapter offers none, and also
// when the check failed or ran out of time.
struct HarnessAnswers {
    AdapterAvailability availability{};
    std::optional<hooks::IntegrationOption> option{};
};

// The adapter's availability and option within `limit`; a harness that does not answer in time
// reads not available.
HarnessAnswers askHarness(const std::shared_ptr<HarnessAdapter>& adapter, std::stop_token stop,
                          const Clock& clock, hooks::IntegrationRepairs::Seconds limit) {
    const auto unavailable = [&](const std::string& why) {
        return HarnessAnswers{AdapterAvailability::unavailable(why), std::nullopt};
    };
    try {
        // Both questions share one call and one limit, and count only together. With a limit of 10
        // seconds, availability after 4 and an option that takes 7 more make 11, so the harness
        // reads unavailable although the first answer was there. An exception from either question
        // has the same effect, with its text as the reason. The captured shared pointer keeps the
        // adapter alive for as long as the check holds it.
        auto answers = hooks::IntegrationRepairs::firstOf(
            limit,
            [adapter](std::stop_token token) {
                HarnessAnswers answers{adapter->availability(token), std::nullopt};
                if (const auto provider = hooks::adopted<hooks::IntegrationOptionProviding>(adapter)) {
                    answers.option = provider->integrationOptions(token);
                }
                return answers;
            },
            clock, stop);
        if (answers) return std::move(*answers);
        return unavailable("did not answer within " + hooks::IntegrationRepairs::limitText(limit));
    } catch (const std::exception& error) {
        return unavailable(error.what());
    }
}

}  // namespace

std::string installCommand(const HarnessID& harness) {
    return "glim hooks install " + harness.rawValue;
}

std::vector<std::string> Facts::outdatedHarnessNames() const {
    // Hook and extension facts do not say whether their harness is enabled, and gather audits
    // disabled ones too, so the enabled ids are collected from the adapter facts first.
    std::set<std::string> enabledIDs;
    for (const AdapterFact& fact : adapters) {
        if (fact.enabled) enabledIDs.insert(fact.id);
    }
    std::vector<std::string> names;
    // Names are compared as displayed, and a vector keeps the order of first appearance, which a
    // set would lose. Outdated hooks of A and B, an outdated extension of A and an outdated option
    // of C give A, B, C.
    const auto add = [&names](const std::string& name) {
        if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    };
    for (const HookFact& fact : hooks) {
        if (fact.status == GeneratedIntegrationStatus::outdated && enabledIDs.contains(fact.id.rawValue)) {
            add(fact.name);
        }
    }
    for (const ExtensionFact& fact : extensions) {
        if (fact.status == GeneratedIntegrationStatus::outdated && enabledIDs.contains(fact.id.rawValue)) {
            add(fact.name);
        }
    }
    // Options are keyed by harness and hold no entry for one that offers none. Walking the adapter
    // facts supplies the display name and keeps the registry's order.
    for (const AdapterFact& fact : adapters) {
        if (!fact.enabled) continue;
        const auto option = options.find(HarnessID{fact.id});
        if (option != options.end() && option->second.status == GeneratedIntegrationStatus::outdated)
            add(fact.name);
    }
    return names;
}

std::vector<WatchFact> Facts::blindWatches() const {
    std::vector<WatchFact> blind;
    for (const WatchFact& fact : watches) {
        // `installed` is optional, and none does not equal true: a harness whose presence is
        // unknown is not reported as blind. One without a watch is left out as well.
        if (fact.enabled && fact.installed == true && fact.watch &&
            std::holds_alternative<setup::Watch::Blind>(fact.watch->value)) {
            blind.push_back(fact);
        }
    }
    return blind;
}

LaunchFacts::LaunchFacts(hooks::RelayExecutable launch) : relay(std::move(launch)) {
    using Kind = hooks::RelayExecutable::LaunchKind;
    // Reads the `relay` member, since `launch` has been moved from by now. The bundle is shown
    // only when this is a bundle launch and its location is known; otherwise the executable is.
    const sys::Url& shown =
        relay.launchKind != Kind::bareExecutable && relay.bundle ? *relay.bundle : relay.executable;
    path = abbreviateHome(filePath(shown));
    static constexpr std::string_view lookup =
        "Agent harnesses are found on this launch's PATH, by their state directories and in known install "
        "locations.";
    // There is no default case, so a new launch kind needs its own sentence here or `detail` stays
    // empty.
    switch (relay.launchKind) {
        case Kind::installedBundle:
            detail = "An installed copy. " + std::string(lookup);
            break;
        case Kind::developmentBundle:
            detail =
                "A development build under a build directory, not an installed copy. " + std::string(lookup);
            break;
        case Kind::bareExecutable:
            detail = "A development run — a bare executable, not an installed copy. " + std::string(lookup);
            break;
    }
}

Facts gather(const Configuration& configuration, const hooks::RelayExecutable& launch,
             const AdapterRegistry& registry, std::stop_token stop, const Clock& clock,
             hooks::IntegrationRepairs::Seconds limit) {
    Facts facts;
    facts.launch = launch;
    const std::vector<HarnessIdentity> identities = registry.registeredIdentities();
    std::map<HarnessID, std::shared_ptr<HarnessAdapter>> adapters;
    for (auto& adapter : registry.makeAdapters(withEveryAdapter(configuration)).adapters) {
        // std::move is only a cast here; the pointer is moved inside emplace, after identity() has
        // been called through it. A second adapter with the same id would not replace the first.
        adapters.emplace(adapter->identity().id, std::move(adapter));
    }

    // Walks the identities, not the adapters, so that a harness whose adapter could not be built
    // still gets its AdapterFact, in registry order.
    for (const HarnessIdentity& identity : identities) {
        const bool enabled = configuration.isAdapterEnabled(identity.id.rawValue);
        const auto found = adapters.find(identity.id);
        const std::shared_ptr<HarnessAdapter> adapter = found == adapters.end() ? nullptr : found->second;
        AdapterFact adapterFact{.id = identity.id.rawValue,
                                .name = identity.displayName,
                                .enabled = enabled,
                                .variant = identity.spriteVariant,
                                .accentHex = identity.accentHex};
        // For a disabled harness or a missing adapter `available` stays none, which is distinct
        // from false: it was not asked.
        if (enabled && adapter) {
            HarnessAnswers answers = askHarness(adapter, stop, clock, limit);
            if (answers.option) {
                facts.options.insert_or_assign(identity.id, std::move(*answers.option));
            } else {
                facts.options.erase(identity.id);
            }
            adapterFact.available = answers.availability.isAvailable;
            adapterFact.detail = answers.availability.detail;
            // Asked even when the harness has just read unavailable. The limit covers only the
            // checks in askHarness; this call and the audit below run on the calling thread for as
            // long as they take.
            if (const auto optIn = hooks::adopted<hooks::ApprovalOptInAdapter>(adapter)) {
                adapterFact.approvalOptIn = optIn->approvalOptIn();
            }
        }
        facts.adapters.push_back(std::move(adapterFact));
        // Without an adapter there is nothing to audit, so the harness appears in `adapters`
        // alone.
        if (!adapter) continue;

        const std::string command = installCommand(identity.id);
        const std::vector<setup::Target> targets = setup::targets({adapter});
        // The targets come from this one adapter, so the relay to audit against is chosen anew for
        // each harness. Disabled harnesses are audited too; their facts carry or can be matched to
        // the enabled flag.
        const std::vector<setup::AuditEntry> entries = setup::audit(targets, auditRelay(launch, targets));
        facts.watches.push_back(WatchFact{
            .id = identity.id,
            .name = identity.displayName,
            .variant = identity.spriteVariant,
            .enabled = enabled,
            .installed = setup::isHarnessPresent(adapter),
            .watch = setup::watch(entries),
            .resolvesApprovals = adapter->capabilities().resolvesApprovals,
            .offersApprovalOptIn = hooks::adopted<hooks::ApprovalOptInAdapter>(adapter) != nullptr,
        });
        const auto hookAdapter = hooks::adopted<hooks::HookConfigurableAdapter>(adapter);
        for (const setup::AuditEntry& entry : entries) {
            // Extensions go to their own list and skip the rest of the loop, so they never supply
            // the relay path.
            if (entry.isExtension) {
                facts.extensions.push_back(ExtensionFact{identity.id, identity.displayName,
                                                         abbreviateHome(entry.path), entry.status, command});
                continue;
            }
            facts.hooks.push_back(HookFact{
                .id = identity.id,
                .name = identity.displayName,
                .settingsPath = abbreviateHome(entry.path),
                .status = entry.status,
                .relayProblem = entry.relayProblem,
                .updatedAt = modificationDate(entry.path),
                .installCommand = command,
                .trustState = entry.trust,
                .isPlugin = entry.isPlugin,
                .trustGuide = !entry.isPlugin && hookAdapter ? hookAdapter->hookTrustGuide() : std::nullopt,
                .refusal = entry.refusal,
            });
            // The first relay named wins across all harnesses, and relayExists describes that one
            // alone. If the first entry names none, the second /a/relay and the third /b/relay,
            // the facts keep /a/relay and /b/relay is not checked.
            if (!facts.relayPath && entry.installedRelay) {
                facts.relayPath = entry.installedRelay;
                facts.relayExists = sys::isExecutableFile(*entry.installedRelay);
            }
        }
    }
    return facts;
}

// Builds its targets with the same calls as install, so for the same configuration and `only` the
// list shown and the files written come from one selection. Unlike gather, it uses the
// configuration as it stands.
std::vector<SetupTarget> setupTargets(const Configuration& configuration,
                                      const std::optional<HarnessID>& only, const AdapterRegistry& registry) {
    std::vector<SetupTarget> result;
    for (const setup::Target& target : setup::targets(registry.makeAdapters(configuration).adapters, only)) {
        result.push_back(SetupTarget{target.name, filePath(target.location()), target.setupNote()});
    }
    return result;
}

std::vector<setup::Outcome> install(const Configuration& configuration, const sys::Url& relay,
                                    const std::optional<HarnessID>& only, const AdapterRegistry& registry,
                                    const std::shared_ptr<const Clock>& clock) {
    const std::vector<setup::Target> targets =
        setup::targets(registry.makeAdapters(configuration).adapters, only);
    // Stays none when the backups folder cannot be had. That is logged, and set-up goes on with
    // none passed along.
    std::optional<sys::Url> backups;
    try {
        backups = setup::backupsFolder(configuration);
    } catch (const std::exception& error) {
        sys::Log("settings").warning("No backups folder for set-up: {}", error.what());
    }
    return setup::install(targets, relay, backups, clock);
}

std::map<HarnessID, std::string> applyOptionChoices(
    const std::map<HarnessID, hooks::IntegrationOption>& options, const std::map<HarnessID, bool>& choices,
    std::stop_token stop) {
    std::map<HarnessID, std::string> errors;
    for (const auto& [harness, wanted] : choices) {
        const auto found = options.find(harness);
        if (found == options.end() || !found->second.canChange) continue;
        const hooks::IntegrationOption& option = found->second;
        // Being in the wanted state is not enough: an option that is on but outdated, with true
        // wanted, is set again so that it is brought up to date. Only on and current, or off and
        // current, is left alone when it matches the choice.
        if (wanted == option.isOn && option.status == GeneratedIntegrationStatus::current) continue;
        if (!option.setEnabled) continue;
        try {
            option.setEnabled(wanted, stop);
        } catch (const Error& error) {
            // A failure is noted under its harness and the loop goes on, so one refused change
            // does not hold back the later ones. Error has its own handler because its text comes
            // from description().
            errors[harness] = error.description();
        } catch (const std::exception& error) {
            errors[harness] = error.what();
        }
    }
    return errors;
}

RepairFacts diagnoseRepair(const Configuration& configuration, const AdapterRegistry& registry,
                           std::stop_token stop, const Clock& clock,
                           hooks::IntegrationRepairs::Seconds limit) {
    RepairFacts facts;
    // Guards `facts`, which all the check threads write. `checks` is declared after both, so if an
    // exception leaves this function the threads are joined before the data they refer to is
    // destroyed.
    std::mutex mutex;
    std::vector<std::jthread> checks;
    for (const auto& adapter : registry.makeAdapters(configuration).adapters) {
        if (!hooks::adopted<hooks::IntegrationRepairing>(adapter)) continue;
        // `adapter` is captured by value because the loop variable moves on while the thread runs;
        // the rest is captured by reference and relies on the join below. The checks overlap, so
        // three that take 4 seconds each need about 4 in all, not 12.
        checks.emplace_back([&, adapter] {
            const HarnessID harness = adapter->identity().id;
            std::optional<std::vector<hooks::IntegrationRepair>> repairs;
            try {
                repairs = hooks::IntegrationRepairs::firstOf(
                    limit,
                    [adapter](std::stop_token token) {
                        return hooks::adopted<hooks::IntegrationRepairing>(adapter)->integrationRepairs(
                            token);
                    },
                    clock, stop);
            } catch (const std::exception& error) {
                sys::Log("settings")
                    .warning("The repair check of {} failed: {}", harness.rawValue, error.what());
                // An empty list marks a failed check as having no repairs to offer; leaving it
                // none would count it as timed out below. The exception must be caught in here,
                // since one that escapes a thread's function ends the program.
                repairs.emplace();
            }
            // Locked only once the check is over, so a slow harness does not hold up the others.
            // None means timed out, a filled list is kept, and an empty one leaves no trace in the
            // facts.
            const std::lock_guard lock(mutex);
            if (!repairs) {
                facts.timedOut.insert(harness);
            } else if (!repairs->empty()) {
                facts.repairs[harness] = std::move(*repairs);
            }
        });
    }
    // Destroying a jthread joins it, so every check has written its result before `facts` is
    // returned. Without this the return value could be formed while threads still write to it.
    checks.clear();
    return facts;
}

}  // namespace glim::app::SettingsDiagnostics
