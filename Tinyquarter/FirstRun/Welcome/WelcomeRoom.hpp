#pragma once

#include <QImage>

namespace glim::app {

class AgentIconRenderer;

// The welcome office's room, 180 × 61 art pixels, drawn once from its tables: the window onto the
// city, the floor and rug, the walls, ivy and the desk. Props come from `renderer`; without one the
// room has no bookshelf or plants.
QImage drawWelcomeRoom(const AgentIconRenderer* renderer);

}  // namespace glim::app
