#pragma once

#include <array>

namespace glim::app {

// What a session's portrait shows.
enum class PortraitState { idle, working, needsYou, errored, finished };

inline constexpr std::array<PortraitState, 5> allPortraitStates = {
    PortraitState::idle, PortraitState::working, PortraitState::needsYou, PortraitState::errored,
    PortraitState::finished};

}  // namespace glim::app
