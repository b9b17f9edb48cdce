/*
 * Gives each office view size its raw name, its button title and its room, and steps through the
 * sizes in a ring. A button title describes the size nextViewSize leads to, so those two switches
 * have to change together. The functions keep no state, and the return after each switch serves a
 * value that is none of the enumerators.
 */
#include "Tinyquarter/Office/OfficeViewSize.hpp"

#include "Tinyquarter/Geometry/RawValues.hpp"

#include <array>

namespace glim::app {

std::string_view rawValue(OfficeViewSize size) {
    switch (size) {
        case OfficeViewSize::compact:
            return "compact";
        case OfficeViewSize::medium:
            return "medium";
        case OfficeViewSize::full:
            return "full";
    }
    return "full";
}

std::optional<OfficeViewSize> officeViewSize(std::string_view raw) {
    // A new size has to be added here too: a compiler can warn of an enumerator missing from a
    // switch, but not from this array.
    constexpr std::array sizes{OfficeViewSize::compact, OfficeViewSize::medium, OfficeViewSize::full};
    return fromRawValue(sizes, raw);
}

OfficeViewSize nextViewSize(OfficeViewSize size) {
    switch (size) {
        case OfficeViewSize::compact:
            return OfficeViewSize::medium;
        case OfficeViewSize::medium:
            return OfficeViewSize::full;
        case OfficeViewSize::full:
            return OfficeViewSize::compact;
    }
    return OfficeViewSize::full;
}

std::string_view viewSizeButtonTitle(OfficeViewSize size) {
    switch (size) {
        case OfficeViewSize::compact:
            return "Medium Office";
        case OfficeViewSize::medium:
            return "Expand Office";
        case OfficeViewSize::full:
            return "Compact Office";
    }
    return "Compact Office";
}

// Only the two smaller sizes follow the layout: a crop of 150 by 100 makes a room of 300 by 200.
sg::Size roomSize(OfficeViewSize size, const scene::OfficeLayout& layout) {
    switch (size) {
        case OfficeViewSize::compact:
            return {layout.compactCrop.width * 2, layout.compactCrop.height * 2};
        case OfficeViewSize::medium:
            return {layout.mediumCrop.width * 2, layout.mediumCrop.height * 2};
        case OfficeViewSize::full:
            return {officeSceneSide, officeSceneSide};
    }
    return {officeSceneSide, officeSceneSide};
}

}  // namespace glim::app
