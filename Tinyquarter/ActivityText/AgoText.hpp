#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <string>

namespace glim::app {

// "just now" under a minute, else "2h 5m ago".
std::string agoText(Date date, Date now);
// "1m", "59m", "2h", "1h 5m": whole minutes, at least one.
std::string durationText(double seconds);

}  // namespace glim::app
