/*
 * Turns a queue outcome into the title and body shown after a notification's button failed to
 * settle its request. A visitor picks the reason by the outcome's type, and no reason means no
 * text.
 */
#include "Tinyquarter/Notifications/RefusalText.hpp"

#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"

#include <type_traits>

namespace glim::app {

std::optional<RefusalText> refusalText(const ResolutionOutcome& outcome, bool approving) {
    using Outcome = ResolutionOutcome;
    const std::optional<std::string> why = std::visit(
        [&](const auto& value) -> std::optional<std::string> {
            using Case = std::decay_t<decltype(value)>;
            // Only the branch matching the type is compiled, so `value.text` need exist only in
            // Failed.
            if constexpr (std::is_same_v<Case, Outcome::Resolved> ||
                          std::is_same_v<Case, Outcome::Answered> ||
                          std::is_same_v<Case, Outcome::Declined> ||
                          std::is_same_v<Case, Outcome::PassedThrough> ||
                          std::is_same_v<Case, Outcome::OptionRecorded>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<Case, Outcome::RefusedDestructive>) {
                // The queue's own sentence names keys a notification has not.
                return "it is destructive, and a notification cannot approve that. Open the queue to decide "
                       "it there.";
            } else if constexpr (std::is_same_v<Case, Outcome::Failed>) {
                // "disk full" gains a full stop, while "Timed out." stays as it is.
                return value.text.ends_with('.') ? value.text : value.text + ".";
            } else {
                // Outcome types not named above land here, including new ones: a new settled type
                // must join the first list or it is reported as a refusal.
                return resolutionOutcomeMessage(outcome).text + ".";
            }
        },
        outcome.value);
    if (!why) return std::nullopt;
    return RefusalText{.title = approving ? "Not approved" : "Not denied",
                       .body = "The request is still waiting: " + *why};
}

}  // namespace glim::app
