#pragma once

#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// The card's activities, newest first, without the said line the speech bubble already shows:
// only the first said activity whose trimmed text is the spoken text leaves.
std::vector<SessionCard::Activity> tailActivities(const SessionCard& card,
                                                  const std::optional<std::string>& spokenText);

// What led up to a waiting request: the agent's last words, unless the bubble shows them, and
// the three latest finished commands, in the card's order.
struct LeadUp {
    std::optional<SessionCard::Activity> lastWords;
    std::vector<SessionCard::Activity> commands;

    static constexpr std::size_t commandLimit = 3;
    static LeadUp of(const SessionCard& card, const std::optional<std::string>& spokenText);
    // What a command's row says: its text, or its summary where the text names only its tool, so
    // a subagent's call reads by its task, as the log names it.
    static std::string commandText(const SessionCard::Activity& command);
    bool empty() const { return !lastWords && commands.empty(); }
    bool operator==(const LeadUp&) const = default;
};

}  // namespace glim::app
