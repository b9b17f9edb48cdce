#pragma once

#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What the hint line says while the away hand-off reader shows and takes its own keys.
struct ReaderHintState {
    // A clear of hand-offs waits for its confirmation, or is being saved.
    bool clearAsked = false;
    bool clearSaving = false;
    // Two or more hand-offs to page through.
    bool pages = false;
    // The shown hand-off can be cleared.
    bool selectedClearable = false;

    bool operator==(const ReaderHintState&) const = default;
};

// The keys that act on the selected request.
struct SelectionHintState {
    // y approves at once, or only asks first (a destructive request its harness cannot hand back).
    bool approves = false;
    bool approvalAsks = false;
    bool denies = false;
    // The digits answer it.
    bool answers = false;
    // a and r open their compositions for it.
    bool composesRule = false;
    bool composesReason = false;
    bool passesThrough = false;
    // e explains it; v shows its script.
    bool explains = false;
    bool readable = false;
    // ⌘⏎ opens where its session runs.
    bool opens = false;

    bool operator==(const SelectionHintState&) const = default;
};

// What the key-hint line at the foot of the queue surface depends on.
struct QueueHintState {
    SurfacePresentation presentation = SurfacePresentation::popover;
    SurfaceContent content = SurfaceContent::queue;
    // The office answers questions (⏎ there), so digits do not.
    bool officeAnswers = false;
    bool listEmpty = true;
    // The HUD shows a session's detail beside its list.
    bool railVisible = false;
    // The detail's pane takes ⇥ to move between the questions it shows.
    bool railMovesQuestions = false;
    // The list shows sessions to inspect, so ⇥ and the copy keys have something to act on.
    bool sessionsListed = false;
    // The owner is away or off, so the status answers what arrives.
    bool statusAnswers = false;
    // Whether the inspected session is passed through now; none while t cannot switch it.
    std::optional<bool> inspectedPassthrough{};
    // x dismisses the inspected session: it failed and the shell can let it go.
    bool inspectedDismissable = false;
    // h opens the away hand-off reader.
    bool handoffsOffered = false;
    // What the keys can do to the selected request; none without a selection.
    std::optional<SelectionHintState> selection{};
    // That question shows and takes the keys: ⏎ runs the command, esc goes back.
    bool confirmingApproval = false;
    // The reader shows in the rail and takes its own keys.
    std::optional<ReaderHintState> reader{};

    bool operator==(const QueueHintState&) const = default;
};

// The hint line, modifiers written as this desktop presses them ("Ctrl+⏎ open").
std::string queueKeyHints(const QueueHintState& state);

}  // namespace glim::app
