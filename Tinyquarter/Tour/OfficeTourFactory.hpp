#pragma once

#include "Tinyquarter/FirstRun/OfficeTour.hpp"

#include <memory>
#include <string>

namespace glim::app {

class AgentIconRenderer;

// The tours the first-run window starts: drawn with `renderer`, the room from the shipped art,
// the practice HUD's preferences in "OfficeTour.practice.ini" in `defaultsDirectory` (beside
// defaults.ini) and its window named after `edition`.
OfficeTourFactory officeTourFactory(std::shared_ptr<AgentIconRenderer> renderer,
                                    std::string defaultsDirectory, std::string edition);

}  // namespace glim::app
