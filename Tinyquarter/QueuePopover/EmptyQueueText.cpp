/*
 * Chooses the one sentence an empty list shows, joining harness names into it where they matter.
 */
#include "Tinyquarter/QueuePopover/EmptyQueueText.hpp"

namespace glim::app {

std::string naturalNameList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) text += index + 1 == names.size() ? " and " : ", ";
        text += names[index];
    }
    return text;
}

std::string emptyQueueText(SurfacePresentation presentation, bool somethingElseWaits,
                           const IntegrationWatchSummary& watch) {
    const bool blind = !watch.blind.empty();
    const bool watched = !watch.watchedNames.empty();
    // With nothing watched and something blind, this branch wins even when something else waits:
    // the popover then says no agent is watched yet, since "No approvals waiting" would claim more
    // than is known.
    if (!somethingElseWaits || (!watched && blind)) {
        if (presentation == SurfacePresentation::hud) return "All clear";
        if (!blind) return "Nothing is waiting on you.";
        if (!watched) return "Glimagents is not watching any agent yet.";
        return "All quiet for " + naturalNameList(watch.watchedNames) + ".";
    }
    if (blind) return "No approvals waiting for " + naturalNameList(watch.watchedNames) + ".";
    return "No approvals waiting.";
}

}  // namespace glim::app
