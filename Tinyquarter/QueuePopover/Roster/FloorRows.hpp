#pragma once

#include "Tinyquarter/QueuePopover/Roster/RosterRowContext.hpp"

#include <string>

namespace glim::app::floors {

inline constexpr int charactersPerLine = 5;

// One floor, a project folder: its name, then the characters of the sessions working there in
// floor order, five to a line. Without a snapshot only the name.
RosterRow row(const std::string& projectPath, const RosterRowContext& context);

}  // namespace glim::app::floors
