#include "Tinyquarter/QueuePopover/QueueKeyHints.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"

namespace glim::app {

std::string queueKeyHints(const QueueHintState& state) {
    const std::string answer = state.officeAnswers ? "⏎ answer in the office" : "1–9 answer";
    std::string body;
    if (state.presentation == SurfacePresentation::popover) {
        if (state.content == SurfaceContent::focusedApproval) {
            body = "y approve · n deny · " + answer + " · p pass through · ⌘⏎ open · esc close";
        } else {
            body = "j/k move · y approve · n deny · " + answer + " · p pass through · ⌘⏎ open";
        }
        if (state.listEmpty && state.statusAnswers) body += " · answered by status";
    } else if (state.listEmpty) {
        body = "esc Close";
    } else {
        // ⏎ hands nothing to the office from the HUD, so only digits can answer here.
        const std::string hudAnswer = state.officeAnswers ? "" : "1–9 Answer · ";
        body = "j/k Move · y Approve · n Deny · " + hudAnswer +
               "a Always allow · r Deny with reason · p Pass through · ⌘⏎ Open · esc Close";
    }
    return keyHintText(body);
}

}  // namespace glim::app
