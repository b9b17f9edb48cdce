#pragma once

#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include <memory>
#include <optional>

namespace glim::app::testing {

inline const HarnessID paneHarness{"claude-code"};

// A pane on manual timers with no button held and a fixed clock.
inline std::unique_ptr<SessionPaneView> testPane(desktop::UiTimers& timers) {
    auto pane = std::make_unique<SessionPaneView>(nullptr, timers);
    pane->mouseIsDownInside = [] { return false; };
    pane->now = [] { return Date{160}; };
    return pane;
}

// A live Claude Code session the pane tests show, which can be interrupted.
inline SessionCard livePaneCard() {
    SessionCard card;
    card.session = {paneHarness, "s1"};
    card.harnessName = "Claude Code";
    card.variant = SpriteVariantID::neutral();
    card.canInterrupt = true;
    return card;
}

// What the office hands its pane for a session and its waiting request.
inline void showInPane(SessionPaneView& pane, const SessionCard& card, const std::optional<QueueItem>& item,
                       PaneCardActions actions = {}, const std::set<std::string>& answered = {},
                       const ApprovalQueue::Selections& selections = {}) {
    static_cast<OfficeSessionPane&>(pane).update(
        PaneContent{.card = OfficeCard{.session = card.session, .sessionCard = std::make_shared<SessionCard>(card)},
                    .item = item,
                    .answered = answered,
                    .selections = selections},
        std::move(actions));
}

}  // namespace glim::app::testing
