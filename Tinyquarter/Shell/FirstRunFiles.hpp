#pragma once

#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

#include <optional>
#include <string>

// First run's marker beside the configuration file, and the decision it stands for.
namespace glim::app::firstRunFiles {

inline constexpr const char* markerName = "first-run-complete";
inline constexpr const char* progressName = "first-run-pending.json";

bool markerExists(const std::string& configurationDirectory);
// Created with its folder. The reason when it could not be; the next launch then asks again.
std::optional<std::string> writeMarker(const std::string& configurationDirectory);
// No marker and no enabled harness that was wired in before (watched, needing repair, or blind for
// any reason but not being hooked).
bool isFirstRunNeeded(const std::string& markerPath, const SettingsDiagnostics::Facts& facts);
// The enabled, installed harnesses whose hooks their harness has not trusted; none without any.
std::optional<std::set<HarnessID>> untrustedHarnesses(const SettingsDiagnostics::Facts& facts);

}  // namespace glim::app::firstRunFiles
