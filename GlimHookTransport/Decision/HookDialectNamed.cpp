#include "GlimHookTransport/Decision/HookDialectNamed.hpp"

#include "GlimHookTransport/Decision/AntigravityHookDialect.hpp"
#include "GlimHookTransport/Decision/SharedHookDialect.hpp"

namespace glim::hooks {

const HookDialect& hookDialectNamed(std::string_view name) {
    static const AntigravityHookDialect antigravity{antigravityDecisionTimeout};
    static const SharedHookDialect shared;
    if (name == "antigravity") return antigravity;
    return shared;
}

}  // namespace glim::hooks
