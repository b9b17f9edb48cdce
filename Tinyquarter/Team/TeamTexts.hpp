#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <cstdint>
#include <string>

namespace glim::app {

// The few words at the right of a member's line or seat: "needs you", a running time such as
// "4m 10s", "✓ 12m". An active member's time runs to `now`, a finished one's to its end.
std::string statusText(const TeamMember& member, Date now);

// "0s", "59s", "5m 3s", "45m", "2h", "2h 5m". A negative or not finite span reads "0s".
std::string briefDuration(double seconds);

// "999", "1.0k", "2.5M".
std::string compactContextCount(std::int64_t count);

// Orange for working, coral for needing the user or an error, the quiet label tier otherwise.
const Colour& standingColour(TeamMember::Standing standing);

}  // namespace glim::app
