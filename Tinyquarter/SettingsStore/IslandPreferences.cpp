/*
 * Turns the island's settings into stored text and back. Loading starts from a default-constructed
 * value and replaces a field only where something is stored, so a fresh install and a damaged
 * entry both give a usable result. Saving writes the same four keys through the rawValue
 * functions, so the texts here are the storage format: changing one makes values saved earlier
 * load as the default.
 */
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"

#include "Tinyquarter/Geometry/RawValues.hpp"

#include <string>
#include <vector>

namespace glim::app {

std::string_view rawValue(IslandPreferences::Mode mode) {
    switch (mode) {
        case IslandPreferences::Mode::automatic:
            return "Automatic";
        case IslandPreferences::Mode::always:
            return "Always";
        case IslandPreferences::Mode::off:
            return "Off";
    }
    // Reached only by a value outside the enumerators; it answers like the default mode.
    return "Automatic";
}

std::string_view rawValue(IslandPreferences::Animation animation) {
    return animation == IslandPreferences::Animation::walking ? "Walking" : "Superhero landing";
}

IslandPreferences IslandPreferences::load(const desktop::UserDefaults& defaults) {
    IslandPreferences preferences;
    if (const auto mode = defaults.text(islandKeys::mode)) {
        preferences.mode = fromRawValue(allIslandModes, *mode).value_or(Mode::automatic);
    }
    if (const auto animation = defaults.text(islandKeys::animation)) {
        preferences.animation = fromRawValue(allIslandAnimations, *animation).value_or(Animation::landing);
    }
    preferences.useLiveActivities = defaults.flag(islandKeys::liveActivities).value_or(false);
    // An absent list keeps the three default events. A stored one replaces them, hence the clear:
    // without it, a default the user had switched off would come back on each load.
    if (const auto events = defaults.textList(islandKeys::events)) {
        preferences.events.clear();
        for (const std::string& text : *events) {
            if (const auto event = fromRawValue(allIslandEvents, text)) preferences.events.insert(*event);
        }
    }
    return preferences;
}

void IslandPreferences::save(desktop::UserDefaults& defaults) const {
    defaults.setText(islandKeys::animation, std::string(rawValue(animation)));
    defaults.setFlag(islandKeys::liveActivities, useLiveActivities);
    defaults.setText(islandKeys::mode, std::string(rawValue(mode)));
    std::vector<std::string> stored;
    // Walking the array rather than the set fixes the stored order and means an event missing from
    // allIslandEvents is never written.
    for (const IslandEvent event : allIslandEvents) {
        if (events.contains(event)) stored.emplace_back(rawValue(event));
    }
    defaults.setTextList(islandKeys::events, stored);
}

}  // namespace glim::app
