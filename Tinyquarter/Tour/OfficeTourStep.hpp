#pragma once

#include "GlimDesktop/HotKeys/HotkeySpec.hpp"

#include <array>
#include <optional>
#include <string>

namespace glim::app {

// The eleven steps of the office tour, in the order the guide takes them.
enum class OfficeTourStep {
    move,
    tuck,
    restore,
    agent,
    request,
    hideOffice,
    openHUD,
    hudRequest,
    closeHUD,
    showOffice,
    goodbye,
};

inline constexpr std::array allOfficeTourSteps{
    OfficeTourStep::move,     OfficeTourStep::tuck,       OfficeTourStep::restore, OfficeTourStep::agent,
    OfficeTourStep::request,  OfficeTourStep::hideOffice, OfficeTourStep::openHUD, OfficeTourStep::hudRequest,
    OfficeTourStep::closeHUD, OfficeTourStep::showOffice, OfficeTourStep::goodbye};

std::optional<OfficeTourStep> officeTourStep(int raw);

// The practice office shows only its top bar.
bool hidesRoom(OfficeTourStep step);
bool usesPracticeHUD(OfficeTourStep step);

// What the guide says at a step.
struct OfficeTourLine {
    int progress = 1;  // which of the five progress marks is current
    std::string title;
    std::string body;
    // The action button's title: the label, then two spaces and the hot key when there is one.
    std::optional<std::string> action;
    bool showMe = false;
    // The last line: no progress, no "Skip", no "Show me".
    bool final = false;

    bool operator==(const OfficeTourLine&) const = default;
};

// `reply` is "approved" or "denied" once the practice card was answered, else empty.
OfficeTourLine line(OfficeTourStep step, const std::optional<desktop::HotkeySpec>& officeShortcut,
                    const std::optional<desktop::HotkeySpec>& hudShortcut, const std::string& reply);

}  // namespace glim::app
