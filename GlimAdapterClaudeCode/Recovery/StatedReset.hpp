#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <optional>
#include <string_view>

namespace glim::claude {

// The reset a Claude Code limit text states ("resets 9:12am (UTC)", "resets Jan 3, 2027, 7:32pm
// (Europe/Berlin)"), as the next such wall time after the failure `after`. Without a zone in
// parentheses `fallback` is used. Nothing for a text without one, an impossible time, a zone the
// database does not know, or a reset further away than the limit's window allows: 18,600 s for
// "5h", 608,400 s for any other label.
std::optional<Date> statedReset(std::string_view text, std::string_view limit, Date after,
                                const TimeZone& fallback);

}  // namespace glim::claude
