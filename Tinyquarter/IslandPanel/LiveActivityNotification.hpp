#pragma once

#include "GlimSystem/Time/TimeOfDayFormatter.hpp"
#include "Tinyquarter/IslandPanel/IslandContentState.hpp"

#include <string>

#include <QImage>

namespace glim::app {

// A live activity's state as one desktop notification: the system draws it outside the program
// and, where the server does, on the lock screen. A notification cannot count on by itself, so
// the wait reads as a clock time, which stays true.
struct LiveActivityNotification {
    static constexpr int avatarSize = 38;
    static constexpr int avatarOverlap = 13;

    std::string summary;
    std::string body;
    // The button's text.
    std::string action;
    // The avatar stack with the badge in its corner.
    QImage image{};

    static LiveActivityNotification render(const IslandContentState& state, const TimeOfDayFormatter& times);

    // "99+" above 99, the count when not 1, else the kind's mark ("?", "▶", "✓", "!").
    static std::string badgeText(const IslandContentState& state);
    // "Permission request", "Question first · 2 agents", or the program's name for the kinds
    // that are not requests.
    static std::string subtitle(const IslandContentState& state);
    // "Oldest wait" for two or more, else "Waiting".
    static std::string timerLabel(const IslandContentState& state);
    static std::string actionTitle(const IslandContentState& state);
    static QImage avatarStack(const IslandContentState& state);

    bool operator==(const LiveActivityNotification&) const = default;
};

}  // namespace glim::app
