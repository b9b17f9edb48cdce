#include "GlimHookTransport/Setup/IntegrationSetup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim::hooks::IntegrationSetup {

namespace {

template <class... Cases>
struct Visitor : Cases... {
    using Cases::operator()...;
};

constexpr const char* noBackupsFolder = "no backups folder was given, so nothing was written";

using glim::filePath;

std::optional<std::string> filePath(const std::optional<sys::Url>& url) {
    if (!url) return std::nullopt;
    return filePath(*url);
}

std::optional<RelayProblem> relayProblem(const std::optional<std::string>& installed, const sys::Url& relay) {
    if (!installed || *installed == sys::standardizePath(filePath(relay))) return std::nullopt;
    if (sys::isExecutableFile(*installed)) return RelayProblem{RelayProblem::Moved{*installed}};
    return RelayProblem{RelayProblem::Missing{*installed}};
}

AuditEntry entryFor(const Target& target) {
    AuditEntry entry{.id = target.id, .name = target.name, .path = filePath(target.location())};
    entry.isExtension = std::holds_alternative<Target::Extension>(target.kind);
    entry.isPlugin = std::holds_alternative<Target::Plugin>(target.kind);
    return entry;
}

// Fills `entry` step by step, so that what was read before an adapter method threw stays.
void auditInto(AuditEntry& entry, const Target& target, const sys::Url& relay) {
    std::visit(Visitor{
                   [&](const Target::Hooks& hooks) {
                       const HookConfigLayout layout = hooks.adapter->hookConfigLayout();
                       const sys::Url settings = hooks.adapter->hookSettingsURL();
                       entry.trust = hooks.adapter->hookTrust();
                       entry.installedRelay = HookInstaller::installedRelay(settings, layout.eventsPath);
                       entry.refusal = HookInstaller::refusal(settings, layout);
                       entry.status =
                           HookInstaller::status(hooks.adapter->hookSettings(relay), settings, layout);
                   },
                   [&](const Target::Extension& extension) {
                       entry.status = ExtensionInstaller::status(extension.adapter->extensionSource(),
                                                                 extension.adapter->extensionURL());
                   },
                   [&](const Target::Plugin& plugin) {
                       const sys::Url directory = plugin.adapter->pluginDirectoryURL();
                       entry.trust = plugin.adapter->pluginTrust();
                       entry.disabled = plugin.adapter->setupNote();
                       entry.status = PluginInstaller::status(plugin.adapter->pluginFiles(relay), directory);
                       if (entry.status != GeneratedIntegrationStatus::missing)
                           entry.installedRelay = PluginInstaller::installedRelay(directory);
                   },
               },
               target.kind);
}

Outcome::Installed installOne(const Target& target, const sys::Url& relay,
                              const std::optional<sys::Url>& backups,
                              const std::shared_ptr<const Clock>& clock,
                              std::optional<HookTrustState>& trust) {
    return std::visit(
        Visitor{
            [&](const Target::Hooks& hooks) {
                const InstalledFile written = HookInstaller::install(
                    hooks.adapter->hookSettings(relay), hooks.adapter->hookSettingsURL(),
                    hooks.adapter->hookConfigLayout(), clock->now());
                trust = hooks.adapter->hookTrust();
                return Outcome::Installed{filePath(written.file), filePath(written.backup)};
            },
            [&](const Target::Extension& extension) {
                const InstalledFile written = ExtensionInstaller::install(
                    extension.adapter->extensionSource(), extension.adapter->extensionURL(), clock->now());
                return Outcome::Installed{filePath(written.file), filePath(written.backup)};
            },
            [&](const Target::Plugin& plugin) {
                if (!backups) throw Error(noBackupsFolder);
                const InstalledPlugin written = PluginInstaller::install(
                    plugin.adapter->pluginFiles(relay), plugin.adapter->pluginDirectoryURL(), *backups,
                    PluginInstaller::Steps{.clock = clock});
                trust = plugin.adapter->pluginTrust();
                return Outcome::Installed{filePath(written.directory), filePath(written.backup)};
            },
        },
        target.kind);
}

}  // namespace

std::optional<std::string> Target::setupNote() const {
    return std::visit(Visitor{
                          [](const Hooks& hooks) { return hooks.adapter->setupNote(); },
                          [](const Extension&) { return std::optional<std::string>(); },
                          [](const Plugin& plugin) { return std::optional(plugin.adapter->pluginSummary()); },
                      },
                      kind);
}

bool Target::noteFollowsSetup() const {
    return std::holds_alternative<Hooks>(kind);
}

sys::Url Target::location() const {
    return std::visit(Visitor{
                          [](const Hooks& hooks) { return hooks.adapter->hookSettingsURL(); },
                          [](const Extension& extension) { return extension.adapter->extensionURL(); },
                          [](const Plugin& plugin) { return plugin.adapter->pluginDirectoryURL(); },
                      },
                      kind);
}

std::vector<Target> targets(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                            const std::optional<HarnessID>& only) {
    std::vector<Target> result;
    for (const std::shared_ptr<HarnessAdapter>& adapter : adapters) {
        if (!adapter) continue;
        const HarnessIdentity identity = adapter->identity();
        if (only && identity.id != *only) continue;
        if (auto hooks = adopted<HookConfigurableAdapter>(adapter))
            result.push_back({identity.id, identity.displayName, Target::Hooks{std::move(hooks)}});
        if (auto extension = adopted<ExtensionInstallableAdapter>(adapter))
            result.push_back({identity.id, identity.displayName, Target::Extension{std::move(extension)}});
        if (auto plugin = adopted<PluginInstallableAdapter>(adapter))
            result.push_back({identity.id, identity.displayName, Target::Plugin{std::move(plugin)}});
    }
    return result;
}

std::vector<AuditEntry> audit(const std::vector<Target>& targets, const sys::Url& relay) {
    std::vector<AuditEntry> entries;
    entries.reserve(targets.size());
    for (const Target& target : targets) {
        AuditEntry entry = entryFor(target);
        try {
            auditInto(entry, target, relay);
        } catch (...) {
            // What cannot be generated now cannot be there.
            entry.status = GeneratedIntegrationStatus::missing;
        }
        entry.relayProblem = relayProblem(entry.installedRelay, relay);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<Outcome> install(const std::vector<Target>& targets, const sys::Url& relay,
                             const std::optional<sys::Url>& backupsFolder,
                             const std::shared_ptr<const Clock>& clock) {
    std::vector<Outcome> outcomes;
    outcomes.reserve(targets.size());
    const std::optional<std::string> withoutHome = homeFolderProblem();
    for (const Target& target : targets) {
        Outcome outcome{.id = target.id, .name = target.name, .result = Outcome::Failed{}};
        outcome.isExtension = std::holds_alternative<Target::Extension>(target.kind);
        outcome.isPlugin = std::holds_alternative<Target::Plugin>(target.kind);
        if (withoutHome) {
            outcome.result = Outcome::Failed{*withoutHome};
            outcomes.push_back(std::move(outcome));
            continue;
        }
        try {
            std::optional<HookTrustState> trust;
            outcome.result = installOne(target, relay, backupsFolder, clock, trust);
            outcome.trust = std::move(trust);
        } catch (const HookInstaller::InvalidSettings& invalid) {
            outcome.result = Outcome::Failed{invalid.description(), invalid.path()};
            outcome.trust = std::nullopt;
        } catch (const HookInstaller::UnreadableSettings& unreadable) {
            outcome.result = Outcome::Failed{unreadable.description(), unreadable.path()};
            outcome.trust = std::nullopt;
        } catch (...) {
            outcome.result = Outcome::Failed{IntegrationRepairs::describe(std::current_exception())};
            outcome.trust = std::nullopt;
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

Watch watchEntry(const AuditEntry& entry) {
    if (entry.status == GeneratedIntegrationStatus::missing)
        return Watch{Watch::Blind{BlindReason{BlindReason::NotHooked{}}}};
    if (entry.relayProblem) {
        if (const auto* missing = std::get_if<RelayProblem::Missing>(&entry.relayProblem->value))
            return Watch{Watch::Blind{BlindReason{BlindReason::RelayMissing{missing->installed}}}};
    }
    if (entry.disabled)
        return Watch{Watch::Blind{BlindReason{BlindReason::DisabledInHarness{*entry.disabled}}}};
    if (entry.status == GeneratedIntegrationStatus::outdated) return Watch{Watch::NeedsRepair{}};
    if (entry.trust) {
        if (const auto* review = std::get_if<HookTrustReviewRequired>(&*entry.trust))
            return Watch{Watch::Blind{BlindReason{BlindReason::Untrusted{review->text}}}};
    }
    return Watch{Watch::Watched{}};
}

std::optional<Watch> watch(const std::vector<AuditEntry>& entries) {
    if (entries.empty()) return std::nullopt;
    bool needsRepair = false;
    for (const AuditEntry& entry : entries) {
        Watch verdict = watchEntry(entry);
        if (std::holds_alternative<Watch::Blind>(verdict.value)) return verdict;
        needsRepair = needsRepair || std::holds_alternative<Watch::NeedsRepair>(verdict.value);
    }
    return needsRepair ? Watch{Watch::NeedsRepair{}} : Watch{Watch::Watched{}};
}

std::optional<bool> isHarnessPresent(const std::shared_ptr<HarnessAdapter>& adapter) {
    const std::shared_ptr<HarnessPresenceDetectable> presence = adopted<HarnessPresenceDetectable>(adapter);
    if (!presence) return std::nullopt;
    for (const sys::Url& place : presence->presencePaths()) {
        if (sys::existsThroughLinks(filePath(place))) return true;
    }
    return false;
}

sys::Url backupsFolder(const Configuration& configuration) {
    return fileLocation(appendingPathComponent(filePath(configuration.stateDirectory()), "backups"));
}

}  // namespace glim::hooks::IntegrationSetup
