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
            const std::string inspect =
                state.sessionsListed ? "⇥ inspect · c copy resume · i copy id · o copy output · " : "";
            body = "j/k move · " + inspect + "y approve · n deny · " + answer + " · p pass through · ⌘⏎ open";
        }
        if (state.listEmpty && state.statusAnswers) body += " · answered by status";
    } else if (state.railVisible) {
        body = "esc Overview · ⇥ Next session · c Copy resume · i Copy id · o Copy output";
    } else if (state.listEmpty) {
        body = state.sessionsListed ? "⇥ Inspect sessions · esc Close" : "esc Close";
    } else {
        // ⏎ hands nothing to the office from the HUD, so only digits can answer here.
        const std::string hudAnswer = state.officeAnswers ? "" : "1–9 Answer · ";
        const std::string sessions = state.sessionsListed ? "⇥ Sessions · " : "";
        body = "j/k Move · y Approve · n Deny · " + hudAnswer +
               "a Always allow · r Deny with reason · p Pass through · ⌘⏎ Open · ⏎ Inspect · " + sessions + "esc Close";
    }
    return keyHintText(body);
}

}  // namespace glim::app
