#pragma once

#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <optional>

namespace glim::app {

// What the session pane shows and what its host offers, owned by the pane; the parts that hold
// it read it afresh on every call.
struct PaneShown {
    const PaneActions& host;
    const PaneCardActions& cardActions;
    const std::optional<SessionCard>& card;
    const std::optional<QueueItem>& request;
    const std::optional<SessionOpener::Action>& sessionOpenAction;
    const std::optional<SessionOpener::Action>& requestOpenAction;
    const std::optional<SessionOpener::Action>& repositoryOpenAction;
};

}  // namespace glim::app
