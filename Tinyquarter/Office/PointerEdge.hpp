#pragma once

namespace glim::app {

// The edge of the hover card that carries its pointer: the bottom while the card stands above
// what it describes, the top once it has to stand below.
enum class PointerEdge { top, bottom };

}  // namespace glim::app
