/*
 * Keeps adapter factories by harness and builds the enabled ones on request. A map holds the
 * registrations and a separate list holds the order of first registration; both change together
 * under one mutex. Building copies what it needs under the lock and then runs the factories
 * without it, sorting the results into adapters and failures.
 */
#include "GlimCore/Adapters/AdapterRegistry.hpp"

#include <utility>

#include "GlimSystem/Core/Describe.hpp"
#include "GlimSystem/Core/Error.hpp"

namespace glim {

std::string AdapterRegistry::Failure::description() const {
    return sys::describe(error, "The " + harness.rawValue + " adapter could not be started.");
}

void AdapterRegistry::registerAdapter(HarnessIdentity identity, Factory factory) {
    const std::lock_guard lock(mutex_);
    // Copied first, because identity is moved into the registration below.
    HarnessID harness = identity.id;
    // Must run before the insert, after which the key would always be found and never reach the
    // order list.
    if (!registrations_.contains(harness)) order_.push_back(harness);
    registrations_.insert_or_assign(std::move(harness),
                                    Registration{std::move(identity), std::move(factory)});
}

std::vector<HarnessIdentity> AdapterRegistry::registeredIdentities() const {
    const std::lock_guard lock(mutex_);
    std::vector<HarnessIdentity> identities;
    identities.reserve(order_.size());
    for (const HarnessID& harness : order_) {
        if (const auto found = registrations_.find(harness); found != registrations_.end())
            identities.push_back(found->second.identity);
    }
    return identities;
}

std::optional<HarnessIdentity> AdapterRegistry::identity(const HarnessID& harness) const {
    const std::lock_guard lock(mutex_);
    const auto found = registrations_.find(harness);
    if (found == registrations_.end()) return std::nullopt;
    return found->second.identity;
}

AdapterRegistry::Built AdapterRegistry::makeAdapters(const Configuration& configuration) const {
    std::vector<std::pair<HarnessID, Factory>> enabled;
    {
        // Factories are copied, not referenced, since a registration may be replaced once the lock
        // is gone.
        const std::lock_guard lock(mutex_);
        for (const HarnessID& harness : order_) {
            if (!configuration.isAdapterEnabled(harness.rawValue)) continue;
            if (const auto found = registrations_.find(harness); found != registrations_.end())
                enabled.emplace_back(harness, found->second.make);
        }
    }
    Built built;
    for (const auto& [harness, make] : enabled) {
        try {
            // An empty factory and one that returns null both end in the error below, so no null
            // pointer reaches the adapters list.
            std::shared_ptr<HarnessAdapter> adapter = make ? make(configuration) : nullptr;
            if (!adapter) throw Error("The " + harness.rawValue + " adapter could not be started.");
            built.adapters.push_back(std::move(adapter));
        } catch (...) {
            // Also catches the Error thrown just above. The exception_ptr keeps the exception
            // alive after this handler ends.
            built.failures.push_back(Failure{harness, std::current_exception()});
        }
    }
    return built;
}

}  // namespace glim
