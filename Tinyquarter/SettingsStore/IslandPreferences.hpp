#pragma once

#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "Tinyquarter/AgentIcon/IslandEvent.hpp"

#include <array>
#include <optional>
#include <set>
#include <string_view>

namespace glim::app {

// The user's island choices, stored in the user defaults: the shell loads and saves them for the
// settings window and hands them to the island.
struct IslandPreferences {
    // When the island may appear: only while the office is out of view, whenever the office
    // shows something, or never (no live notification either).
    enum class Mode { automatic, always, off };
    // How the character arrives and leaves.
    enum class Animation { landing, walking };

    Mode mode = Mode::automatic;
    Animation animation = Animation::landing;
    bool useLiveActivities = false;
    std::set<IslandEvent> events{IslandEvent::approval, IslandEvent::input, IslandEvent::error};

    // Missing or unknown values load as the defaults above; unknown events in a stored list are
    // skipped, so a stored empty list means no events.
    static IslandPreferences load(const desktop::UserDefaults& defaults);
    void save(desktop::UserDefaults& defaults) const;

    bool operator==(const IslandPreferences&) const = default;
};

inline constexpr std::array allIslandModes{IslandPreferences::Mode::automatic,
                                           IslandPreferences::Mode::always, IslandPreferences::Mode::off};
inline constexpr std::array allIslandAnimations{IslandPreferences::Animation::landing,
                                                IslandPreferences::Animation::walking};

// "Automatic", "Always", "Off".
std::string_view rawValue(IslandPreferences::Mode mode);
// "Superhero landing", "Walking": also the title the settings show.
std::string_view rawValue(IslandPreferences::Animation animation);

namespace islandKeys {
inline constexpr const char* mode = "IslandMode";
inline constexpr const char* animation = "IslandAnimation";
inline constexpr const char* liveActivities = "IslandLiveActivities";
inline constexpr const char* events = "IslandEvents";
}  // namespace islandKeys

}  // namespace glim::app
