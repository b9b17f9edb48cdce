/*
 * Turns a card's tone into a palette colour: each function sends the tones it treats as quiet to
 * the secondary label colour and the rest to toneColour.
 */
#include "Tinyquarter/SessionPane/ToneColour.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

namespace glim::app {

const Colour& cardToneColour(SessionCard::Tone tone) {
    return tone == SessionCard::Tone::prose ? palette::secondaryLabel() : toneColour(tone);
}

const Colour& stateDetailColour(SessionCard::Tone tone) {
    const bool quiet = tone == SessionCard::Tone::plain || tone == SessionCard::Tone::quiet;
    return quiet ? palette::secondaryLabel() : toneColour(tone);
}

}  // namespace glim::app
