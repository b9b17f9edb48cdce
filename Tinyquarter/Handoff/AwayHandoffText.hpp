#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/ActivityText/AgoText.hpp"

#include <cstddef>
#include <string>
#include <vector>

// The away hand-off reader's words.
namespace glim::app::handoffs {

// The last component of a file URL's path, decoded; empty when there is none.
std::string folderName(const std::string& repository);
// The record's title, else its repository's folder name.
std::string recordTitle(const AwayHandoff& record);
using app::agoText;

// The HUD's entry to the reader: "Since you left · 3 updates ›", "5 saved handoffs ›" across
// periods, "View earlier handoffs ›" while an earlier period is held back.
std::string entryTitle(std::size_t count, bool deferred, bool singlePeriod);
// "Clear 3 handoffs…" or, with several periods listed, "Clear 3 from this period…".
std::string clearButtonTitle(std::size_t clearable, bool singlePeriod);
// "Handoffs cleared." and, while sessions still owe work, " 1 session still owes work.".
std::string clearedMessage();
std::string stillOwedSuffix(std::size_t sessionsOwing);

// The confirmation that replaces the action row while clearing is asked for or has failed.
std::string clearConfirmation(const std::vector<AwayHandoff>& records, std::size_t staying, bool failed);
// "Retry", "Clear handoff", "Clear 3 handoffs".
std::string clearConfirmTitle(std::size_t count, bool failed);

inline constexpr const char* changedMessage = "The handoffs changed. Review them before clearing.";
inline constexpr const char* letterNotMarkedMessage = "Could not mark the letter read.";

}  // namespace glim::app::handoffs
