#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimHookTransport/Setup/ApprovalOptIn.hpp"
#include "GlimHookTransport/Setup/HookConfigLayout.hpp"
#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimHookTransport/Setup/IntegrationOption.hpp"
#include "GlimHookTransport/Setup/IntegrationRepair.hpp"
#include "GlimHookTransport/Setup/PluginFile.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Url/Url.hpp"

// The whole contract between the harness adapters and the integration code: small interfaces an
// adapter class derives from beside HarnessAdapter, each for one way its harness is wired in or one
// optional capability. Nothing asks an adapter what it is; the setup code asks each adapter for each
// interface through adopted(). The getters are read afresh on every use, so they reflect the
// harness's files at the moment of the call; they may be called from any thread and must not block
// for long.
namespace glim::hooks {

// Relay hook entries in a settings JSON file.
class HookConfigurableAdapter {
public:
    virtual ~HookConfigurableAdapter() = default;

    // The settings file that receives the relay hook entries.
    virtual sys::Url hookSettingsURL() const = 0;
    // The settings additions that route the harness's hooks through `relay`: the hook entries and
    // any other top-level keys (a wrapped status line). Audit compares the file with it; install
    // merges it in. Does not throw.
    virtual nlohmann::ordered_json hookSettings(const sys::Url& relay) const = 0;
    // Whether the hook source runs a decision server, so blocking requests can be answered here.
    virtual bool answersLive() const = 0;
    // None for a harness without a review of its hooks.
    virtual std::optional<HookTrustState> hookTrust() const = 0;
    virtual std::optional<HookTrustGuide> hookTrustGuide() const = 0;
    virtual HookConfigLayout hookConfigLayout() const = 0;
    // A sentence shown with the setup step, when there is something to add.
    virtual std::optional<std::string> setupNote() const = 0;
};

// One generated extension source file.
class ExtensionInstallableAdapter {
public:
    virtual ~ExtensionInstallableAdapter() = default;

    virtual sys::Url extensionURL() const = 0;
    // The complete source. Throws glim::Error when it cannot be generated now: the audit then
    // counts the extension missing and install reports the error.
    virtual std::string extensionSource() const = 0;
};

// A generated plugin directory.
class PluginInstallableAdapter {
public:
    virtual ~PluginInstallableAdapter() = default;

    // The plugin's own directory; its parent is the harness's folder of plugins.
    virtual sys::Url pluginDirectoryURL() const = 0;
    // Every generated file, paths relative to the plugin directory: at least the manifest
    // (PluginInstaller::manifestFile) and the relay shim. Throws glim::Error as extensionSource does.
    virtual std::vector<PluginFile> pluginFiles(const sys::Url& relay) const = 0;
    // What installing the plugin does, as a sentence: the plugin target's setup note.
    virtual std::string pluginSummary() const = 0;
    virtual std::optional<HookTrustState> pluginTrust() const = 0;
    // None while the harness has the plugin switched on; otherwise how to switch it on again, which
    // makes the harness blind.
    virtual std::optional<std::string> setupNote() const = 0;
};

// Whether the harness is installed or has run on this computer.
class HarnessPresenceDetectable {
public:
    virtual ~HarnessPresenceDetectable() = default;

    // Places whose existence shows it.
    virtual std::vector<sys::Url> presencePaths() const = 0;
};

// An opt-in to hold the harness's tool calls for approval.
class ApprovalOptInAdapter {
public:
    virtual ~ApprovalOptInAdapter() = default;

    virtual ApprovalOptIn approvalOptIn() const = 0;
};

// An optional integration shown in settings.
class IntegrationOptionProviding {
public:
    virtual ~IntegrationOptionProviding() = default;

    // The one optional integration the harness offers now, or none. May block on the harness;
    // gives up when the token fires. Does not throw.
    virtual std::optional<IntegrationOption> integrationOptions(std::stop_token stopToken) = 0;
};

// Repairs beyond reinstalling.
class IntegrationRepairing {
public:
    virtual ~IntegrationRepairing() = default;

    // The repairs that fit the harness's current state; empty when nothing is wrong. May block for
    // long: callers bound it (IntegrationRepairs::repairs) and may ask it to stop through the token.
    // Does not throw.
    virtual std::vector<IntegrationRepair> integrationRepairs(std::stop_token stopToken) = 0;
};

// Hooks heard through a hook source, whose decision socket (when it has one) the shell and the
// doctor check against the state folder.
class HookSourceOwning {
public:
    virtual ~HookSourceOwning() = default;

    virtual const HookSource& source() const = 0;
};

template <class Protocol>
concept IntegrationProtocol =
    std::same_as<Protocol, HookConfigurableAdapter> || std::same_as<Protocol, ExtensionInstallableAdapter> ||
    std::same_as<Protocol, PluginInstallableAdapter> || std::same_as<Protocol, HarnessPresenceDetectable> ||
    std::same_as<Protocol, ApprovalOptInAdapter> || std::same_as<Protocol, IntegrationOptionProviding> ||
    std::same_as<Protocol, IntegrationRepairing> || std::same_as<Protocol, HookSourceOwning>;

// The adapter as `Protocol` when its class adopts it, sharing the adapter's ownership; else null.
template <IntegrationProtocol Protocol>
std::shared_ptr<Protocol> adopted(const std::shared_ptr<HarnessAdapter>& adapter) {
    return std::dynamic_pointer_cast<Protocol>(adapter);
}

}  // namespace glim::hooks
