/*
 * Holds the rules of the session inspector as plain functions: which tabs are offered, which one
 * counts as chosen, what shows on it and how it is titled. The results feed each other: the
 * offered list resolves the chosen tab, and that tab and the list's length decide the visibility.
 */
#include "Tinyquarter/QueuePopover/Detail/SessionDetailTabs.hpp"

#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <algorithm>

namespace glim::app {

std::string sessionTabLabel(SessionTab tab) {
    switch (tab) {
        case SessionTab::overview:
            return "Overview";
        case SessionTab::team:
            return "Team";
        case SessionTab::activity:
            return "Activity";
        case SessionTab::details:
            return "Details";
    }
    return {};
}

std::vector<SessionTab> sessionTabList(bool hasTeam, const SessionTabViews& views) {
    // The overview is in the list whatever the arguments, so effectiveSessionTab has a tab to fall
    // back to: Team chosen for a session without a team becomes the overview.
    std::vector<SessionTab> tabs{SessionTab::overview};
    if (hasTeam && views.team) tabs.push_back(SessionTab::team);
    if (views.activity) tabs.push_back(SessionTab::activity);
    if (views.details) tabs.push_back(SessionTab::details);
    return tabs;
}

SessionTab effectiveSessionTab(SessionTab chosen, const std::vector<SessionTab>& offered) {
    return std::find(offered.begin(), offered.end(), chosen) != offered.end() ? chosen : SessionTab::overview;
}

SessionDetailVisibility sessionDetailVisibility(SessionTab effective, std::size_t offeredTabs,
                                                bool contextAvailable, bool reported) {
    // A report leaves the other flags at false, whatever the tab.
    if (reported) return {.report = true};
    return {
        // One tab alone chooses nothing.
        .tabs = offeredTabs > 1,
        .overview = effective == SessionTab::overview,
        .activity = effective == SessionTab::activity,
        .facts = effective == SessionTab::details,
        .contextMeter = effective != SessionTab::details && contextAvailable,
        .chart = effective == SessionTab::team,
    };
}

std::string sessionDetailTitle(const std::optional<SessionCard>& card) {
    if (!card) return "Session";
    for (const SessionCard::Row& row : card->rows) {
        // The first such row wins, even with an empty value.
        if (row.label == "title") return row.value;
    }
    return card->harnessName;
}

}  // namespace glim::app
