/*
 * Supplies configurable harness adapters for testing setup without a real harness. TestAdapter
 * fills in the common part, and each subclass adds one integration interface whose methods answer
 * from public fields, so a test sets a field and the next call reflects it. The repairing adapter
 * builds on the plugin adapter and hands its repairs to a function supplied by the test. The paths
 * given to the constructors decide where the setup code under test is pointed, so tests should
 * pass temporary locations.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimTesting/StubAdapter.hpp"

// Small adapters of each integration kind, configured through public fields, for the setup
// machinery's tests.
namespace glim::hooks::fakes {

// One id serves as both the harness's and the sprite variant's, so two identities with different
// ids differ in both.
inline HarnessIdentity testIdentity(const std::string& id, const std::string& name) {
    return HarnessIdentity{HarnessID{id}, name, SpriteVariantID{id}, "#000000"};
}

// A harness adapter that observes nothing; the integration interfaces come from the subclasses.
class TestAdapter : public glim::testing::StubAdapter {
public:
    using StubAdapter::StubAdapter;

    AdapterCapabilities capabilities() const override { return {}; }
};

// Hook entries for two events in a settings file, with presence paths.
class TestHooksAdapter : public TestAdapter,
                         public HookConfigurableAdapter,
                         public HarnessPresenceDetectable {
public:
    // Inside the initializers the names mean the parameters, not the fields they share a name
    // with, so each move empties only the constructor's own copy.
    TestHooksAdapter(HarnessIdentity identity, std::string settingsPath, std::string stateDirectory)
        : TestAdapter(std::move(identity)),
          settingsPath(std::move(settingsPath)),
          stateDirectory(std::move(stateDirectory)) {}

    sys::Url hookSettingsURL() const override { return fileLocation(settingsPath); }
    // The entries are built anew on each call from the current fields. With a state directory of
    // /tmp/s they refer to /tmp/s/test.spool and /tmp/s/test.sock; neither file is created here.
    nlohmann::ordered_json hookSettings(const sys::Url& relay) const override {
        return HookInstaller::hookEntries(relay, fileLocation(stateDirectory + "/test.spool"),
                                          fileLocation(stateDirectory + "/test.sock"), {"SessionStart"},
                                          "PermissionRequest", std::nullopt, ObservedEntries::asynchronous,
                                          HookEntryStyle::shellCommand, layout);
    }
    bool answersLive() const override { return true; }
    std::optional<HookTrustState> hookTrust() const override { return trust; }
    std::optional<HookTrustGuide> hookTrustGuide() const override { return guide; }
    HookConfigLayout hookConfigLayout() const override { return layout; }
    std::optional<std::string> setupNote() const override { return note; }
    std::vector<sys::Url> presencePaths() const override { return presence; }

    std::string settingsPath;
    std::string stateDirectory;
    // Used both to build the entries and to answer hookConfigLayout, so the two agree even after a
    // test changes it.
    HookConfigLayout layout = HookConfigLayout::standard();
    // Absent by default, which reports no trust state at all; a test sets it, and the guide below,
    // to act as a harness that asks for trust.
    std::optional<HookTrustState> trust{};
    std::optional<HookTrustGuide> guide{};
    std::optional<std::string> note{};
    // On this computer unless a test says otherwise: the root is always there.
    std::vector<sys::Url> presence{fileLocation("/")};
};

// One generated extension file; `source` absent makes extensionSource throw.
class TestExtensionAdapter : public TestAdapter, public ExtensionInstallableAdapter {
public:
    TestExtensionAdapter(HarnessIdentity identity, std::string extensionPath)
        : TestAdapter(std::move(identity)), extensionPath(std::move(extensionPath)) {}

    sys::Url extensionURL() const override { return fileLocation(extensionPath); }
    std::string extensionSource() const override {
        // A test reaches this by resetting `source`; an empty string is still a source and is
        // returned as it is.
        if (!source) throw AdapterError::io("The extension cannot be generated without its spool.");
        return *source;
    }

    std::string extensionPath;
    // Set from the start, so the adapter can be installed without further configuration.
    std::optional<std::string> source = std::string("export default function () {}\n");
};

// A plugin of a manifest and one shim; `failFiles` makes pluginFiles throw.
class TestPluginAdapter : public TestAdapter, public PluginInstallableAdapter {
public:
    TestPluginAdapter(HarnessIdentity identity, std::string pluginDirectory)
        : TestAdapter(std::move(identity)), pluginDirectory(std::move(pluginDirectory)) {}

    sys::Url pluginDirectoryURL() const override { return fileLocation(pluginDirectory); }
    std::vector<PluginFile> pluginFiles(const sys::Url& relay) const override {
        // Checked first, so a failing adapter yields no files at all, not a partial list.
        if (failFiles) throw AdapterError::io("The plugin cannot be generated without its spool.");
        // Only the manifest depends on `relay`; the shim's text is fixed, and it exits 0 without
        // reading its input.
        return {PluginInstaller::manifestFile(relay, 1),
                PluginFile{"hooks/relay.sh", "#!/bin/sh\nexit 0\n", true}};
    }
    std::string pluginSummary() const override {
        return "Installs the test plugin into " + pluginDirectory + ".";
    }
    std::optional<HookTrustState> pluginTrust() const override { return std::nullopt; }
    // The text in `disabled` is passed on as the setup note; while it is absent there is no note.
    std::optional<std::string> setupNote() const override { return disabled; }

    std::string pluginDirectory;
    bool failFiles = false;
    std::optional<std::string> disabled{};
};

// Repairs from a function, which may block; with a plugin, like a harness that can switch it off.
class TestRepairingAdapter : public TestPluginAdapter, public IntegrationRepairing {
public:
    using Repairs = std::function<std::vector<IntegrationRepair>(std::stop_token)>;

    TestRepairingAdapter(HarnessIdentity identity, std::string pluginDirectory, Repairs repairs)
        : TestPluginAdapter(std::move(identity), std::move(pluginDirectory)), repairs(std::move(repairs)) {}

    std::vector<IntegrationRepair> integrationRepairs(std::stop_token stopToken) override {
        // Runs on the caller's thread, so a function that blocks holds up the caller until it
        // returns. An empty function would throw std::bad_function_call, so a test must supply
        // one.
        return repairs(stopToken);
    }

    Repairs repairs;
};

}  // namespace glim::hooks::fakes
