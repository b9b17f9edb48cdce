#pragma once

#include "GlimCore/Store/Snapshot.hpp"
#include "GlimCore/Usage/HarnessStatus.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Palette/Colour.hpp"

#include <string>
#include <vector>

// The words and colours of the usage limits the queue surface shows for each harness.
namespace glim::app::usage {

// "73% left": what is left of a used percentage, clamped to 0…100 (not a number counts as spent).
std::string percentLeftText(double usedPercent);

// The harness's name and its first limit's share left, "cached" for a reading a day old or
// older, "unavailable" without one.
std::string summary(const HarnessStatus& status, Date now);

// "updated now", "updated 5m ago", "updated 3h ago", "updated 2d ago".
std::string ageText(Date updatedAt, Date now);

// "reset due", "in 1m", "in 4h 12m", "in 2d 3h".
std::string resetText(Date resetsAt, Date now);

// Green while little is used, through blue, amber and coral, to red once spent.
const Colour& barColour(double usedPercent);

// The harnesses whose adapters report usage limits, in snapshot order.
std::vector<HarnessStatus> harnessesWithLimits(const Snapshot& snapshot);

// The HUD's one-line usage button: "Usage · " and the first two summaries, the count of the
// others, and every summary on its own line in the tooltip; hidden without summaries.
struct HudEntry {
    std::string title;
    std::string toolTip;
    bool hidden = true;

    bool operator==(const HudEntry&) const = default;
};
HudEntry hudEntry(const std::vector<std::string>& summaries);

}  // namespace glim::app::usage
