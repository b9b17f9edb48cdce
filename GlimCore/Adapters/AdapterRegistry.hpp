#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// Which harness adapters exist and how each is built from the configuration. Filled by the
// catalogue before the runtime starts; holds factories, never adapters. Safe to use from any
// thread; factories run outside the registry's lock, so one may call back into it.
class AdapterRegistry {
public:
    // Builds a new adapter from the whole configuration, or throws. May be called from any thread.
    using Factory = std::function<std::shared_ptr<HarnessAdapter>(const Configuration&)>;

    struct Registration {
        HarnessIdentity identity{};
        Factory make{};
    };

    // A factory that threw, or gave no adapter.
    struct Failure {
        HarnessID harness{};
        std::exception_ptr error{};

        // The error's own sentence.
        std::string description() const;
    };

    struct Built {
        // In registration order.
        std::vector<std::shared_ptr<HarnessAdapter>> adapters{};
        // In registration order.
        std::vector<Failure> failures{};
    };

    AdapterRegistry() = default;
    AdapterRegistry(const AdapterRegistry&) = delete;
    AdapterRegistry& operator=(const AdapterRegistry&) = delete;

    // Records the factory under identity.id. Registering an identifier again replaces its identity
    // and factory but keeps the place it was first given.
    void registerAdapter(HarnessIdentity identity, Factory factory);

    // In the order of first registration.
    std::vector<HarnessIdentity> registeredIdentities() const;
    std::optional<HarnessIdentity> identity(const HarnessID& harness) const;

    // Builds a new adapter for every registered harness the configuration enables, one after the
    // other in registration order. A failing factory is reported and the rest are still built;
    // nothing is thrown.
    Built makeAdapters(const Configuration& configuration) const;

private:
    mutable std::mutex mutex_;
    std::map<HarnessID, Registration> registrations_;
    std::vector<HarnessID> order_;
};

}  // namespace glim
