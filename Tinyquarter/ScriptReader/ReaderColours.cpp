/*
 * Turns the reader's packed colour values into Qt colours and maps finding kinds to such values.
 */
#include "Tinyquarter/ScriptReader/ReaderColours.hpp"

#include "Tinyquarter/Palette/Colour.hpp"

namespace glim::app {

QColor readerColour(std::uint32_t value, double alpha) {
    QColor colour = fromRgb(value);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

std::uint32_t findingKindValue(ScriptExplanation::Finding::Kind kind) {
    using Kind = ScriptExplanation::Finding::Kind;
    switch (kind) {
        case Kind::deletes:
            return 0xF0A89A;
        case Kind::network:
            return 0x9CC3F0;
        case Kind::writes:
            return 0x8FD6A4;
        case Kind::runs:
        case Kind::reads:
            return 0xA9B4C8;
    }
    // Reached only by a value without a case above, which gets the hue of runs and reads.
    return 0xA9B4C8;
}

}  // namespace glim::app
