#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <optional>
#include <set>
#include <string>

// First run's two files beside the configuration file: the marker that it was completed and the
// harnesses chosen so far.
namespace glim::app::firstRunFiles {

inline constexpr const char* markerName = "first-run-complete";
inline constexpr const char* progressName = "first-run-pending.json";

bool markerExists(const std::string& configurationDirectory);
// Created with its folder; a failure is logged, and the next launch runs the check again.
void writeMarker(const std::string& configurationDirectory);
// None when the file is missing or is not a list of harness identifiers.
std::optional<std::set<HarnessID>> readProgress(const std::string& configurationDirectory);
// A failure is logged; the choice then lasts only for this run.
void saveProgress(const std::string& configurationDirectory, const std::set<HarnessID>& chosen);

}  // namespace glim::app::firstRunFiles
