/*
 * Converts activities to text and back, and bases the JSON forms on the same text. A new activity
 * needs both a case in toString and an entry in allActivities, which parseActivity searches.
 */
#include "GlimCore/Model/Activity.hpp"

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

std::string_view toString(Activity activity) {
    switch (activity) {
        case Activity::typing:
            return "typing";
        case Activity::reading:
            return "reading";
        case Activity::carrying:
            return "carrying";
        case Activity::instrumenting:
            return "instrumenting";
        case Activity::conferring:
            return "conferring";
        case Activity::thinking:
            return "thinking";
        case Activity::unclassified:
            return "unclassified";
    }
    // Only a value outside the enumeration gets here, as each case returns.
    return "unclassified";
}

std::optional<Activity> parseActivity(std::string_view rawValue) {
    for (Activity activity : allActivities) {
        if (toString(activity) == rawValue) return activity;
    }
    return std::nullopt;
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(Activity activity) {
    return toString(activity);
}

void fromJson(const nlohmann::json& json, Activity& activity) {
    // Hands over parseActivity, so that JSON and plain text share one set of spellings.
    activity = decodeRawValue(json, &parseActivity, "Activity");
}

}  // namespace glim
