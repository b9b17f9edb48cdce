#pragma once

#include "GlimCore/Model/Activity.hpp"

#include <array>
#include <optional>
#include <string>

namespace glim::app {

// The kind of a tool call in a session's log; ordered by its raw value.
enum class CallType { read, write, check, fetch, team, plan, unknown };

inline constexpr std::array<CallType, 7> allCallTypes = {CallType::read,   CallType::write, CallType::check,
                                                         CallType::fetch,  CallType::team,  CallType::plan,
                                                         CallType::unknown};

// "READ", "WRITE", … and "???" for a call nobody recognised.
std::string label(CallType type);
// A call's type from what the harness said it was doing; none counts as unknown.
CallType callTypeFor(const std::optional<Activity>& category);
// None outside 0…6.
std::optional<CallType> callTypeFromRaw(int raw);

}  // namespace glim::app
