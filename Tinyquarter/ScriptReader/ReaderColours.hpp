#pragma once

#include "GlimCore/Explain/ScriptExplanation.hpp"

#include <cstdint>

#include <QColor>

namespace glim::app {

// The reader is always dark: its colours are its own, not the palette's.
QColor readerColour(std::uint32_t value, double alpha = 1.0);

// The hue of a finding's kind: its label, its border while selected and its rows' highlight.
std::uint32_t findingKindValue(ScriptExplanation::Finding::Kind kind);

}  // namespace glim::app
