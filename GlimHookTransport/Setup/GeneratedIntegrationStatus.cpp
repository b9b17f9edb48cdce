#include "GlimHookTransport/Setup/GeneratedIntegrationStatus.hpp"

namespace glim::hooks {

std::string_view toString(GeneratedIntegrationStatus status) {
    switch (status) {
        case GeneratedIntegrationStatus::missing:
            return "missing";
        case GeneratedIntegrationStatus::current:
            return "current";
        case GeneratedIntegrationStatus::outdated:
            return "outdated";
    }
    return "outdated";
}

}  // namespace glim::hooks
