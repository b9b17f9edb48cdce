/*
 * Composes the welcome-back message, first checking that the status change is a real return with
 * something to report, then joining the hand-off sentence and the sentences on denied and declined
 * work.
 */
#include "Tinyquarter/Notifications/WelcomeBackText.hpp"

#include <vector>

namespace glim::app {
namespace {

// Only appends an "s", so the noun must form its plural that way; zero takes the plural.
std::string counted(long long count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::optional<WelcomeBackText> welcomeBackText(OwnerStatus previous, const Snapshot& current,
                                               std::size_t handoffCount) {
    if (previous == OwnerStatus::available || previous == OwnerStatus::busy) return std::nullopt;
    if (current.ownerStatus != OwnerStatus::available) return std::nullopt;
    const auto [denied, declined] = current.owedCounts();
    if (denied < 1 && declined < 1 && handoffCount < 1) return std::nullopt;
    std::vector<std::string> phrases;
    if (denied >= 1) phrases.push_back("denied " + counted(static_cast<long long>(denied), "gated step"));
    if (declined >= 1) phrases.push_back("declined " + counted(declined, "question"));
    std::string body;
    if (handoffCount >= 1) body = counted(static_cast<long long>(handoffCount), "session update") + ".";
    if (!phrases.empty()) {
        if (!body.empty()) body += ' ';
        // Three hand-offs, two denials, one declined question and one owing session after away
        // give "3 session updates. While you were away glim denied 2 gated steps and declined 1
        // question. 1 session went idle owing work."
        body += "While you were ";
        body += previous == OwnerStatus::off ? "off" : "away";
        body += " glim " + phrases.front();
        for (std::size_t index = 1; index < phrases.size(); ++index) body += " and " + phrases[index];
        body += ". " + counted(static_cast<long long>(current.agentsWithOwedWork().size()), "session") +
                " went idle owing work.";
    }
    return WelcomeBackText{"Welcome back", std::move(body)};
}

}  // namespace glim::app
