#pragma once

#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Keys/KeyStroke.hpp"

#include <optional>

namespace glim::app {

// The one mapping from a key press to a command; none when the press is not a command and
// should travel on to the parent. Named keys decide first; the typed characters, compared as
// a whole, decide the rest. Letters that need a "plain" press give nothing while Ctrl, Alt or
// Super is held; those marked "any" ignore them (Ctrl+Y approves).
std::optional<Key> keyForEvent(const KeyStroke& stroke);

}  // namespace glim::app
