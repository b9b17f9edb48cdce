#pragma once

#include "Tinyquarter/QueuePopover/SurfaceModes.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What the key-hint line at the foot of the queue surface depends on.
struct QueueHintState {
    SurfacePresentation presentation = SurfacePresentation::popover;
    SurfaceContent content = SurfaceContent::queue;
    // The office answers questions (⏎ there), so digits do not.
    bool officeAnswers = false;
    bool listEmpty = true;
    // The HUD shows a session's detail beside its list.
    bool railVisible = false;
    // The list shows sessions to inspect, so ⇥ and the copy keys have something to act on.
    bool sessionsListed = false;
    // The owner is away or off, so the status answers what arrives.
    bool statusAnswers = false;
    // Whether the inspected session is passed through now; none while t cannot switch it.
    std::optional<bool> inspectedPassthrough{};
    // x dismisses the inspected session: it failed and the shell can let it go.
    bool inspectedDismissable = false;

    bool operator==(const QueueHintState&) const = default;
};

// The hint line, modifiers written as this desktop presses them ("Ctrl+⏎ open").
std::string queueKeyHints(const QueueHintState& state);

}  // namespace glim::app
