#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glim::app {

struct SessionCard;

// The tabs of the HUD's session inspector, in their order.
enum class SessionTab { overview, team, activity, details };

std::string sessionTabLabel(SessionTab tab);

// Which of the detail's views exist in this build: a tab whose view is missing is not offered.
struct SessionTabViews {
    bool team = false;
    bool activity = false;
    bool details = false;

    bool operator==(const SessionTabViews&) const = default;
};

// The tabs offered for a session with or without a team.
std::vector<SessionTab> sessionTabList(bool hasTeam, const SessionTabViews& views);
// The chosen tab while it is offered, else the overview.
SessionTab effectiveSessionTab(SessionTab chosen, const std::vector<SessionTab>& offered);

// Which parts of the inspector show on a tab.
struct SessionDetailVisibility {
    bool tabs = false;
    bool overview = false;  // the card and its activity
    bool activity = false;
    bool facts = false;
    bool contextMeter = false;
    bool chart = false;
    // The report of a subagent that is no session of its own, in place of everything above.
    bool report = false;

    bool operator==(const SessionDetailVisibility&) const = default;
};
SessionDetailVisibility sessionDetailVisibility(SessionTab effective, std::size_t offeredTabs,
                                                bool contextAvailable, bool reported = false);

// The detail's title: the card's "title" row, else its harness's name; "Session" without a card.
std::string sessionDetailTitle(const std::optional<SessionCard>& card);

}  // namespace glim::app
