/*
 * Checks how an adapter is asked for its optional interfaces, and how a single repair or option
 * behaves by itself. adopted turns a shared adapter pointer into a shared pointer to one
 * interface, or null when the adapter does not derive from it. That pointer is an owner like any
 * other, so callers may keep it after dropping the adapter. Manual and performable repairs go
 * through the same perform call and differ in whether it throws.
 */
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"

namespace glim::hooks {
namespace {

using fakes::TestAdapter;
using fakes::TestExtensionAdapter;
using fakes::TestHooksAdapter;
using fakes::testIdentity;
using fakes::TestRepairingAdapter;

template <class Protocol>
bool adopts(const std::shared_ptr<HarnessAdapter>& adapter) {
    return adopted<Protocol>(adapter) != nullptr;
}

TEST(IntegrationProtocols, AdoptedFindsExactlyTheInterfacesAnAdapterDerivesFrom) {
    const std::shared_ptr<HarnessAdapter> plain =
        std::make_shared<TestAdapter>(testIdentity("plain", "Plain"));
    // These adapters are only asked for their interfaces, so the paths need not exist.
    const std::shared_ptr<HarnessAdapter> hooks = std::make_shared<TestHooksAdapter>(
        testIdentity("hooks", "Hooks"), "/nowhere/settings.json", "/nowhere");
    const std::shared_ptr<HarnessAdapter> extension =
        std::make_shared<TestExtensionAdapter>(testIdentity("ext", "Ext"), "/nowhere/ext.ts");
    const std::shared_ptr<HarnessAdapter> repairing = std::make_shared<TestRepairingAdapter>(
        testIdentity("rep", "Rep"), "/nowhere/plugin",
        [](std::stop_token) { return std::vector<IntegrationRepair>{}; });

    struct Case {
        const char* name;
        std::shared_ptr<HarnessAdapter> adapter;
        // In the order of the checks in the loop below. A new interface needs a column here, a
        // value in each row and a check there.
        bool hooks, extension, plugin, presence, optIn, option, repairs;
    };
    // One adapter can offer several interfaces: the hooks adapter also detects presence, and the
    // repairing one is a plugin adapter as well.
    const Case cases[] = {
        {"plain", plain, false, false, false, false, false, false, false},
        {"hooks", hooks, true, false, false, true, false, false, false},
        {"extension", extension, false, true, false, false, false, false, false},
        {"repairing plugin", repairing, false, false, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adopts<HookConfigurableAdapter>(c.adapter), c.hooks);
        EXPECT_EQ(adopts<ExtensionInstallableAdapter>(c.adapter), c.extension);
        EXPECT_EQ(adopts<PluginInstallableAdapter>(c.adapter), c.plugin);
        EXPECT_EQ(adopts<HarnessPresenceDetectable>(c.adapter), c.presence);
        EXPECT_EQ(adopts<ApprovalOptInAdapter>(c.adapter), c.optIn);
        EXPECT_EQ(adopts<IntegrationOptionProviding>(c.adapter), c.option);
        EXPECT_EQ(adopts<IntegrationRepairing>(c.adapter), c.repairs);
    }
    // A null adapter gives a null interface, so callers need no check of their own before asking.
    EXPECT_EQ(adopted<HookConfigurableAdapter>(nullptr), nullptr);
}

TEST(IntegrationProtocols, AnAdoptedInterfaceKeepsTheAdapterAlive) {
    auto adapter =
        std::make_shared<TestHooksAdapter>(testIdentity("hooks", "Hooks"), "/h/settings.json", "/h");
    // Watches the adapter without owning it, so the test can tell when the last owner is gone.
    const std::weak_ptr<TestHooksAdapter> watcher = adapter;
    std::shared_ptr<HookConfigurableAdapter> hooks = adopted<HookConfigurableAdapter>(adapter);
    adapter.reset();
    // Only the interface pointer can be holding the adapter now. The assertion stops the test
    // before the next line would use a destroyed object.
    ASSERT_FALSE(watcher.expired());
    EXPECT_EQ(hooks->hookSettingsURL().path, "/h/settings.json");
    hooks.reset();
    // With the interface pointer gone the adapter must be gone too, so adopted has left no further
    // owner behind.
    EXPECT_TRUE(watcher.expired());
}

TEST(IntegrationRepair, AManualRepairFailsWithItsActionAndAPerformableOneRuns) {
    const IntegrationRepair manual =
        IntegrationRepair::manual("test.enable-plugin", "The plugin is off.", "Switch the plugin on.");
    EXPECT_FALSE(manual.isPerformable);
    try {
        // An empty stop token is valid and never reports a stop, so the repair runs without a way
        // to cancel it.
        manual.perform({});
        FAIL() << "a manual repair must not succeed";
    } catch (const AdapterError& error) {
        // The error must carry the action and not the problem, since its text tells the user what
        // to do.
        EXPECT_EQ(error.errorCase(),
                  AdapterError::Case(AdapterError::SetupRequired{"Switch the plugin on."}));
    }

    bool ran = false;
    const IntegrationRepair performable = IntegrationRepair::performable(
        "test.rewrite", "The file is stale.", "Rewrite it.", [&ran](std::stop_token) { ran = true; });
    // perform runs the work before it returns, so the flag can be read straight after the call.
    EXPECT_TRUE(performable.isPerformable);
    performable.perform({});
    EXPECT_TRUE(ran);
}

TEST(IntegrationOption, NeedsInstallationUnlessCurrent) {
    IntegrationOption option{.title = "Answer questions here", .installationTitle = "Launcher"};
    for (const auto& [status, needs] : {std::pair{GeneratedIntegrationStatus::missing, true},
                                        std::pair{GeneratedIntegrationStatus::current, false},
                                        std::pair{GeneratedIntegrationStatus::outdated, true}}) {
        // Only the status changes between rounds, so the answer cannot come from the titles.
        option.status = status;
        EXPECT_EQ(option.needsInstallation(), needs) << toString(status);
    }
}

}  // namespace
}  // namespace glim::hooks
