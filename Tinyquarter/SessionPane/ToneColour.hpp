#pragma once

#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"

namespace glim::app {

// A row value's colour on the cards and the summary: prose reads quiet as well.
const Colour& cardToneColour(SessionCard::Tone tone);
// The qualifier beside a state word: secondary for plain and quiet states, else the state's colour.
const Colour& stateDetailColour(SessionCard::Tone tone);

}  // namespace glim::app
