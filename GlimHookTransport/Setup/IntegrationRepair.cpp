#include "GlimHookTransport/Setup/IntegrationRepair.hpp"

#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim::hooks {

IntegrationRepair IntegrationRepair::performable(std::string id, std::string problem, std::string action,
                                                 Perform perform) {
    return IntegrationRepair{std::move(id), std::move(problem), std::move(action), std::move(perform), true};
}

IntegrationRepair IntegrationRepair::manual(std::string id, std::string problem, std::string action) {
    Perform refuse = [action](std::stop_token) { throw AdapterError::setupRequired(action); };
    return IntegrationRepair{std::move(id), std::move(problem), std::move(action), std::move(refuse), false};
}

}  // namespace glim::hooks
