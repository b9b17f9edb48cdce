#include "Tinyquarter/QueuePopover/QueueKeyHints.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"

namespace glim::app {

std::string queueKeyHints(const QueueHintState& state) {
    const std::string prefix = state.handoffsOffered ? "h Handoffs · " : "";
    const std::string answer = state.officeAnswers ? "⏎ answer in the office" : "1–9 answer";
    std::string body;
    if (state.presentation == SurfacePresentation::popover) {
        if (state.content == SurfaceContent::focusedApproval) {
            body = "y approve · n deny · " + answer + " · p pass through · ⌘⏎ open · esc close";
        } else {
            body = "j/k move · ⇥ inspect · c copy resume · i copy id · o copy output · y approve · n deny · " + answer +
                   " · p pass through · ⌘⏎ open";
        }
        if (state.listEmpty && state.statusAnswers) body += " · answered by status";
    } else if (state.detailRailVisible) {
        body = "esc Overview · ⇥ Next session";
    } else if (state.listEmpty) {
        body = "⇥ Inspect sessions · esc Close";
    } else {
        body = "j/k Move · ⏎ Inspect · ⇥ Sessions · esc Close";
    }
    return keyHintText(prefix + body);
}

}  // namespace glim::app
