#include "Tinyquarter/QueuePopover/QueueKeyHints.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"

#include <vector>

namespace glim::app {
namespace {

// Empty hints are left out, so a part with no key to name leaves no stray separator.
std::string joined(const std::vector<std::string>& hints) {
    std::string text;
    for (const std::string& hint : hints)
        if (!hint.empty()) text += (text.empty() ? "" : " · ") + hint;
    return text;
}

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
    return joined(hints);
}

// The HUD's keys for its selected request, only those that act on it; empty without a selection.
std::vector<std::string> selectedRequestHints(const std::optional<SelectionHintState>& selection) {
    if (!selection) return {};
    std::vector<std::string> hints;
    if (selection->approves)
        hints.emplace_back("y Approve");
    else if (selection->approvalAsks)
        hints.emplace_back("y Approve…");
    if (selection->denies) hints.emplace_back("n Deny");
    if (selection->answers) hints.emplace_back("1–9 Answer");
    if (selection->composesRule) hints.emplace_back("a Always allow");
    if (selection->composesReason) hints.emplace_back("r Deny with reason");
    if (selection->passesThrough) hints.emplace_back("p Pass through");
    if (selection->explains) hints.emplace_back("e Explain");
    if (selection->readable) hints.emplace_back("v View script");
    if (selection->opens) hints.emplace_back("⌘⏎ Open");
    hints.emplace_back("⏎ Inspect");
    return hints;
}

// The popover's y and n: both for a question and without a selection; for an approval, only as
// they act on it, so a destructive request its harness asks about itself names no y.
std::string popoverDecisionHints(const std::optional<SelectionHintState>& selected) {
    if (!selected || selected->answers) return "y approve · n deny";
    std::vector<std::string> hints;
    if (selected->approves)
        hints.emplace_back("y approve");
    else if (selected->approvalAsks)
        hints.emplace_back("y approve…");
    if (selected->denies) hints.emplace_back("n deny");
    return joined(hints);
}

// The popover's keys for its selected request, from y on, as the selection takes them; without a
// selection, its whole vocabulary.
std::string popoverRequestHints(const QueueHintState& state) {
    const std::optional<SelectionHintState>& selected = state.selection;
    const bool whole = !selected;
    std::vector<std::string> hints{popoverDecisionHints(selected)};
    if (state.officeAnswers)
        hints.emplace_back("⏎ answer in the office");
    else if (whole || selected->answers)
        hints.emplace_back("1–9 answer");
    if (whole || selected->passesThrough) hints.emplace_back("p pass through");
    if (selected && selected->explains) hints.emplace_back("e explain");
    if (selected && selected->readable) hints.emplace_back("v view script");
    if (whole || selected->opens) hints.emplace_back("⌘⏎ open");
    return joined(hints);
}

}  // namespace

std::string queueKeyHints(const QueueHintState& state) {
    const bool popover = state.presentation == SurfacePresentation::popover;
    if (const std::optional<ReaderHintState>& reader = state.reader) {
        if (reader->clearAsked) return reader->clearSaving ? "Clearing…" : "↩ Confirm · esc Cancel";
        std::string hints;
        if (reader->pages) hints += "←/→ Handoffs · ";
        if (reader->selectedClearable) hints += "⌘⌫ Clear… · ";
        // Beside the popover's reader its list keeps its keys.
        if (popover && !state.listEmpty) hints += joined({"j/k move", popoverRequestHints(state)}) + " · ";
        return keyHintText(hints + (popover ? "esc Close" : "esc Overview"));
    }
    if (state.confirmingApproval) return popover ? "⏎ run it · esc back" : "⏎ Run it · esc Back";
    const std::string prefix = state.handoffsOffered ? "h Handoffs · " : "";
    std::string body;
    if (popover) {
        const std::string status = state.listEmpty && state.statusAnswers ? "answered by status" : "";
        if (state.content == SurfaceContent::focusedApproval) {
            body = joined({popoverRequestHints(state), "esc close", status});
        } else {
            const std::string inspect =
                state.sessionsListed ? "⇥ inspect · c copy resume · i copy id · o copy output" : "";
            // With no request listed, the keys that move through requests and act on them have
            // nothing to act on.
            const bool requests = !state.listEmpty;
            body = joined({requests ? "j/k move" : "", inspect, inspectedSessionHints(state, false),
                           requests ? popoverRequestHints(state) : "", status});
            if (body.empty()) body = "esc close";
        }
    } else if (state.railVisible) {
        const std::string session = inspectedSessionHints(state, true);
        const std::string tab = state.railMovesQuestions ? "⇥ Next question" : "⇥ Next session";
        body = "esc Overview · " + tab + " · c Copy resume · i Copy id · o Copy output" +
               (session.empty() ? "" : " · " + session);
    } else if (state.listEmpty) {
        body = state.sessionsListed ? "⇥ Inspect sessions · esc Close" : "esc Close";
    } else {
        std::vector<std::string> hints{"j/k Move"};
        for (std::string& hint : selectedRequestHints(state.selection)) hints.push_back(std::move(hint));
        if (state.sessionsListed) hints.emplace_back("⇥ Sessions");
        hints.emplace_back("esc Close");
        body = joined(hints);
    }
    return keyHintText(prefix + body);
}

}  // namespace glim::app
