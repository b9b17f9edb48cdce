#pragma once

#include "Tinyquarter/Pane/PortraitCard.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

namespace glim::app {

// What a portrait reads of a session's card.
PortraitCard portraitCard(const SessionCard& card);

}  // namespace glim::app
