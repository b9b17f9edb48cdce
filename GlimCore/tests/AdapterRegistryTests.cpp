#include "GlimCore/Adapters/AdapterRegistry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StubAdapter.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// An adapter that only says who it is and which configuration built it.
class RecordingAdapter : public testing::StubAdapter {
public:
    RecordingAdapter(HarnessIdentity identity, Configuration configuration)
        : StubAdapter(std::move(identity)), configuration_(std::move(configuration)) {}

    AdapterCapabilities capabilities() const override { return {}; }

    const Configuration& configuration() const { return configuration_; }

private:
    Configuration configuration_;
};

HarnessIdentity identityOf(const std::string& id, const std::string& name = "") {
    return {{id}, name.empty() ? id : name, SpriteVariantID::neutral(), "#336699"};
}

AdapterRegistry::Factory recording(HarnessIdentity identity) {
    return [identity](const Configuration& configuration) {
        return std::make_shared<RecordingAdapter>(identity, configuration);
    };
}

std::vector<std::string> builtIds(const AdapterRegistry::Built& built) {
    std::vector<std::string> ids;
    for (const auto& adapter : built.adapters) ids.push_back(adapter->identity().id.rawValue);
    return ids;
}

class AdapterRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(directory.path("home"));
        environment.isolateHome(directory.path("home"));
        for (const char* id : {"claude-code", "codex", "pi", "zcode", "antigravity"})
            registry.registerAdapter(identityOf(id), recording(identityOf(id)));
    }

    TemporaryDirectory directory{"glim-registry"};
    ScopedEnvironment environment;
    AdapterRegistry registry;
};

TEST_F(AdapterRegistryTest, ARepeatedRegistrationReplacesTheIdentityButKeepsItsPlace) {
    AdapterRegistry fresh;
    fresh.registerAdapter(identityOf("codex", "Codex"), recording(identityOf("codex")));
    fresh.registerAdapter(identityOf("pi", "Pi"), recording(identityOf("pi")));
    fresh.registerAdapter(identityOf("codex", "Codex CLI"), recording(identityOf("codex", "Codex CLI")));
    EXPECT_EQ(fresh.registeredIdentities(),
              (std::vector<HarnessIdentity>{identityOf("codex", "Codex CLI"), identityOf("pi", "Pi")}));
    EXPECT_EQ(fresh.identity(HarnessID{"codex"}), identityOf("codex", "Codex CLI"));
    EXPECT_EQ(fresh.identity(HarnessID{"zcode"}), std::nullopt);
    const AdapterRegistry::Built built = fresh.makeAdapters(Configuration{});
    ASSERT_EQ(built.adapters.size(), 2u);
    EXPECT_EQ(built.adapters[0]->identity().displayName, "Codex CLI") << "the newer factory builds";
    EXPECT_TRUE(AdapterRegistry().registeredIdentities().empty());
}

TEST_F(AdapterRegistryTest, TheConfigurationChoosesWhichAdaptersAreBuilt) {
    struct Case {
        std::vector<std::string> enabled, disabled, built;
    };
    const std::vector<Case> cases = {
        {{}, {}, {"claude-code", "codex", "pi", "zcode", "antigravity"}},
        {{}, {"pi"}, {"claude-code", "codex", "zcode", "antigravity"}},
        {{"codex"}, {"codex"}, {}},
        {{"Codex"}, {}, {}},
        {{"pi", "codex", "nonesuch"}, {}, {"codex", "pi"}},
        {{}, {"nonesuch"}, {"claude-code", "codex", "pi", "zcode", "antigravity"}},
    };
    for (const Case& c : cases) {
        Configuration configuration;
        configuration.enabledAdapters = c.enabled;
        configuration.disabledAdapters = c.disabled;
        const AdapterRegistry::Built built = registry.makeAdapters(configuration);
        EXPECT_EQ(builtIds(built), c.built);
        EXPECT_TRUE(built.failures.empty());
    }
}

TEST_F(AdapterRegistryTest, EachCallBuildsNewAdaptersFromTheWholeConfiguration) {
    Configuration configuration;
    configuration.adapterSettings = {{"pi", {{"socketPath", "/run/pi.sock"}}}};
    configuration.soundEnabled = true;
    const AdapterRegistry::Built first = registry.makeAdapters(configuration);
    const AdapterRegistry::Built second = registry.makeAdapters(configuration);
    ASSERT_EQ(first.adapters.size(), 5u);
    ASSERT_EQ(second.adapters.size(), 5u);
    EXPECT_NE(first.adapters[2], second.adapters[2]);
    EXPECT_EQ(dynamic_cast<const RecordingAdapter&>(*first.adapters[2]).configuration(), configuration);
}

TEST_F(AdapterRegistryTest, AFailingFactoryDoesNotStopTheOthers) {
    registry.registerAdapter(identityOf("zcode"),
                             [](const Configuration&) -> std::shared_ptr<HarnessAdapter> {
                                 throw AdapterError::setupRequired("Open ZCode once to create its database.");
                             });
    registry.registerAdapter(identityOf("codex"), [](const Configuration&) { return nullptr; });
    const AdapterRegistry::Built built = registry.makeAdapters(Configuration{});
    EXPECT_EQ(builtIds(built), (std::vector<std::string>{"claude-code", "pi", "antigravity"}));
    ASSERT_EQ(built.failures.size(), 2u);
    EXPECT_EQ(built.failures[0].harness, HarnessID{"codex"});
    EXPECT_EQ(built.failures[0].description(), "The codex adapter could not be started.");
    EXPECT_EQ(built.failures[1].harness, HarnessID{"zcode"});
    EXPECT_EQ(built.failures[1].description(),
              AdapterError::setupRequired("Open ZCode once to create its database.").description());
    EXPECT_THROW(std::rethrow_exception(built.failures[1].error), AdapterError);
}

TEST_F(AdapterRegistryTest, AFactoryMayCallBackIntoTheRegistry) {
    registry.registerAdapter(identityOf("pi"), [this](const Configuration& configuration) {
        return std::make_shared<RecordingAdapter>(*registry.identity(HarnessID{"pi"}), configuration);
    });
    EXPECT_EQ(builtIds(registry.makeAdapters(Configuration{})).size(), 5u);
}

}  // namespace
}  // namespace glim
