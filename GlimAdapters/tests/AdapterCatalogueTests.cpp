/*
 * Checks which identities the catalogue knows and in what order, how a registry turns entries into
 * adapters, and which hook dialect an identifier receives. The registry test uses a fake adapter
 * that keeps the environment its factory was given, so that it can be read back afterwards. Tests
 * that make real built-in adapters first point the home or state directory elsewhere, which also
 * makes the expected paths predictable.
 */
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "GlimHookTransport/Decision/AntigravityHookDialect.hpp"
#include "GlimHookTransport/Decision/SharedHookDialect.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

// Keeps what its factory was given.
class EnvironmentAdapter : public hooks::fakes::TestAdapter {
public:
    EnvironmentAdapter(HarnessIdentity identity, AdapterCatalogue::Environment environment)
        : TestAdapter(std::move(identity)), environment(std::move(environment)) {}

    AdapterCatalogue::Environment environment;
};

// The factory captures the identity by value because it outlives this call. It ignores the
// configuration, so two adapters of one entry can differ only in their environment.
AdapterCatalogue::Entry entryFor(HarnessIdentity identity) {
    return {identity, [identity](const Configuration&, const AdapterCatalogue::Environment& environment) {
                return std::make_shared<EnvironmentAdapter>(identity, environment);
            }};
}

std::vector<std::string> idsOf(const std::vector<HarnessIdentity>& identities) {
    std::vector<std::string> ids;
    for (const HarnessIdentity& identity : identities) ids.push_back(identity.id.rawValue);
    return ids;
}

TEST(AdapterCatalogue, TheFiveIdentitiesInRegistryOrder) {
    const std::vector<HarnessIdentity> expected = {
        {HarnessID{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d9765a"},
        {HarnessID{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"},
        {HarnessID{"pi"}, "pi", SpriteVariantID{"pi"}, "#8a6fc0"},
        {HarnessID{"zcode"}, "ZCode", SpriteVariantID{"zcode"}, "#4c7dd9"},
        {HarnessID{"antigravity"}, "Antigravity", SpriteVariantID{"antigravity"}, "#307145"},
    };
    // Vector equality compares position by position, so a changed order fails just as a changed
    // name or colour does.
    EXPECT_EQ(AdapterCatalogue::identities(), expected);
    EXPECT_EQ(AdapterCatalogue::recoveryHarnessNames(), "Claude Code, pi");
}

TEST(AdapterCatalogue, BuiltInHarnessesAreKnownIdentitiesInTheirOrder) {
    const std::vector<std::string> known = idsOf(AdapterCatalogue::identities());
    std::vector<HarnessIdentity> builtIn;
    for (const AdapterCatalogue::Entry& entry : AdapterCatalogue::builtIn()) {
        builtIn.push_back(entry.identity);
        EXPECT_TRUE(entry.make) << entry.identity.id.rawValue;
    }
    std::vector<std::string> ids = idsOf(builtIn);
    std::vector<std::string> inOrder;
    // Filters the known ids down to the built-in ones and expects the same list back. With known
    // a, b, c and built-in c, a, the filter gives a, c and the comparison fails. An unknown or
    // repeated built-in id fails too, because the filtered list comes out shorter.
    std::copy_if(known.begin(), known.end(), std::back_inserter(inOrder),
                 [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    EXPECT_EQ(ids, inOrder);
    // The default registry has to offer exactly the built-in entries, in the same order.
    EXPECT_EQ(idsOf(AdapterCatalogue::registry()->registeredIdentities()), ids);
}

TEST(AdapterCatalogue, PiIsBuiltInWithItsExtension) {
    glim::testing::ScopedEnvironment environment;
    // Set before the adapter is made, so the extension path expected below does not depend on who
    // runs the test.
    environment.isolateHome("/nonexistent-glim-home");
    for (const AdapterCatalogue::Entry& entry : AdapterCatalogue::builtIn()) {
        if (entry.identity != AdapterCatalogue::pi()) continue;
        const std::shared_ptr<HarnessAdapter> adapter = entry.make(Configuration{}, {});
        EXPECT_EQ(adapter->identity(), AdapterCatalogue::pi());
        // An ASSERT, since the next check dereferences the same result.
        ASSERT_TRUE(hooks::adopted<hooks::ExtensionInstallableAdapter>(adapter));
        EXPECT_EQ(hooks::adopted<hooks::ExtensionInstallableAdapter>(adapter)->extensionURL().path,
                  "/nonexistent-glim-home/.pi/agent/extensions/glim.ts");
        return;
    }
    // Reached only if no entry matched, so a missing entry fails the test instead of passing with
    // nothing checked.
    ADD_FAILURE() << "pi is not built in";
}

TEST(AdapterCatalogue, ARegistryKeepsTheEntriesOrderAndMakesAdaptersWithTheEnvironmentOfTheirMoment) {
    // Listed against the catalogue's order, where claude-code comes before codex, so a registry
    // that sorted its entries that way would fail.
    const std::vector<AdapterCatalogue::Entry> entries = {entryFor(AdapterCatalogue::codex()),
                                                          entryFor(AdapterCatalogue::claudeCode())};
    const std::unique_ptr<AdapterRegistry> registry = AdapterCatalogue::registry(entries);
    EXPECT_EQ(idsOf(registry->registeredIdentities()), (std::vector<std::string>{"codex", "claude-code"}));
    // The first registry is still alive here, so equal addresses would mean that both calls
    // returned one shared instance.
    EXPECT_NE(registry.get(), AdapterCatalogue::registry(entries).get());

    glim::testing::ScopedEnvironment environment;
    environment.set("CODEX_HOME", "/first");
    const AdapterRegistry::Built first = registry->makeAdapters(Configuration{});
    // Changed between two calls on the same registry: the first adapter must still hold the old
    // value and the second the new one, which shows that the environment is read at each
    // makeAdapters call and not when the registry is built.
    environment.set("CODEX_HOME", "/second");
    const AdapterRegistry::Built second = registry->makeAdapters(Configuration{});

    ASSERT_EQ(first.adapters.size(), 2u);
    ASSERT_EQ(second.adapters.size(), 2u);
    EXPECT_NE(first.adapters[0], second.adapters[0]);
    // Index 0 is codex, by the entry order above. A missing variable makes `at` throw, which also
    // fails the test.
    EXPECT_EQ(std::dynamic_pointer_cast<EnvironmentAdapter>(first.adapters[0])->environment.at("CODEX_HOME"),
              "/first");
    EXPECT_EQ(std::dynamic_pointer_cast<EnvironmentAdapter>(second.adapters[0])->environment.at("CODEX_HOME"),
              "/second");

    Configuration onlyClaude;
    // Disabling one id must remove that adapter alone and leave the other entry in place.
    onlyClaude.disabledAdapters = {"codex"};
    const AdapterRegistry::Built enabled = registry->makeAdapters(onlyClaude);
    ASSERT_EQ(enabled.adapters.size(), 1u);
    EXPECT_EQ(enabled.adapters[0]->identity().id, HarnessID{"claude-code"});
}

TEST(AdapterCatalogue, TheRelaySpeaksAntigravitysDialectOnlyForItsExactIdentifier) {
    const hooks::HookDialect& antigravity = AdapterCatalogue::hookDialect("antigravity");
    EXPECT_NE(dynamic_cast<const hooks::AntigravityHookDialect*>(&antigravity), nullptr);
    EXPECT_EQ(antigravity.decisionTimeout(), 90.0);
    // Near misses in case and trailing space, another known id and the empty string must all fall
    // back to the shared dialect, which states no timeout of its own.
    for (const char* other : {"Antigravity", "antigravity ", "claude-code", ""}) {
        SCOPED_TRACE(other);
        const hooks::HookDialect& shared = AdapterCatalogue::hookDialect(other);
        EXPECT_NE(dynamic_cast<const hooks::SharedHookDialect*>(&shared), nullptr);
        EXPECT_EQ(shared.decisionTimeout(), std::nullopt);
    }
}

TEST(AdapterCatalogue, AntigravityIsBuiltInWithItsOwnIdentity) {
    // Kept in a variable because `found` points into it, and because begin and end must come from
    // the same vector.
    const std::vector<AdapterCatalogue::Entry> entries = AdapterCatalogue::builtIn();
    const auto found = std::find_if(entries.begin(), entries.end(), [](const AdapterCatalogue::Entry& entry) {
        return entry.identity == AdapterCatalogue::antigravity();
    });
    ASSERT_NE(found, entries.end());
    // Declared before the adapter, so it is destroyed after it and the directory outlasts the
    // adapter using it.
    glim::testing::TemporaryDirectory state{"glim-catalogue"};
    Configuration configuration;
    configuration.stateDirectoryPath = state.path();
    const std::shared_ptr<HarnessAdapter> adapter = found->make(configuration, {});
    EXPECT_EQ(adapter->identity(), AdapterCatalogue::antigravity());
}

}  // namespace
}  // namespace glim::adapters
