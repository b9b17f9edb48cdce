#pragma once

#include <string>

namespace glim::sys {

// False only when the machine has a battery and no mains supply is online; a desktop without
// any supply listed runs on mains.
bool onMainsPower(const std::string& directory = "/sys/class/power_supply");

}  // namespace glim::sys
