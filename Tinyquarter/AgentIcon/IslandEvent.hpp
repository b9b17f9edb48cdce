#pragma once

namespace glim::app {

// The island's kinds of event. The island's preferences extend this record in place.
enum class IslandEvent { approval, input, error, completed, started };

}  // namespace glim::app
