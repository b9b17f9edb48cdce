#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimHookTransport/Decision/HookDialect.hpp"

// The one place that knows the built-in harnesses: their identities and how each adapter is made
// from a configuration. Holds no state; every registry it makes is new and independent. A harness
// joins the registry when its adapter lands, by adding its entry to builtIn().
namespace glim::adapters::AdapterCatalogue {

// Every variable of the process environment, by name.
using Environment = std::map<std::string, std::string>;

// Makes a new adapter from the whole configuration and the environment of the moment it runs. Safe
// to call from any thread.
using Factory = std::function<std::shared_ptr<HarnessAdapter>(const Configuration&, const Environment&)>;

struct Entry {
    HarnessIdentity identity{};
    Factory make{};
};

// The five harnesses, in registry order.
HarnessIdentity claudeCode();
HarnessIdentity codex();
HarnessIdentity pi();
HarnessIdentity zcode();
HarnessIdentity antigravity();
std::vector<HarnessIdentity> identities();

// The harnesses whose adapters this build has, in the order of identities().
std::vector<Entry> builtIn();

// The dialect the relay speaks for a harness: Antigravity's (90 s for a decision) for exactly
// "antigravity", the shared one for every other text.
const hooks::HookDialect& hookDialect(std::string_view harness);

// A new registry holding `entries` in order; each factory is handed the process environment as it is
// when the factory runs.
std::unique_ptr<AdapterRegistry> registry(const std::vector<Entry>& entries);
// The registry of builtIn().
std::unique_ptr<AdapterRegistry> registry();

// The display names of the harnesses whose sessions are recovered automatically: "Claude Code, pi".
std::string recoveryHarnessNames();

Environment processEnvironment();

}  // namespace glim::adapters::AdapterCatalogue
