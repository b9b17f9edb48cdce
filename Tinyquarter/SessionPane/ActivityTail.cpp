/*
 * Two single passes over a card's activities, both keeping the card's order: one yields the tail
 * without the spoken line, the other the few entries that led up to a request.
 */
#include "Tinyquarter/SessionPane/ActivityTail.hpp"

#include "GlimSystem/Text/Trim.hpp"

namespace glim::app {

std::vector<SessionCard::Activity> tailActivities(const SessionCard& card,
                                                  const std::optional<std::string>& spokenText) {
    std::vector<SessionCard::Activity> activities;
    activities.reserve(card.activity.size());
    // With no spoken text there is nothing to drop, and starting at true keeps the loop from
    // dereferencing an empty optional.
    bool dropped = !spokenText.has_value();
    for (const SessionCard::Activity& activity : card.activity) {
        if (!dropped && activity.kind == SessionCard::Activity::Kind::said &&
            sys::trimmed(activity.text) == *spokenText) {
            dropped = true;
            continue;
        }
        activities.push_back(activity);
    }
    return activities;
}

LeadUp LeadUp::of(const SessionCard& card, const std::optional<std::string>& spokenText) {
    LeadUp leadUp;
    for (const SessionCard::Activity& activity : card.activity) {
        if (activity.kind == SessionCard::Activity::Kind::ran && !activity.isLive &&
            leadUp.commands.size() < commandLimit)
            leadUp.commands.push_back(activity);
        // Any spoken text at all leaves lastWords empty; it is not compared with the activity's
        // text.
        if (activity.kind == SessionCard::Activity::Kind::said && !leadUp.lastWords && !spokenText)
            leadUp.lastWords = activity;
    }
    return leadUp;
}

std::string LeadUp::commandText(const SessionCard::Activity& command) {
    // A blank summary falls back to the text.
    if (command.summary && !sys::trimmed(*command.summary).empty() && command.toolName &&
        command.text == *command.toolName)
        return *command.summary;
    return command.text;
}

}  // namespace glim::app
