#pragma once

#include "Tinyquarter/AppIcon/AppIconChoice.hpp"

#include <optional>

#include <QImage>

namespace glim::app {

class AgentIconRenderer;

// The icon of a choice: its harness's head at the largest whole scale that leaves a margin, on a
// rounded tile of the harness's accent. None when the head cannot be drawn.
std::optional<QImage> appIconImage(AgentIconRenderer& renderer, AppIconChoice choice, int size = 256);

}  // namespace glim::app
