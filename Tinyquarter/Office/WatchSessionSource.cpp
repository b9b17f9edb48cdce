/*
 * Words a session's watch status from plain data. The state, coverage and usage lines are built
 * independently, and `watchStatusText` joins them.
 */
#include "Tinyquarter/Office/WatchSessionSource.hpp"

#include "Tinyquarter/Team/TeamTexts.hpp"

namespace glim::app {

std::string WatchSessionInfo::stateLine() const {
    // Tested first because the badge is also absent while a final letter is pending; testing the
    // badge earlier would report a budget stop instead.
    if (selection.stopLetterAt)
        return selection.stopLetterStarted.value_or(false) ? "Writing final Watch letter"
                                                           : "Final Watch letter queued";
    if (watcherUnavailable) return "Watcher unavailable";
    if (!badge) return "Watch stopped at budget";
    return "Watched " + badge->name;
}

std::string WatchSessionInfo::coverageLine() const {
    // A named source overrides the count, whatever `linkedSubagents` holds.
    if (sourceWithoutLinks)
        return *sourceWithoutLinks + " doesn’t link its helpers here. Covers this session only";
    if (linkedSubagents < 1) return "Covers this session";
    // With one link and `isRoot` false this reads "Covers the parent session and 1 linked
    // subagent".
    return std::string("Covers ") + (isRoot ? "this session" : "the parent session") + " and " +
           std::to_string(linkedSubagents) + " linked subagent" + (linkedSubagents == 1 ? "" : "s");
}

std::string WatchSessionInfo::usageLine(Date now) const {
    const std::string usage =
        std::to_string(calls) + " of " + std::to_string(callLimit) + " letter attempts used";
    if (!badge) return usage;
    return "Since " +
           briefDuration(now.secondsSinceReferenceDate - selection.startedAt.secondsSinceReferenceDate) +
           " · " + usage;
}

std::string watchStatusText(const WatchSessionInfo& info, Date now) {
    std::string text = info.stateLine() + " · " + info.coverageLine();
    if (info.postName) text += " · Standing behind " + *info.postName;
    return text + " · " + info.usageLine(now);
}

}  // namespace glim::app
