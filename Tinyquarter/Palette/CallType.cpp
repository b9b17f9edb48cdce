/*
 * Maps call types to their log labels, harness activities to call types, and raw integers back to
 * call types. Missing or unclassified activities end as `unknown`, whereas an integer out of range
 * gives no value at all.
 */
#include "Tinyquarter/Palette/CallType.hpp"

namespace glim::app {

std::string label(CallType type) {
    switch (type) {
        case CallType::read:
            return "READ";
        case CallType::write:
            return "WRITE";
        case CallType::check:
            return "CHECK";
        case CallType::fetch:
            return "FETCH";
        case CallType::team:
            return "TEAM";
        case CallType::plan:
            return "PLAN";
        case CallType::unknown:
            break;
    }
    return "???";
}

CallType callTypeFor(const std::optional<Activity>& category) {
    if (!category) return CallType::unknown;
    switch (*category) {
        case Activity::typing:
            return CallType::write;
        case Activity::reading:
            return CallType::read;
        case Activity::carrying:
            return CallType::fetch;
        case Activity::instrumenting:
            return CallType::check;
        case Activity::conferring:
            return CallType::team;
        case Activity::thinking:
            return CallType::plan;
        case Activity::unclassified:
            break;
    }
    return CallType::unknown;
}

std::optional<CallType> callTypeFromRaw(int raw) {
    // The size is cast to int so that the comparison stays signed. With seven entries, 6 yields
    // `unknown`, and 7 or -1 yields nothing.
    if (raw < 0 || raw >= static_cast<int>(allCallTypes.size())) return std::nullopt;
    // Correct only while `allCallTypes` lists the cases in the enum's declared order.
    return allCallTypes[static_cast<std::size_t>(raw)];
}

}  // namespace glim::app
