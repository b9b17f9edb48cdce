#include "Tinyquarter/QueuePopover/QueueKeyHints.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"

#include <vector>

namespace glim::app {
namespace {

// The t and x hints for the inspected session joined by a separator; empty while neither works.
std::string inspectedSessionHints(const QueueHintState& state, bool capitalised) {
    std::vector<std::string> hints;
    if (state.inspectedPassthrough) {
        if (*state.inspectedPassthrough) {
            hints.emplace_back(capitalised ? "t Turn off passthrough" : "t turn off passthrough");
        } else {
            hints.emplace_back(capitalised ? "t Enable passthrough" : "t enable passthrough");
        }
    }
    if (state.inspectedDismissable) hints.emplace_back(capitalised ? "x Dismiss" : "x dismiss");
    std::string joined;
    for (const std::string& hint : hints) joined += (joined.empty() ? "" : " · ") + hint;
    return joined;
}

}  // namespace

std::string queueKeyHints(const QueueHintState& state) {
    const bool popover = state.presentation == SurfacePresentation::popover;
    if (const std::optional<ReaderHintState>& reader = state.reader) {
        if (reader->clearAsked) return reader->clearSaving ? "Clearing…" : "↩ Confirm · esc Cancel";
        std::string hints;
        if (reader->pages) hints += "←/→ Handoffs · ";
        if (reader->selectedClearable) hints += "⌘⌫ Clear… · ";
        return keyHintText(hints + (popover ? "esc Close" : "esc Overview"));
    }
    if (state.confirmingApproval) return popover ? "⏎ run it · esc back" : "⏎ Run it · esc Back";
    const std::string approve = state.approvalAsks ? "y approve…" : "y approve";
    const std::string prefix = state.handoffsOffered ? "h Handoffs · " : "";
    const std::string answer = state.officeAnswers          ? " · ⏎ answer in the office"
                               : state.selectionTakesOption ? " · 1–9 answer"
                                                            : "";
    const std::string passThrough = state.selectionPassesThrough ? (popover ? " · p pass through" : " · p Pass through") : "";
    const std::string open = state.selectionOpens ? (popover ? " · ⌘⏎ open" : " · ⌘⏎ Open") : "";
    std::string explain;
    if (state.selectionExplains) explain += popover ? " · e explain" : " · e Explain";
    if (state.selectionReadable) explain += popover ? " · v view script" : " · v View script";
    std::string body;
    if (popover) {
        if (state.content == SurfaceContent::focusedApproval) {
            body = approve + " · n deny" + answer + passThrough + explain + open + " · esc close";
        } else {
            const std::string inspect =
                state.sessionsListed ? "⇥ inspect · c copy resume · i copy id · o copy output · " : "";
            const std::string session = inspectedSessionHints(state, false);
            body = "j/k move · " + inspect + (session.empty() ? "" : session + " · ") + approve + " · n deny" +
                   answer + passThrough + explain + open;
        }
        if (state.listEmpty && state.statusAnswers) body += " · answered by status";
    } else if (state.railVisible) {
        const std::string session = inspectedSessionHints(state, true);
        body = "esc Overview · ⇥ Next session · c Copy resume · i Copy id · o Copy output" +
               (session.empty() ? "" : " · " + session);
    } else if (state.listEmpty) {
        body = state.sessionsListed ? "⇥ Inspect sessions · esc Close" : "esc Close";
    } else {
        // ⏎ hands nothing to the office from the HUD, so only digits can answer here.
        const std::string hudAnswer = !state.officeAnswers && state.selectionTakesOption ? " · 1–9 Answer" : "";
        const std::string rule = state.selectionOffersRule ? " · a Always allow" : "";
        const std::string reason = state.selectionTakesReason ? " · r Deny with reason" : "";
        const std::string sessions = state.sessionsListed ? "⇥ Sessions · " : "";
        body = "j/k Move · " + std::string(state.approvalAsks ? "y Approve…" : "y Approve") + " · n Deny" + hudAnswer +
               rule + reason + passThrough + explain + open + " · ⏎ Inspect · " + sessions + "esc Close";
    }
    return keyHintText(prefix + body);
}

}  // namespace glim::app
