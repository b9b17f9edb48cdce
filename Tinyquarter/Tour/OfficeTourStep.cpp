/*
 * Describes the tour steps through functions that keep no state: which steps hide the room, which
 * use the practice HUD, and what the guide says. line fills OfficeTourLine by position, so each
 * return must follow the field order of that struct: progress, title, body, action, showMe, final.
 * The transitions rely on usesPracticeHUD to interpret Escape, so a change there alters navigation
 * as well as display.
 */
#include "Tinyquarter/Tour/OfficeTourStep.hpp"

namespace glim::app {

namespace {

// A shortcut displayed as "Ctrl+H" turns "Open HUD" into "Open HUD  Ctrl+H"; without one the label
// stands alone.
std::string actionTitle(const std::string& label, const std::optional<desktop::HotkeySpec>& shortcut) {
    return shortcut ? label + "  " + shortcut->display : label;
}

}  // namespace

// raw is a position in allOfficeTourSteps: 0 gives move, 10 gives goodbye, and -1 or 11 gives
// nullopt. The range check must come before the cast to size_t, which would turn a negative number
// into a huge index.
std::optional<OfficeTourStep> officeTourStep(int raw) {
    if (raw < 0 || raw >= static_cast<int>(allOfficeTourSteps.size())) return std::nullopt;
    return allOfficeTourSteps[static_cast<std::size_t>(raw)];
}

// hideOffice is left out because the room is still visible while the guide offers to hide it.
// showOffice is included because the room returns only on leaving that step.
bool hidesRoom(OfficeTourStep step) {
    return step == OfficeTourStep::openHUD || step == OfficeTourStep::hudRequest ||
           step == OfficeTourStep::closeHUD || step == OfficeTourStep::showOffice;
}

// openHUD is left out because the HUD is still closed there; closeHUD counts because the HUD stays
// until that step is left.
bool usesPracticeHUD(OfficeTourStep step) {
    return step == OfficeTourStep::hudRequest || step == OfficeTourStep::closeHUD;
}

// Eleven steps share five progress marks: move has 1, tuck and restore 2, agent and request 3,
// hideOffice 4, and the remaining five steps 5. A step with an action title has showMe off, and
// the two request steps have neither, since they wait for a decision.
OfficeTourLine line(OfficeTourStep step, const std::optional<desktop::HotkeySpec>& officeShortcut,
                    const std::optional<desktop::HotkeySpec>& hudShortcut, const std::string& reply) {
    switch (step) {
        case OfficeTourStep::move:
            return {1,
                    "Let\u2019s find a good spot!",
                    "Drag the top bar to move the office. Let go to snap it into place.",
                    std::nullopt,
                    true,
                    false};
        case OfficeTourStep::tuck:
            return {2,
                    "Nice landing!",
                    "Now drag us to a screen edge. Let go when you see \u201CRelease to tuck\u201D.",
                    std::nullopt,
                    true,
                    false};
        case OfficeTourStep::restore:
            return {2,
                    "Still here!",
                    "The number counts requests waiting for you. Click the little arrow to bring us back.",
                    std::nullopt,
                    true,
                    false};
        case OfficeTourStep::agent:
            return {3,
                    "Someone needs you!",
                    "Click the highlighted agent in the top bar to see the practice request.",
                    std::nullopt,
                    true,
                    false};
        case OfficeTourStep::request:
            return {3,
                    "Your call!",
                    "Choose Approve or Deny, or press Y or N. This practice request won\u2019t run anything.",
                    std::nullopt,
                    false,
                    false};
        case OfficeTourStep::hideOffice:
            // This is the only step that uses reply: "denied" gives the title "Request denied!".
            return {4,
                    "Request " + reply + "!",
                    officeShortcut ? "Hide the room and keep the top bar. Try the shortcut or click below."
                                   : "Try hiding the room. The top bar stays visible.",
                    actionTitle("Hide room", officeShortcut),
                    false,
                    false};
        case OfficeTourStep::openHUD:
            return {5,
                    "One more request!",
                    "Open the HUD to answer without switching windows.",
                    actionTitle("Open HUD", hudShortcut),
                    false,
                    false};
        case OfficeTourStep::hudRequest:
            return {5,
                    "Here\u2019s your HUD.",
                    "Approve or deny this practice request here, or press Y or N.",
                    std::nullopt,
                    false,
                    false};
        case OfficeTourStep::closeHUD:
            return {5,
                    "All clear!",
                    hudShortcut ? "Use the same shortcut to close the HUD. Escape works too."
                                : "Close the HUD with Escape or click below.",
                    actionTitle("Close HUD", hudShortcut),
                    false,
                    false};
        case OfficeTourStep::showOffice:
            return {5,
                    "Let\u2019s head back.",
                    "Bring the room back. Your office remembers its spot.",
                    actionTitle("Show room", officeShortcut),
                    false,
                    false};
        case OfficeTourStep::goodbye:
            return {5, "You\u2019ve got this!", "I\u2019ll get back to work.", std::nullopt, false, true};
    }
    // Reached only for a value outside the enumerators; the result is an empty line with progress
    // 1.
    return {};
}

}  // namespace glim::app
