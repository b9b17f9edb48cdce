#pragma once

namespace glim::app {

// How the tour guide is drawn.
enum class GuidePose { standing, runningLeft, runningRight, sittingLeft, sittingRight, hanging };

}  // namespace glim::app
