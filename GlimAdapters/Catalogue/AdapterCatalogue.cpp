/*
 * Lists the built-in harnesses and makes a registry that can create their adapters. Each entry
 * pairs an identity with a factory taking a configuration and an environment. The registry's own
 * factories take only a configuration, so each entry's factory is wrapped in one that supplies the
 * process environment. No adapter is created while the lists or the registry are built.
 */
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"

#include <unistd.h>

#include <string_view>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"
#include "GlimHookTransport/Decision/HookDialectNamed.hpp"

// POSIX leaves this declaration to the program. It must stand outside the namespace, where it
// would name a different variable.
extern char** environ;

namespace glim::adapters::AdapterCatalogue {

namespace {

// All four parameters are strings, so swapped arguments would still compile. The order is
// identifier, display name, sprite and accent colour.
HarnessIdentity identity(std::string id, std::string name, std::string sprite, std::string accent) {
    return HarnessIdentity{HarnessID{std::move(id)}, std::move(name), SpriteVariantID{std::move(sprite)},
                           std::move(accent)};
}

}  // namespace

HarnessIdentity claudeCode() {
    return identity("claude-code", "Claude Code", "claude", "#d9765a");
}

HarnessIdentity codex() {
    return identity("codex", "Codex", "codex", "#3aa89a");
}

HarnessIdentity pi() {
    return identity("pi", "pi", "pi", "#8a6fc0");
}

HarnessIdentity zcode() {
    return identity("zcode", "ZCode", "zcode", "#4c7dd9");
}

HarnessIdentity antigravity() {
    return identity("antigravity", "Antigravity", "antigravity", "#307145");
}

// Written out separately from the entries below, so a new harness has to be added to both lists,
// which now share the same order.
std::vector<HarnessIdentity> identities() {
    return {claudeCode(), codex(), pi(), zcode(), antigravity()};
}

// Each factory converts its adapter to a pointer to the common base, so that different adapter
// types fit the same kind of entry.
std::vector<Entry> builtIn() {
    return {Entry{claudeCode(),
                  [](const Configuration& configuration, const Environment& environment) {
                      return std::shared_ptr<HarnessAdapter>(
                          claude::ClaudeCodeAdapter::make(configuration, environment));
                  }},
            Entry{codex(),
                  [](const Configuration& configuration, const Environment& environment) {
                      return std::shared_ptr<HarnessAdapter>(
                          codex::CodexAdapter::make(configuration, environment));
                  }},
            Entry{pi(),
                  [](const Configuration& configuration, const Environment& environment) {
                      return std::shared_ptr<HarnessAdapter>(pi::PiAdapter::make(configuration, environment));
                  }},
            Entry{zcode(),
                  [](const Configuration& configuration, const Environment& environment) {
                      return std::shared_ptr<HarnessAdapter>(
                          zcode::ZcodeAdapter::make(configuration, environment));
                  }},
            Entry{antigravity(), [](const Configuration& configuration, const Environment& environment) {
                      // This adapter also takes the shared record of internal runs, which is
                      // fetched when the adapter is made and not when the list is built.
                      return std::shared_ptr<HarnessAdapter>(agy::AntigravityAdapter::make(
                          configuration, environment, {.internalRuns = agy::InternalRuns::shared()}));
                  }}};
}

const hooks::HookDialect& hookDialect(std::string_view harness) {
    return hooks::hookDialectNamed(harness);
}

std::unique_ptr<AdapterRegistry> registry(const std::vector<Entry>& entries) {
    auto made = std::make_unique<AdapterRegistry>();
    for (const Entry& entry : entries) {
        AdapterRegistry::Factory factory;
        // An entry without a factory is still registered, with an empty one, so its identity is
        // not lost.
        if (entry.make) {
            // Copies the factory, because the entries may be a temporary list, as in the overload
            // below, and end before the registry does. The environment is read on each call, so an
            // adapter sees the variables as they are when it is made.
            factory = [make = entry.make](const Configuration& configuration) {
                return make(configuration, processEnvironment());
            };
        }
        made->registerAdapter(entry.identity, std::move(factory));
    }
    return made;
}

std::unique_ptr<AdapterRegistry> registry() {
    return registry(builtIn());
}

// Gives "Claude Code, pi". The two harnesses are chosen by hand here, while their names follow the
// identities.
std::string recoveryHarnessNames() {
    return claudeCode().displayName + ", " + pi().displayName;
}

Environment processEnvironment() {
    Environment environment;
    // The list ends with a null pointer, and the list itself may be null, for instance after
    // clearenv in glibc.
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string_view text(*variable);
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c", and
        // "A=" gives an empty value. Text without an equals sign is skipped.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

}  // namespace glim::adapters::AdapterCatalogue
