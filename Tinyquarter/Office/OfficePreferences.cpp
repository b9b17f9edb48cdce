/*
 * Loads the office's choices from the user defaults and supplies a value where none is stored.
 * Jump and view size also pass through a migration that writes the current key and removes the old
 * one it replaces, so load() can change the store it reads.
 */
#include "Tinyquarter/Office/OfficePreferences.hpp"

namespace glim::app {

namespace {

bool storedFlag(const desktop::UserDefaults& defaults, const char* key) {
    return defaults.flag(key).value_or(false);
}

bool present(const desktop::UserDefaults& defaults, const char* key) {
    return defaults.text(key).has_value();
}

// Older versions stored "teleport" and, before it, "motion" (the opposite of jumping).
bool migratedJump(desktop::UserDefaults& defaults) {
    if (present(defaults, officeKeys::jump)) return storedFlag(defaults, officeKeys::jump);
    // The newer key comes first and the first one present wins; the other is then left untouched.
    for (const auto& [key, inverted] :
         {std::pair{"OfficeTeleport", false}, std::pair{"OfficeMotion", true}}) {
        if (!present(defaults, key)) continue;
        // Inverts for the motion key: stored true gives true != true, so jump is false; stored
        // false gives jump true.
        const bool jump = storedFlag(defaults, key) != inverted;
        defaults.setFlag(officeKeys::jump, jump);
        defaults.remove(key);
        return jump;
    }
    return false;
}

OfficeViewSize migratedViewSize(desktop::UserDefaults& defaults) {
    // Text that names no known size falls through and is overwritten below. With nothing stored,
    // full is written.
    if (const auto stored = defaults.text(officeKeys::viewSize))
        if (const auto size = officeViewSize(*stored)) return *size;
    const OfficeViewSize size =
        storedFlag(defaults, "OfficeCompact") ? OfficeViewSize::compact : OfficeViewSize::full;
    defaults.setText(officeKeys::viewSize, std::string(rawValue(size)));
    defaults.remove("OfficeCompact");
    return size;
}

}  // namespace

OfficePreferences OfficePreferences::load(desktop::UserDefaults& defaults) {
    OfficePreferences preferences;
    preferences.jump = migratedJump(defaults);
    preferences.arrivalSound = storedFlag(defaults, officeKeys::arrivalSound);
    preferences.hidden = storedFlag(defaults, officeKeys::hidden);
    if (const auto corner = defaults.text(officeKeys::corner))
        preferences.corner = floatingPanelCorner(*corner).value_or(FloatingPanelCorner::topRight);
    preferences.pinnedScreen = defaults.text(officeKeys::screen);
    preferences.viewSize = migratedViewSize(defaults);
    return preferences;
}

}  // namespace glim::app
