#pragma once

#include <string_view>

#include "GlimHookTransport/Decision/HookDialect.hpp"

namespace glim::hooks {

// How long the relay waits for a decision on one of Antigravity's held tool calls: within the
// 120 s its plugin gives the hook.
inline constexpr double antigravityDecisionTimeout = 90;

// The dialect of a harness by its identifier: Antigravity's for exactly "antigravity", the shared
// one for every other text. Both live as long as the program.
const HookDialect& hookDialectNamed(std::string_view name);

}  // namespace glim::hooks
