#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimHookTransport/Setup/GeneratedIntegrationStatus.hpp"
#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

// The one place that knows, for every harness adapter, where the relay must be wired in and whether
// it is: it turns adapters into setup targets, audits each against what this launch would write,
// installs them with backups, and sums up whether the harness's sessions can be seen at all. It works
// only through the integration interfaces and the three installers, keeps no state between calls and
// never throws to its callers: every target ends in an entry or an outcome.
namespace glim::hooks::IntegrationSetup {

// One thing to set up: an adapter through one of the wiring interfaces it adopts.
struct Target {
    struct Hooks {
        std::shared_ptr<HookConfigurableAdapter> adapter;
        bool operator==(const Hooks&) const = default;
    };
    struct Extension {
        std::shared_ptr<ExtensionInstallableAdapter> adapter;
        bool operator==(const Extension&) const = default;
    };
    struct Plugin {
        std::shared_ptr<PluginInstallableAdapter> adapter;
        bool operator==(const Plugin&) const = default;
    };
    using Kind = std::variant<Hooks, Extension, Plugin>;

    HarnessID id{};
    std::string name{};
    Kind kind;

    // The adapter's setupNote for hooks, its pluginSummary for a plugin, none for an extension.
    std::optional<std::string> setupNote() const;
    // Whether the note tells what to do once installed (hooks), so is said only after an install
    // that succeeded, rather than what is about to be installed (a plugin's summary).
    bool noteFollowsSetup() const;
    // The settings file, the extension file or the plugin directory.
    sys::Url location() const;

    bool operator==(const Target&) const = default;
};

// What is wrong with the relay path a harness's configuration names.
struct RelayProblem {
    // No executable file is at the recorded path any more.
    struct Missing {
        std::string installed;
        bool operator==(const Missing&) const = default;
    };
    // An executable is there, but it is not this launch's relay.
    struct Moved {
        std::string installed;
        bool operator==(const Moved&) const = default;
    };

    std::variant<Missing, Moved> value;

    bool operator==(const RelayProblem&) const = default;
};

// The audit of one target.
struct AuditEntry {
    HarnessID id{};
    std::string name{};
    // The file path of the target's location.
    std::string path{};
    GeneratedIntegrationStatus status = GeneratedIntegrationStatus::missing;
    // The relay path the harness's configuration records: from the hook entries or the plugin's
    // manifest; none for extensions.
    std::optional<std::string> installedRelay{};
    // Set when installedRelay is not this launch's relay.
    std::optional<RelayProblem> relayProblem{};
    // Hooks: hookTrust; plugin: pluginTrust; extension: none.
    std::optional<HookTrustState> trust{};
    bool isExtension = false;
    // Plugin only: how to switch the plugin on, while the harness has it switched off.
    std::optional<std::string> disabled{};
    bool isPlugin = false;
    // Hooks only: why install would leave the settings file as it is (HookInstaller::refusal).
    std::optional<std::string> refusal{};

    bool operator==(const AuditEntry&) const = default;
};

// The result of installing one target.
struct Outcome {
    struct Installed {
        // What was written, and the backup of what was there before.
        std::string path;
        std::optional<std::string> backup;
        bool operator==(const Installed&) const = default;
    };
    struct Failed {
        std::string text;
        // The harness's file that could not be read as settings, and so was left as it is.
        std::optional<std::string> unreadFile{};
        bool operator==(const Failed&) const = default;
    };
    using Result = std::variant<Installed, Failed>;

    HarnessID id{};
    std::string name{};
    Result result;
    // Read after a successful install (hookTrust or pluginTrust); none for extensions and failures.
    std::optional<HookTrustState> trust{};
    bool isExtension = false;
    bool isPlugin = false;

    bool succeeded() const { return std::holds_alternative<Installed>(result); }

    bool operator==(const Outcome&) const = default;
};

// Why the application cannot see a harness's sessions.
struct BlindReason {
    // The harness calls a relay path where no executable exists.
    struct RelayMissing {
        std::string installed;
        bool operator==(const RelayMissing&) const = default;
    };
    // The harness has not approved the installed hooks; the trust state's text.
    struct Untrusted {
        std::string text;
        bool operator==(const Untrusted&) const = default;
    };
    // The harness has the integration switched off; the text says how to switch it on.
    struct DisabledInHarness {
        std::string text;
        bool operator==(const DisabledInHarness&) const = default;
    };
    // Nothing is installed.
    struct NotHooked {
        bool operator==(const NotHooked&) const = default;
    };

    std::variant<RelayMissing, Untrusted, DisabledInHarness, NotHooked> value;

    bool operator==(const BlindReason&) const = default;
};

// Whether the application can see a harness's sessions.
struct Watch {
    struct Blind {
        BlindReason reason;
        bool operator==(const Blind&) const = default;
    };
    struct Watched {
        bool operator==(const Watched&) const = default;
    };
    // Seen, but the wiring is stale and should be reinstalled.
    struct NeedsRepair {
        bool operator==(const NeedsRepair&) const = default;
    };

    std::variant<Blind, Watched, NeedsRepair> value;

    bool isWatched() const { return std::holds_alternative<Watched>(value); }

    bool operator==(const Watch&) const = default;
};

// For each adapter in order (only the one whose identifier is `only`, when given), a target for each
// wiring interface it adopts, in the order hooks, extension, plugin.
std::vector<Target> targets(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                            const std::optional<HarnessID>& only = std::nullopt);

// One entry per target, in order, against what this launch's `relay` would write. An adapter
// method that throws makes its target missing.
std::vector<AuditEntry> audit(const std::vector<Target>& targets, const sys::Url& relay);

// Installs every target in order, with `relay`; one outcome per target, failures included. Plugin
// targets need `backupsFolder` and fail with "no backups folder was given, so nothing was written"
// without one; hooks and extensions are installed either way. Without a home folder every target
// fails with homeFolderProblem's sentence and nothing is written. Backups are named by `clock`'s time.
std::vector<Outcome> install(const std::vector<Target>& targets, const sys::Url& relay,
                             const std::optional<sys::Url>& backupsFolder,
                             const std::shared_ptr<const Clock>& clock = Clock::system());

// The verdict of one entry: the first rule that applies of missing (blind: not hooked), a missing
// relay (blind), switched off in the harness (blind), outdated (needs repair), hooks awaiting review
// (blind: untrusted), else watched.
Watch watchEntry(const AuditEntry& entry);
// The verdict of one harness's entries: the first blind entry, else needs repair when any entry
// does, else watched; none for no entries.
std::optional<Watch> watch(const std::vector<AuditEntry>& entries);

// Whether something exists at one of the adapter's presence paths; none when it cannot tell.
std::optional<bool> isHarnessPresent(const std::shared_ptr<HarnessAdapter>& adapter);

// The "backups" directory inside the configuration's state directory, where installs put the
// previous plugin directories. Throws sys::SystemError only when the state directory is relative
// and the current directory cannot be read.
sys::Url backupsFolder(const Configuration& configuration);

}  // namespace glim::hooks::IntegrationSetup
