#pragma once

#include <array>

namespace glim::app {

// The kind of a tool call in a session's log. The log views extend this record in place.
enum class CallType { read, write, check, fetch, team, plan, unknown };

inline constexpr std::array<CallType, 7> allCallTypes = {CallType::read, CallType::write, CallType::check,
                                                         CallType::fetch, CallType::team, CallType::plan,
                                                         CallType::unknown};

}  // namespace glim::app
