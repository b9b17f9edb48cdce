#pragma once

#include "GlimDesktop/Defaults/UserDefaults.hpp"

#include <string>

namespace glim::app {

// Where the popover keeps whether a section of its list is collapsed.
inline std::string collapsedKey(const char* section) {
    return std::string("PopoverSection.") + section + ".collapsed";
}

// Expanded without a defaults store or a stored flag.
inline bool sectionCollapsed(const desktop::UserDefaults* defaults, const char* section) {
    return defaults && defaults->flag(collapsedKey(section)).value_or(false);
}

// Folds an expanded section or opens a folded one; false without a defaults store, where every
// section stays expanded.
inline bool toggleSection(desktop::UserDefaults* defaults, const char* section) {
    if (!defaults) return false;
    defaults->setFlag(collapsedKey(section), !sectionCollapsed(defaults, section));
    return true;
}

}  // namespace glim::app
